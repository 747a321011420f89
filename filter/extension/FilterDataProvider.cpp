/*
 * Starting registers the provider with the core and then applies the rule for every flow; stopping
 * tells the core first and then completes.
 */
#include "filter/extension/FilterDataProvider.hpp"

namespace velmora {

void FilterDataProvider::startFilter(FilterCompletion completion) {
    // weak_from_this() is empty unless a shared pointer already owns the provider. The
    // registration stays even when applying the settings fails.
    core_.registerProvider(weak_from_this());
    apply(FilterSettings::everyFlow(),
          [this, completion](std::optional<std::string> error) {
              if (error) {
                  logger_.error("applying filter settings failed: %{public}s", *error);
              } else {
                  logger_.info("filter started");
              }
              if (completion) completion(error);
          });
}

void FilterDataProvider::stopFilter(int reason, std::function<void()> completion) {
    logger_.info("filter stopping, reason %ld", static_cast<long>(reason));
    core_.filterStopping();
    if (completion) completion();
}

}  // namespace velmora

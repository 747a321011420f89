#pragma once
// How the app model meets the blocklist updater, the notifier and the prompt center: the
// model's service slots call them, and they reach back to the model through two small hosts.
//
//   ModelBlocklistHost blocklistHost;  ModelNotifierHost notifierHost(showMainWindow);
//   BlocklistManager updater({..., &blocklistHost, ...});  Notifier notifier(..., notifierHost);
//   connectAppCoreServices(services, updater, notifier, prompts);
//   AppModel model(services);  blocklistHost.attach(model);  notifierHost.attach(model);

#include <functional>

#include "app/core/AppModel.hpp"
#include "app/core/AppModelServices.hpp"
#include "app/core/BlocklistManager.hpp"
#include "app/core/Notifier.hpp"
#include "app/core/PromptCenter.hpp"

namespace velmora {

// The updater's view of the model; nothing is wanted or connected until attached.
class ModelBlocklistHost final : public BlocklistHost {
  public:
    void attach(AppModel& model) { model_ = &model; }
    bool dnsFilteringWanted() const override;
    bool connected() const override;
    std::vector<DNSListInfo> installedLists() const override;
    void refresh(std::function<void()> done) override;

  private:
    AppModel* model_ = nullptr;
};

// The notifier's responses routed to the model and the main window.
class ModelNotifierHost final : public NotifierHost {
  public:
    explicit ModelNotifierHost(std::function<void()> showMainWindow)
        : showMainWindow_(std::move(showMainWindow)) {}
    void attach(AppModel& model) { model_ = &model; }
    void setAppPermission(const std::string& appKey, FlowDirection direction,
                          RuleAction action) override;
    void setSection(AppSection section) override;
    void setSelectedApp(std::optional<std::string> appKey) override;
    void showMainWindow() override;

  private:
    AppModel* model_ = nullptr;
    std::function<void()> showMainWindow_;
};

// Fills the model's slots: the mirror's notices go to the notifier, the service's prompts to
// the center, the blocklist checks and the two starts to the updater and the notifier.
void connectAppCoreServices(AppModelServices& services, BlocklistManager& updater,
                            Notifier& notifier, PromptCenter& prompts);

}  // namespace velmora

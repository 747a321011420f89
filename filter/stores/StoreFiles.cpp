/*
 * Renames an unusable store file inside the directory that holds it and tells the caller whether
 * that worked.
 */
#include "filter/stores/StoreFiles.hpp"

#include "platform/base/Logger.hpp"

namespace velmora {

bool setAsideDamaged(const DirectoryHandle& directory, std::string_view name,
                     std::string_view stem, std::string_view extension, double now,
                     const std::string& why) {
    const std::string aside = setAsideName(stem, extension, now);
    auto moved = directory.move(name, aside);
    if (moved) {
        extensionLogger().error("%{public}s damaged (%{public}s); set aside as %{public}s",
                                std::string(name), why, aside);
    } else {
        // The file keeps its name here, so the next readStoredJSON call finds it again, fails to
        // use it and retries the move.
        extensionLogger().error("%{public}s damaged (%{public}s); it could not be set aside: %{public}s",
                                std::string(name), why, moved.error);
    }
    return moved.ok();
}

}  // namespace velmora

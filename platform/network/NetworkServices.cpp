/*
 * Keeps an address list and a change handler in memory, each behind a mutex, so that a caller can
 * set the addresses and signal a path change by hand.
 */
#include "platform/network/NetworkServices.hpp"

namespace velmora {

void InMemoryInterfaceAddresses::set(std::optional<std::vector<InterfaceAddress>> list) {
    std::lock_guard lock(mutex_);
    list_ = std::move(list);
}

std::optional<std::vector<InterfaceAddress>> InMemoryInterfaceAddresses::list() {
    std::lock_guard lock(mutex_);
    return list_;
}

void InMemoryPathMonitor::start(std::function<void()> onChange) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
}

void InMemoryPathMonitor::pathChanged() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = onChange_;
    }
    // Run outside the lock, so the handler may itself call start or started without deadlocking.
    if (handler) handler();
}

bool InMemoryPathMonitor::started() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(onChange_);
}

}  // namespace velmora

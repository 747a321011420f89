/*
 * Counts open places per user id and hands out tokens whose destruction gives the place back.
 * Between calls the map holds only users with a nonzero count, so it does not grow with users who
 * have left.
 */
#include "platform/channel/ConnectionQuota.hpp"

namespace velmora {

std::shared_ptr<ConnectionQuota> ConnectionQuota::create(std::size_t perUser,
                                                         std::size_t forRoot) {
    return std::shared_ptr<ConnectionQuota>(new ConnectionQuota(perUser, forRoot));
}

std::shared_ptr<void> ConnectionQuota::admit(std::uint32_t uid) {
    {
        std::lock_guard lock(mutex_);
        std::size_t& held = held_[uid];
        if (held >= (uid == 0 ? forRoot_ : perUser_)) {
            // With a limit of 0 the lookup above may just have inserted a zero entry, which must
            // not stay behind.
            if (held == 0) held_.erase(uid);
            return nullptr;
        }
        ++held;
    }
    // The place is given back when its holder lets go, even after the listener has gone.
    auto self = shared_from_this();
    // The pointer only makes the token non-null; its deleter releases the place instead of
    // deleting the object.
    return std::shared_ptr<void>(static_cast<void*>(this), [self, uid](void*) {
        self->release(uid);
    });
}

std::size_t ConnectionQuota::heldBy(std::uint32_t uid) const {
    std::lock_guard lock(mutex_);
    auto it = held_.find(uid);
    return it == held_.end() ? 0 : it->second;
}

void ConnectionQuota::release(std::uint32_t uid) {
    std::lock_guard lock(mutex_);
    auto it = held_.find(uid);
    if (it == held_.end()) return;
    if (--it->second == 0) held_.erase(it);
}

}  // namespace velmora

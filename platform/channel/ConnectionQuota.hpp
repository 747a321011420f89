#pragma once
// How many connections each user may hold open on a listener at once, counted from the accept
// (a connection waiting for its peer check holds descriptors too) until its socket is closed.
// Every connection costs the service descriptors, so no one user may take them all.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace velmora {

class ConnectionQuota : public std::enable_shared_from_this<ConnectionQuota> {
  public:
    // perUser applies to every user but root, who gets forRoot.
    static std::shared_ptr<ConnectionQuota> create(std::size_t perUser, std::size_t forRoot);

    // A place for one more connection of the user, held until the returned object goes;
    // nullptr when the user already holds all of theirs.
    std::shared_ptr<void> admit(std::uint32_t uid);

    std::size_t heldBy(std::uint32_t uid) const;

  private:
    ConnectionQuota(std::size_t perUser, std::size_t forRoot)
        : perUser_(perUser), forRoot_(forRoot) {}
    void release(std::uint32_t uid);

    const std::size_t perUser_;
    const std::size_t forRoot_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::size_t> held_;
};

}  // namespace velmora

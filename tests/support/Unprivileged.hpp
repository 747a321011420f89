#pragma once
// Attacks that any user may make are repeated by forked children that run as `nobody`. Only
// root can make such children; the tests that need them skip otherwise.

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>

namespace velmora::testing {

struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};

// Looked up before any fork (the lookup is not safe in a forked child of a threaded process).
inline std::optional<UnprivilegedUser> nobodyUser() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* entry = ::getpwnam("nobody");
    if (!entry || entry->pw_uid == 0) return std::nullopt;
    return UnprivilegedUser{entry->pw_uid, entry->pw_gid};
}

// In a forked child: drops to the user for good. False when that failed.
inline bool becomeUser(const UnprivilegedUser& user) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0 &&
           ::getuid() == user.uid;
}

}  // namespace velmora::testing

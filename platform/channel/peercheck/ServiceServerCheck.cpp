/*
 * Accepts root or the app's own effective user, both as owner of the socket file and as user of
 * the process serving it, which must pass the team check too.
 */
#include "platform/channel/peercheck/ServiceServerCheck.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/channel/peercheck/TeamPeerCheck.hpp"

namespace velmora {

namespace {

bool trustedOwner(std::uint32_t uid) {
    return uid == 0 || uid == ::geteuid();
}

}  // namespace

bool serviceSocketOwnerAccepted(const std::string& path, std::string* why) {
    struct stat st {};
    // lstat() does not follow links, so a symbolic link is judged as itself and refused as not a
    // socket.
    if (::lstat(path.c_str(), &st) != 0) {
        if (why) *why = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        if (why) *why = "not a socket";
        return false;
    }
    if (!trustedOwner(st.st_uid)) {
        if (why) *why = "owned by uid " + std::to_string(st.st_uid);
        return false;
    }
    return true;
}

PeerCheck servicePeerCheck() {
    return [team = teamPeerCheck()](int pid, std::uint32_t uid, int pidfd) {
        return trustedOwner(uid) && team(pid, uid, pidfd);
    };
}

}  // namespace velmora

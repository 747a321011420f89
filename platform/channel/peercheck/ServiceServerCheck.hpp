#pragma once
// The app's check of the service before it sends anything: the socket must belong to root (the
// installed service) or to the app's own user (a development run), and so must the process that
// serves it, which must also satisfy the team requirement where it can be inspected.

#include <string>

#include "platform/channel/ChannelConnection.hpp"

namespace velmora {

// True when `path` is a socket owned by root or by this process's user; the reason otherwise.
bool serviceSocketOwnerAccepted(const std::string& path, std::string* why);

// The peer check of the serving process: its uid is root or ours, and it is the maker's.
PeerCheck servicePeerCheck();

}  // namespace velmora

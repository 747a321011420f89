#pragma once
// The "User-Agent" header of every request to the maker's portal:
// "VelmoraVPNFirewall/<short version> (Linux <major>.<minor>)", the running kernel's major and
// minor numbers without the rest of its release text (e.g. "VelmoraVPNFirewall/1.2 (Linux 6.1)").

#include <string>
#include <string_view>

namespace velmora {

// `shortVersion` empty stands for "1.0"; `kernelRelease` as uname reports it ("6.1.0-13-amd64").
std::string userAgentString(std::string_view shortVersion, std::string_view kernelRelease);

}  // namespace velmora

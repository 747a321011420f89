#pragma once
// The names both ends of the control channel agree on: where the service's socket lives and the
// selectors of the two protocols. The service name itself is the bundle info's
// (kDefaultMachServiceName in "platform/base/BundleInfo.hpp" when it has none).

#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kDefaultRuntimeDirectory = "/run/velmoravpn";
inline constexpr std::string_view kRuntimeDirectoryVariable = "VELMORA_RUNTIME_DIR";

// Served by the extension.
inline constexpr std::string_view kSelectorRegister = "register:";
inline constexpr std::string_view kSelectorFetchSnapshot = "fetchSnapshot:";
inline constexpr std::string_view kSelectorPerform = "perform:reply:";
inline constexpr std::string_view kSelectorQuery = "query:reply:";
inline constexpr std::string_view kSelectorAnswerPrompt = "answerPrompt:";
inline constexpr std::string_view kSelectorInstallBlocklist =
    "installBlocklist:version:text:reply:";

// Served by the app.
inline constexpr std::string_view kSelectorShowPrompt = "showPrompt:";
inline constexpr std::string_view kSelectorDismissPrompt = "dismissPrompt:";
inline constexpr std::string_view kSelectorPushDelta = "pushDelta:";

// VELMORA_RUNTIME_DIR when set and not empty, else /run/velmoravpn.
std::string channelRuntimeDirectory();

// The socket file of a service inside the runtime directory.
std::string channelSocketPath(std::string_view serviceName);

}  // namespace velmora

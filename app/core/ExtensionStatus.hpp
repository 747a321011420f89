#pragma once
// The filtering service's installation and activation state as the app shows it. Never stored
// or sent.

#include <string>
#include <variant>

namespace velmora {

struct ExtensionStatus {
    enum class Kind {
        failed,  // carries `message`
        unknown,
        notInApplications,
        notInstalled,
        installing,
        needsApproval,
        needsFilterPermission,
        filterDisabled,
        running,
        unreachable,
    };

    Kind kind = Kind::unknown;
    std::string message;  // only for `failed`

    static ExtensionStatus failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static ExtensionStatus of(Kind kind) { return {kind, {}}; }

    friend bool operator==(const ExtensionStatus& a, const ExtensionStatus& b) {
        return a.kind == b.kind && (a.kind != Kind::failed || a.message == b.message);
    }
};

}  // namespace velmora

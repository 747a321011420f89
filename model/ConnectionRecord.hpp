#pragma once
// One observed connection, keyed by the identifier the platform gave the flow.

#include <cstdint>
#include <optional>
#include <string>

#include "model/AppIdentity.hpp"
#include "model/Date.hpp"
#include "model/FlowVocabulary.hpp"
#include "model/Reflection.hpp"
#include "model/UUID.hpp"

namespace velmora {

struct ConnectionRecord {
    UUID id{};
    std::string appKey{};
    std::string appName{};
    std::string appPath{};
    std::optional<std::string> bundlePath{};
    SignerKind signer = SignerKind::unsigned_;
    std::optional<std::string> teamID{};
    FlowDirection direction = FlowDirection::outbound;
    FlowProtocol proto = FlowProtocol::tcp;
    std::optional<std::string> remoteAddress{};
    std::optional<std::string> remoteHost{};
    // The host was not reported for this flow but learned earlier from DNS answers.
    bool hostIsInferred = false;
    std::optional<std::int64_t> remotePort{};
    std::optional<std::string> localAddress{};
    std::optional<std::int64_t> localPort{};
    NetScope scope = NetScope::unknown;
    RouteKind route = RouteKind::unknown;
    Verdict verdict = Verdict::pending;
    std::string reason{};
    std::optional<std::string> stage{};  // raw text of the deciding stage
    std::optional<UUID> ruleID{};
    Date startedAt{};
    Date lastActivity{};
    std::optional<Date> closedAt{};  // absent while open
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;

    VELMORA_FIELDS(ConnectionRecord, id, appKey, appName, appPath, bundlePath, signer, teamID,
                   direction, proto, remoteAddress, remoteHost, hostIsInferred, remotePort,
                   localAddress, localPort, scope, route, verdict, reason, stage, ruleID, startedAt,
                   lastActivity, closedAt, bytesIn, bytesOut)
    VELMORA_VALUE_EQUALITY(ConnectionRecord)
};

}  // namespace velmora

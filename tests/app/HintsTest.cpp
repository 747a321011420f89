// The VPN client relay and the network hint.
#include <gtest/gtest.h>

#include "app/core/Hints.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;
using fx::kNow;
using Hint = FilterCommand::VPNHint;

// Only the state is required: an empty one rejects the whole text, while an empty protocol or
// server becomes nullopt. Fields past the third are dropped, so "connected|a|b|c|d" yields
// protocol "a" and server "b".
TEST(VPNAnnouncement, FieldsBecomeAHint) {
    struct Case {
        std::string text;
        std::optional<Hint> hint;
    };
    const Case cases[] = {
        {"connected|wireguard|Zurich 2", Hint{"connected", "wireguard", "Zurich 2"}},
        {"connecting", Hint{"connecting", std::nullopt, std::nullopt}},
        {"connected||Zurich", Hint{"connected", std::nullopt, "Zurich"}},
        {"connected|ikev2|", Hint{"connected", "ikev2", std::nullopt}},
        {"connected|a|b|c|d", Hint{"connected", "a", "b"}},
        {"|wireguard|Zurich", std::nullopt},
        {"", std::nullopt},
        {"|", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto hint = parseVPNAnnouncement(c.text);
        // ASSERT and not EXPECT, because the lines below dereference both optionals and need them
        // to agree first.
        ASSERT_EQ(hint.has_value(), c.hint.has_value()) << c.text;
        if (!hint) continue;
        EXPECT_EQ(hint->state, c.hint->state) << c.text;
        EXPECT_EQ(hint->proto, c.hint->proto) << c.text;
        EXPECT_EQ(hint->server, c.hint->server) << c.text;
    }
}

// The default hardware address makes this network eligible for a hint. Passing std::nullopt gives
// the same network without one.
PhysicalNetwork wired(std::optional<std::string> mac = std::string("aa:bb:cc:dd:ee:01")) {
    return PhysicalNetwork{"eth0", "192.168.1.1", std::move(mac), false};
}

// A hint is due only if the first argument is true and the current network has a hardware address.
// A network with no predecessor is then due at once, and an unchanged one only after more than 300
// seconds.
TEST(NetworkHint, WhenAHintIsDue) {
    const auto net = wired();
    EXPECT_FALSE(networkHintDue(false, net, std::nullopt, Date{-1e18}, kNow));
    EXPECT_FALSE(networkHintDue(true, std::nullopt, std::nullopt, Date{-1e18}, kNow));
    EXPECT_FALSE(networkHintDue(true, wired(std::nullopt), std::nullopt, Date{-1e18}, kNow));
    EXPECT_TRUE(networkHintDue(true, net, std::nullopt, Date{-1e18}, kNow));
    // The limit is strict: ages of 299 and exactly 300 seconds are too young, 300.5 is old enough.
    EXPECT_FALSE(networkHintDue(true, net, net, kNow - 299, kNow));
    EXPECT_FALSE(networkHintDue(true, net, net, kNow - 300, kNow));
    EXPECT_TRUE(networkHintDue(true, net, net, kNow - 300.5, kNow));
    // Only isWiFi differs here, so the comparison must cover more than the gateway. The age of one
    // second shows that a changed network doesn't wait for the interval.
    PhysicalNetwork other = net;
    other.isWiFi = true;
    EXPECT_TRUE(networkHintDue(true, other, net, kNow - 1, kNow));
}

// Picks the network hints out of the commands still unanswered in the fake link and skips other
// kinds. The hints are copied, so the result stays usable after replies have emptied the queue.
std::vector<FilterCommand::NetworkHint> networkHints(testing::FakeFilterLink& link) {
    std::vector<FilterCommand::NetworkHint> out;
    for (const auto& call : link.commands) {
        if (auto* hint = std::get_if<FilterCommand::NetworkHint>(&call.command.value)) {
            out.push_back(*hint);
        }
    }
    return out;
}

// Replies until no command is left, then runs the harness so that the effects of the replies
// settle. Called between steps, it makes the next count cover new commands only.
void answerAll(testing::ModelHarness& h) {
    while (!h.link.commands.empty()) h.link.replyCommand(h.ok());
    h.run();
}

TEST(NetworkHint, SentAfterEveryConnectionAndEveryFiveMinutes) {
    testing::ModelHarness h;
    h.physical = PhysicalNetwork{"wlan0", "10.0.0.1", std::string("aa:bb:cc:dd:ee:0f"), true};
    h.connectWith(fx::snapshot());
    auto hints = networkHints(h.link);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].gatewayIP, "10.0.0.1");
    EXPECT_EQ(hints[0].gatewayMAC, "aa:bb:cc:dd:ee:0f");
    EXPECT_EQ(hints[0].interfaceName, "wlan0");
    EXPECT_TRUE(hints[0].isWiFi);
    answerAll(h);

    h.advance(280.0);  // ticks at 20 … 280 s: the same network within 300 s
    EXPECT_TRUE(networkHints(h.link).empty());
    h.advance(20.0);  // 300 s exactly: not yet
    EXPECT_TRUE(networkHints(h.link).empty());
    // This tick comes 320 seconds after the first hint. With ticks 20 seconds apart, an unchanged
    // network is therefore sent again at 320 and not at 300.
    h.advance(20.0);  // the first tick after 300 s
    EXPECT_EQ(networkHints(h.link).size(), 1u);
    answerAll(h);

    // The last hint will be only 20 seconds old at the coming tick, so nothing but the new gateway
    // can make another one due.
    h.physical->gatewayIP = "10.0.0.2";  // a change goes out at the next tick
    h.advance(20.0);
    EXPECT_EQ(networkHints(h.link).size(), 1u);
    answerAll(h);

    // No time is advanced from here on, so the 300-second rule alone would hold the next hint
    // back. The queue is already empty, which leaves the hint of the new connection as the only
    // one counted.
    h.link.handleDisconnect();
    h.run();
    h.link.connect();  // a new connection sends again though nothing changed
    h.link.replySnapshot(fx::snapshot());
    h.run();
    EXPECT_EQ(networkHints(h.link).size(), 1u);
}

TEST(NetworkHint, NoHintWithoutTheRoutersHardwareAddress) {
    testing::ModelHarness h;
    h.physical = wired(std::nullopt);
    h.connectWith(fx::snapshot());
    // Sixty seconds span three ticks, so neither the connection nor a tick may send a hint here.
    h.advance(60.0);
    EXPECT_TRUE(networkHints(h.link).empty());
}

TEST(VPNRelay, EveryAnnouncementIsRelayedAndNothingChangesLocally) {
    testing::ModelHarness h;
    h.connectWith(fx::snapshot());
    // Empties the queue first, so that the size check below counts relayed announcements only.
    answerAll(h);
    const AppState before = h.state();
    // Forgets the field changes made while connecting; the emptiness check at the end then speaks
    // for the announcements and their replies alone.
    h.recorded.fields.clear();
    h.vpnSource.announce("connected|wireguard|Zurich");
    h.vpnSource.announce("connected|wireguard|Zurich");  // repeats are relayed too
    // The empty state makes this one unparseable, so three announcements give two commands.
    h.vpnSource.announce("|nothing");
    h.run();
    ASSERT_EQ(h.link.commands.size(), 2u);
    const auto& hint = std::get<FilterCommand::VPNHint>(h.link.commands[0].command.value);
    EXPECT_EQ(hint.state, "connected");
    EXPECT_EQ(hint.proto, "wireguard");
    EXPECT_EQ(hint.server, "Zurich");
    h.link.replyCommand(h.ok());
    h.link.replyCommand(h.ok());
    h.run();
    EXPECT_TRUE(h.recorded.fields.empty());
    EXPECT_EQ(h.state().vpn, before.vpn);
    EXPECT_FALSE(h.state().toast);
}

// A hint announced without a connection is not dropped silently: its failure reaches the user as a
// danger toast, like that of a command the user gave.
TEST(VPNRelay, WhileDisconnectedTheHintMeetsTheUnreachableService) {
    testing::ModelHarness h;
    h.link.reachable = false;
    h.model->start();
    h.vpnSource.announce("connecting");
    h.run();
    ASSERT_TRUE(h.state().toast);
    EXPECT_EQ(h.state().toast->message, "The firewall extension isn't reachable right now.");
    EXPECT_EQ(h.state().toast->tone, Tone::danger);
}

TEST(VPNClient, FoundUnderEitherIdAndOpenedOrTheDownloadPage) {
    testing::ModelHarness h;
    // Set before start(), after which the state is expected to hold the path. The second harness
    // leaves the list alone, finds no app and so opens the download page.
    h.installedApps = {{"com.velmoravpn.app", "/usr/share/applications/com.velmoravpn.app.desktop"}};
    h.model->start();
    EXPECT_EQ(h.state().velmoraAppURL, "/usr/share/applications/com.velmoravpn.app.desktop");
    h.model->openVPNApp();
    testing::ModelHarness none;
    none.model->start();
    EXPECT_FALSE(none.state().velmoraAppURL);
    none.model->openVPNApp();
    EXPECT_EQ(h.recorded.opened,
              std::vector<std::string>{"/usr/share/applications/com.velmoravpn.app.desktop"});
    EXPECT_EQ(none.recorded.opened, std::vector<std::string>{"https://velmoravpn.net/download"});
}

}  // namespace
}  // namespace velmora

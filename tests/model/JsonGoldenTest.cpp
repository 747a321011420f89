// The bytes of a large snapshot stay exactly as the app has always read them: texts with
// escapes and UTF-8 (valid and not) at every position, numbers of every shape, every optional
// present and absent. The expected text is stored beside the test.
//
// After a deliberate change of the JSON form, write the file anew with
//   VELMORA_WRITE_GOLDEN=1 ./model_tests --gtest_filter='JsonGolden.*'

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "model/Model.hpp"
#include "tests/model/Samples.hpp"

namespace velmora {
namespace {

// A fixed pseudo-random sequence, so the snapshot is the same on every run.
struct Sequence {
    // The starting value is part of the golden data: each new Sequence begins here and gives the
    // same numbers. A different seed or multiplier changes nearly every byte of the snapshot.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    // A linear congruential step that relies on unsigned wrap-around modulo 2^64. The low bits of
    // such a state repeat after short periods, so 17 of them are shifted away, which leaves
    // results below 2^47.
    std::uint64_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 17;
    }
    // Gives 0 to n - 1. An n of zero would divide by zero, so callers pass the size of a list that
    // is not empty.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Takes the low 8 bits of a fresh draw for each byte. No version digit is set, so these ids need
// not be version 4.
UUID idFrom(Sequence& seq) {
    UUID id;
    for (auto& byte : id.bytes) byte = static_cast<std::uint8_t>(seq.next());
    return id;
}

// Plain text of any length with, now and then, a piece that needs care when written.
std::string textFrom(Sequence& seq) {
    // The second half holds ill-formed UTF-8: lone lead and continuation bytes, an encoded
    // surrogate, a code point above U+10FFFF, and overlong and cut-off sequences.
    static const char* const pieces[] = {
        "\"",           "\\",           "\n",           "\r",       "\t",  "\b", "\f",
        "\x01",         "\x1F",         "\x7F",         "/",        "\xC3\xA9",  // e acute
        "\xE2\x80\x93",                                                          // en dash
        "\xF0\x9F\x98\x80",                                                      // emoji
        "\xFF",         "\xC3",         "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\x80",
        "\xC0\xAF",     "\xE2\x80",     "\x80"};
    std::string text;
    // The length is a target of 0 to 47 bytes. A four-byte piece added one byte short of it
    // overshoots by three.
    const std::size_t length = seq.below(48);
    while (text.size() < length) {
        // About one step in six adds a special piece. Neighbours may join up: a lone C3 followed
        // by a lone 80 becomes a valid character.
        if (seq.below(6) == 0) {
            text += pieces[seq.below(std::size(pieces))];
        } else {
            text.push_back(static_cast<char>('a' + seq.below(26)));
        }
    }
    return text;
}

double numberFrom(Sequence& seq) {
    // Includes negative zero, the smallest subnormal and the largest finite double, along with
    // powers of ten at which a number writer may switch to exponent form.
    static const double shapes[] = {0.0,      -0.0,    1.0,     1e6,     1e21,   1e22,
                                    1e-7,     0.1,     1.5,     -2.25,   123456789.0,
                                    1e15,     1e16,    1e17,    5e-324,  1.7976931348623157e308,
                                    64092211200.0,     1700000000.123456};
    switch (seq.below(3)) {
        case 0:
            return shapes[seq.below(std::size(shapes))];
        case 1:
            // A time with milliseconds, between 1766700000.000 and 1766700999.999.
            return 1766700000.0 + static_cast<double>(seq.below(1000000)) / 1000.0;
        default: {
            // Drawn in a statement of its own, because C++ does not fix which operand of a
            // division is evaluated first. With both draws in one expression, another compiler
            // could swap them and change the bytes.
            const auto numerator = static_cast<double>(seq.next());
            // Setting the lowest bit keeps the divisor from being zero.
            return numerator / static_cast<double>(seq.next() | 1);
        }
    }
}

// The value is an argument, so it has been drawn before the coin is tossed and uses up its numbers
// even when it is dropped.
template <class T>
std::optional<T> maybe(Sequence& seq, T value) {
    return seq.below(2) == 0 ? std::optional<T>(std::move(value)) : std::nullopt;
}

// Fields are filled in separate statements, which fixes the order of the draws. Moving, adding or
// removing one shifts all numbers after it and calls for a new golden file.
ConnectionRecord recordFrom(Sequence& seq) {
    ConnectionRecord r;
    r.id = idFrom(seq);
    r.appKey = textFrom(seq);
    r.appName = textFrom(seq);
    r.appPath = textFrom(seq);
    r.bundlePath = maybe(seq, textFrom(seq));
    // Picks by position in the case list, so adding or reordering enumeration cases also changes
    // the snapshot.
    r.signer = allCases<SignerKind>()[seq.below(allCases<SignerKind>().size())];
    r.teamID = maybe(seq, textFrom(seq));
    r.direction = allCases<FlowDirection>()[seq.below(allCases<FlowDirection>().size())];
    r.proto = allCases<FlowProtocol>()[seq.below(allCases<FlowProtocol>().size())];
    r.remoteAddress = maybe(seq, textFrom(seq));
    r.remoteHost = maybe(seq, textFrom(seq));
    r.hostIsInferred = seq.below(2) == 0;
    r.remotePort = maybe(seq, static_cast<std::int64_t>(seq.next() % 65536));
    r.localAddress = maybe(seq, textFrom(seq));
    // Negative on purpose, to have signed numbers in the text. Draws stay below 2^47, so neither
    // the cast nor the minus can overflow.
    r.localPort = maybe(seq, -static_cast<std::int64_t>(seq.next()));
    r.scope = allCases<NetScope>()[seq.below(allCases<NetScope>().size())];
    r.route = allCases<RouteKind>()[seq.below(allCases<RouteKind>().size())];
    r.verdict = allCases<Verdict>()[seq.below(allCases<Verdict>().size())];
    r.reason = textFrom(seq);
    r.stage = maybe(seq, textFrom(seq));
    r.ruleID = maybe(seq, idFrom(seq));
    r.startedAt = Date{numberFrom(seq)};
    r.lastActivity = Date{numberFrom(seq)};
    r.closedAt = maybe(seq, Date{numberFrom(seq)});
    // One record in four or so gets the largest value, which would be rounded if it were written
    // through a double.
    r.bytesIn = seq.below(4) == 0 ? std::numeric_limits<std::uint64_t>::max() : seq.next();
    // The shift pushes the top bits out of 64, which is well defined for unsigned numbers and
    // gives values with many digits.
    r.bytesOut = seq.next() << 20;
    return r;
}

// Starts from the fixed sample and replaces some fields; the others stay the same in all profiles.
AppProfile profileFrom(Sequence& seq) {
    AppProfile p = samples::appProfile();
    p.identity.key = textFrom(seq);
    p.identity.displayName = textFrom(seq);
    p.identity.signingID = maybe(seq, textFrom(seq));
    p.identity.path = textFrom(seq);
    p.firstSeen = Date{numberFrom(seq)};
    p.lastSeen = Date{numberFrom(seq)};
    // The lowest signed value has no positive counterpart, so a writer that negates first would
    // get it wrong.
    p.connections = seq.below(8) == 0 ? std::numeric_limits<std::int64_t>::min()
                                      : static_cast<std::int64_t>(seq.next());
    p.bytesIn = seq.next();
    p.needsReview = seq.below(2) == 0;
    p.previousSigner = maybe(seq, textFrom(seq));
    return p;
}

// One Sequence is passed through all the loops, so every part depends on the number of draws made
// before it.
FilterSnapshot largeSnapshot() {
    Sequence seq;
    FilterSnapshot snapshot{.extensionVersion = "1.0 (1)",
                            .startedAt = Date{1766700000.5},
                            .health = ProviderHealth::recoveredFromBackup,
                            .policy = samples::policy(),
                            .vpn = samples::vpnStatus(),
                            .counters = samples::counters(),
                            .pendingPrompts = 3,
                            .network = samples::networkStatus(),
                            .dns = samples::dnsStatus()};
    // Ids and times are replaced because a rule built with defaults takes a new id and the current
    // time, and either would make the bytes differ from run to run.
    for (auto& rule : snapshot.policy.rules) {
        rule.id = idFrom(seq);
        rule.created = rule.modified = Date{numberFrom(seq)};
    }
    // The remote goes round in threes and the port in twos, so six rules in a row cover every
    // pairing. Only the chosen branch draws from the sequence.
    for (int i = 0; i < 40; ++i) {
        FirewallRule rule = samples::rule();
        rule.id = idFrom(seq);
        rule.note = textFrom(seq);
        rule.remote = i % 3 == 0   ? RemoteMatch::host(textFrom(seq))
                      : i % 3 == 1 ? RemoteMatch::any()
                                   : RemoteMatch::domain(textFrom(seq));
        rule.port = i % 2 == 0 ? PortMatch::single(static_cast<std::int64_t>(seq.next() % 65536))
                               : PortMatch::any();
        rule.created = Date{numberFrom(seq)};
        snapshot.policy.rules.push_back(rule);
    }
    for (int i = 0; i < 200; ++i) snapshot.connections.push_back(recordFrom(seq));
    for (int i = 0; i < 100; ++i) snapshot.apps.push_back(profileFrom(seq));
    for (int i = 0; i < 5; ++i) {
        VelmoraComponent component = samples::component();
        component.name = textFrom(seq);
        component.lastSeen = Date{numberFrom(seq)};
        snapshot.velmoraComponents.push_back(component);
    }
    for (int i = 0; i < 50; ++i) {
        DNSEvent event = samples::dnsEvent();
        event.id = idFrom(seq);
        event.time = Date{numberFrom(seq)};
        event.name = textFrom(seq);
        event.appName = maybe(seq, textFrom(seq));
        snapshot.dnsEvents.push_back(event);
    }
    return snapshot;
}

// Falls back to the current directory, so without the variable the test has to be started from the
// source root.
std::string goldenPath() {
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/model/data/large-snapshot.json";
}

TEST(JsonGolden, LargeSnapshotKeepsItsBytes) {
    const std::string text = json::encode(largeSnapshot());
    // Only the presence of the variable is tested, so a value of 0 also rewrites the file. The
    // comparison below then reads back what was just written.
    if (std::getenv("VELMORA_WRITE_GOLDEN")) {
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before it is opened for reading. Binary mode keeps line ends from being translated.
        std::ofstream(goldenPath(), std::ios::binary) << text;
    }
    std::ifstream file(goldenPath(), std::ios::binary);
    ASSERT_TRUE(file) << goldenPath();
    std::stringstream expected;
    expected << file.rdbuf();
    const std::string golden = expected.str();
    // The sizes must agree before going on, because std::mismatch with three iterators would run
    // past the end of a shorter golden text.
    ASSERT_EQ(text.size(), golden.size());
    const auto [differs, unused] = std::mismatch(text.begin(), text.end(), golden.begin());
    EXPECT_TRUE(differs == text.end())
        << "first difference at byte " << (differs - text.begin()) << ": "
        << text.substr(static_cast<std::size_t>(differs - text.begin()), 80);
}

}  // namespace
}  // namespace velmora

// decode reads well-formed text with a quick reader and hands everything else to the strict
// reader. The two must agree: whatever the quick reader reads, the strict reader reads as the
// same value, and text the strict reader refuses is never read by the quick one.
#include <gtest/gtest.h>

#include "model/Model.hpp"

namespace velmora {
namespace {

template <class T>
std::optional<T> strictRead(std::string_view text) {
    try {
        json::detail::Document document = json::detail::parseDocument(text);
        T value{};
        json::detail::readValue(document, value, json::CodingPath{});
        return value;
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

template <class T>
void expectAgreement(const std::string& text, bool quickShouldRead) {
    T quick{};
    const bool quickRead = json::detail::direct::readDocument(text, quick);
    const std::optional<T> strict = strictRead<T>(text);
    EXPECT_EQ(quickRead, quickShouldRead) << text;
    if (quickRead) {
        ASSERT_TRUE(strict.has_value()) << text;
        EXPECT_EQ(quick, *strict) << text;
    }
    // decode gives the strict reader's answer either way.
    const std::optional<T> decoded = json::tryDecode<T>(text);
    EXPECT_EQ(decoded.has_value(), strict.has_value()) << text;
    if (decoded && strict) {
        EXPECT_EQ(*decoded, *strict) << text;
    }
}

const std::string kRuleHead = R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","direction":"outbound",)"
                              R"("remote":{"any":{}},"port":{"any":{}},"proto":"any",)"
                              R"("action":"block","enabled":true,"provenance":"user",)";

TEST(JsonQuickReader, AgreesWithTheStrictReader) {
    struct Case {
        std::string tail;  // after kRuleHead
        bool quick;        // whether the quick reader reads it itself
    };
    const std::vector<Case> cases{
        {R"("note":"","created":1,"modified":2})", true},
        {"\n \"note\" : \"\" ,\t\"created\":1.5e3 ,\r\"modified\":-0}", true},
        {R"("note":"a\"b\\c\/d\b\f\n\r\t\u00e9\u20AC\ud83d\ude00\u0000","created":1,"modified":2})",
         true},
        {"\"note\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\",\"created\":1,\"modified\":2}", true},
        {R"("note":"","created":1,"modified":2,"extra":[1,{"x":[null,true,"s"]},-2.5E-3]})", true},
        {R"("note":"","created":1,"modified":2,"appKey":null,"expires":7})", true},
        {R"("note":"","created":1,"modified":2,"profileIDs":["a","b"],"remote":{"domain":{"_0":"x.example"}}})",
         false},  // a key given twice: the strict reader decides which counts
        {R"("note":"","created":1,"modified":2,"port":{"single":{"port":443},"other":1}})", false},
        {R"("note":"","created":1,"modified":2,"unknown":1})", true},
        {R"("note":"","created":1})", false},                          // a key missing
        {R"("note":null,"created":1,"modified":2})", false},           // null for a text
        {R"("note":"","created":"1","modified":2})", false},           // a text for a number
        {R"("note":"","created":1,"modified":2,"expires":1e400})", false},  // too large
        {R"("note":"","created":1,"modified":2} x)", false},           // trailing text
        {R"("note":"","created":1,"modified":2,})", false},            // trailing comma
        {"\"note\":\"\xc3\",\"created\":1,\"modified\":2}", false},    // cut UTF-8
        {"\"note\":\"\xed\xa0\x80\",\"created\":1,\"modified\":2}", false},  // a surrogate
        {R"("note":"\ud83d","created":1,"modified":2})", false},       // a lone surrogate
        {"\"note\":\"a\tb\",\"created\":1,\"modified\":2}", false},    // a raw control
        {R"("note":"","created":01,"modified":2})", false},            // a leading zero
        {R"("note":"","created":1,"modified":2,"x":[1,]})", false},
        {R"("note":"","created":1,"modified":2,"x":tru})", false},
    };
    for (const Case& c : cases) expectAgreement<FirewallRule>(kRuleHead + c.tail, c.quick);
}

TEST(JsonQuickReader, TolerantPolicyAndNesting) {
    // The base value of a policy carries the time it was made: the texts give their own.
    expectAgreement<Policy>(R"({"modified":5})", true);
    expectAgreement<Policy>(R"({"modified":5,"rules":[],"settings":null})", true);
    expectAgreement<Policy>(R"({"modified":5,"rules":"none"})", false);
    const std::string rule = kRuleHead + R"("note":"","created":1,"modified":2,"x":)";
    expectAgreement<FirewallRule>(rule + std::string(300, '[') + std::string(300, ']') + "}", false);
    expectAgreement<FirewallRule>(rule + std::string(200, '[') + std::string(200, ']') + "}", true);
}

TEST(JsonQuickReader, ReadsWhatTheWriterWrites) {
    FilterSnapshot snapshot{.extensionVersion = "1.0"};
    snapshot.connections.push_back(ConnectionRecord{.id = UUID::random(),
                                                    .appKey = "k",
                                                    .remoteHost = "h\u00e9.example",
                                                    .remotePort = 443,
                                                    .startedAt = Date{1700000000.25},
                                                    .bytesIn = 18446744073709551615ULL});
    const std::string text = json::encode(snapshot);
    FilterSnapshot quick{};
    ASSERT_TRUE(json::detail::direct::readDocument(text, quick));
    EXPECT_EQ(json::encode(quick), text);
}

}  // namespace
}  // namespace velmora

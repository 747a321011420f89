/*
 * Checks the two values that identity decisions rest on: the audit token, a fixed-size byte string
 * carrying pid, start time and uid, and the code requirement, which exists only if its text
 * compiles. The token is sent through makeAuditToken and back through parseAuditToken. The
 * requirements are compiled from their texts and then applied to hand-built CodeFacts, so these
 * tests need no child process and no signed file.
 */
#include <gtest/gtest.h>

#include "platform/identity/AuditToken.hpp"
#include "platform/identity/CodeRequirement.hpp"

namespace velmora {
namespace {

TEST(AuditToken, RoundTripsAndRejectsOtherBytes) {
    // The eight bytes of the start time all differ, so a lost or misplaced byte would show in the
    // comparison below.
    ProcessToken token{4242, 0x0102030405060708ull, 1000};
    std::string bytes = makeAuditToken(token);
    EXPECT_EQ(bytes.size(), kAuditTokenSize);
    EXPECT_EQ(parseAuditToken(bytes), token);

    EXPECT_FALSE(parseAuditToken(""));
    // The length has to match exactly: one byte too few and one too many both fail.
    EXPECT_FALSE(parseAuditToken(bytes.substr(1)));
    EXPECT_FALSE(parseAuditToken(bytes + "x"));
    EXPECT_FALSE(parseAuditToken(makeAuditToken({0, 1, 0})));
    EXPECT_FALSE(parseAuditToken(makeAuditToken({-5, 1, 0})));
}

TEST(CodeRequirement, OnlyTheKnownTextsCompile) {
    EXPECT_EQ(teamRequirementText(),
              "anchor apple generic and certificate leaf[subject.OU] = \"K8RW2TF417\"");
    for (std::string_view text :
         {kAppleRequirementText, kAppStoreRequirementText, kDeveloperIDRequirementText,
          std::string_view(teamRequirementText())})
        EXPECT_TRUE(CodeRequirement::compile(text)) << text;
    // Near misses of the accepted texts: a trailing space, a capital letter, a bare prefix of the
    // team text, another team, missing quotes. Compiling must not succeed on a partial or loose
    // match.
    for (std::string_view text :
         {"", "anchor apple ", "Anchor apple", "anchor apple generic",
          "anchor apple generic and certificate leaf[subject.OU] = \"ABCDE12345\"",
          "anchor apple generic and certificate leaf[subject.OU] = K8RW2TF417", "true"})
        EXPECT_FALSE(CodeRequirement::compile(text)) << text;
}

// Signing details are present whatever the arguments, so a requirement that fails here fails
// because of the anchor, the team or the valid flag.
CodeFacts facts(CodeAnchor anchor, std::optional<std::string> team, bool valid = true) {
    CodeFacts f;
    f.path = "/opt/x";
    f.signing = CodeSigningInfo{"id", std::move(team), std::string(32, 'a')};
    f.valid = valid;
    f.anchor = anchor;
    return f;
}

TEST(CodeRequirement, PredicatesFollowTheAnchorAndTeam) {
    auto apple = *CodeRequirement::compile(kAppleRequirementText);
    auto store = *CodeRequirement::compile(kAppStoreRequirementText);
    auto devID = *CodeRequirement::compile(kDeveloperIDRequirementText);
    auto team = *CodeRequirement::compile(teamRequirementText());
    // The four flags are the expected answers in the order apple, store, devID, team. The team
    // requirement accepts either vendor anchor as long as the team matches, whereas the store and
    // Developer ID ones look at the anchor and ignore the team, as the OTHERTEAM1 row shows.
    struct Case {
        CodeFacts facts;
        bool apple, store, devID, team;
    } cases[] = {
        {facts(CodeAnchor::system, std::nullopt), true, false, false, false},
        {facts(CodeAnchor::vendorAppStore, "K8RW2TF417"), false, true, false, true},
        {facts(CodeAnchor::vendorDeveloperID, "K8RW2TF417"), false, false, true, true},
        {facts(CodeAnchor::vendorDeveloperID, "OTHERTEAM1"), false, false, true, false},
        // A team text without a vendor anchor behind it counts for nothing.
        {facts(CodeAnchor::none, "K8RW2TF417"), false, false, false, false},
        // A broken signature satisfies no requirement.
        {facts(CodeAnchor::vendorDeveloperID, "K8RW2TF417", false), false, false, false, false},
        {facts(CodeAnchor::system, std::nullopt, false), false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apple.isSatisfiedBy(c.facts), c.apple);
        EXPECT_EQ(store.isSatisfiedBy(c.facts), c.store);
        EXPECT_EQ(devID.isSatisfiedBy(c.facts), c.devID);
        EXPECT_EQ(team.isSatisfiedBy(c.facts), c.team);
    }
}

}  // namespace
}  // namespace velmora

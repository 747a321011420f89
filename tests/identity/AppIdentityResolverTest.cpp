/*
 * Checks how a process token becomes an application identity: its key, display name, signer and
 * bundle. Each resolver test puts facts into in-memory sources under a token, asks the resolver
 * about that token and compares the fields that come back. The sources are shared with the
 * resolver, so facts set during a test reach it, but an answer it has cached is returned without
 * another lookup. Tests therefore use a fresh token when they need a fresh answer, and read the
 * lookup count to tell a cached answer from a new one.
 */
#include <gtest/gtest.h>

#include "filter/identity/AppIdentityResolver.hpp"
#include "platform/identity/AuditToken.hpp"

namespace velmora {
namespace {

CodeFacts facts(std::string path, std::optional<std::string> signingID,
                std::optional<std::string> team, CodeAnchor anchor, bool valid = true) {
    CodeFacts f;
    f.path = std::move(path);
    // The signing information is present even when both identifiers are absent, so an unsigned
    // case here means signing without an identifier. These three bytes come back from the resolver
    // as the text "01abff".
    f.signing =
        CodeSigningInfo{std::move(signingID), std::move(team), std::string("\x01\xab\xff", 3)};
    f.valid = valid;
    f.anchor = anchor;
    return f;
}

// Members are initialised in the order they are declared, so both sources must stay above the
// resolver that receives them. Each test gets its own fixture, and so starts with an empty cache
// and a lookup count of zero.
class ResolverTest : public ::testing::Test {
  protected:
    std::shared_ptr<InMemoryCodeIdentity> code = std::make_shared<InMemoryCodeIdentity>();
    std::shared_ptr<InMemoryAppBundles> bundles = std::make_shared<InMemoryAppBundles>();
    AppIdentityResolver resolver{code, bundles};

    // Equal arguments must give equal tokens, because tests build the token once to store facts
    // and again to ask for them.
    std::string token(int pid, uint64_t start = 100) { return makeAuditToken({pid, start, 501}); }
};

TEST_F(ResolverTest, KernelAndUnknownProcess) {
    for (const auto& t : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        AppIdentity id = resolver.identity(t);
        EXPECT_EQ(id.key, "kernel");
        EXPECT_EQ(id.displayName, "Linux (kernel)");
        EXPECT_EQ(id.path, "/System/Library/Kernels/kernel");
        EXPECT_EQ(id.signer, SignerKind::kernel);
        EXPECT_FALSE(id.signingID || id.teamID || id.bundleID || id.bundlePath || id.cdHash);
    }
    // An absent or empty token is answered without consulting the code source.
    EXPECT_EQ(code->lookups(), 0);

    // No facts were stored for this token. Its key has a lower-case "unknown", unlike the
    // "path:Unknown" of a process that has facts but no path.
    AppIdentity unknown = resolver.identity(token(7));
    EXPECT_EQ(unknown.key, "path:unknown");
    EXPECT_EQ(unknown.displayName, "Unknown process");
    EXPECT_EQ(unknown.path, "Unknown");
    EXPECT_EQ(unknown.signer, SignerKind::unsigned_);
    EXPECT_FALSE(unknown.signingID || unknown.teamID || unknown.bundleID || unknown.bundlePath ||
                 unknown.cdHash);
}

// The cases fix which check wins when several could apply. A missing signing identifier comes
// before everything, and a failed validity check beats a good team and anchor. Only system, store
// and developer signers get keys built from their identifiers; the rest fall back to the path.
TEST_F(ResolverTest, SignerOrderAndKeys) {
    struct Case {
        CodeFacts facts;
        SignerKind signer;
        std::string key;
    } cases[] = {
        // A team without a signing identifier is still unsigned.
        {facts("/opt/a", std::nullopt, "K8RW2TF417", CodeAnchor::vendorDeveloperID),
         SignerKind::unsigned_, "path:/opt/a"},
        {facts("/opt/b", "b", "K8RW2TF417", CodeAnchor::vendorDeveloperID, false),
         SignerKind::invalid, "path:/opt/b"},
        {facts("/usr/bin/ls", "deb:coreutils:ls", std::nullopt, CodeAnchor::system),
         SignerKind::apple, "apple:deb:coreutils:ls"},
        {facts("/opt/c", "net.example.c", "ABCDE12345", CodeAnchor::vendorAppStore),
         SignerKind::appStore, "team:ABCDE12345:net.example.c"},
        {facts("/opt/d", "net.velmoravpn.firewall", "K8RW2TF417", CodeAnchor::vendorDeveloperID),
         SignerKind::developerID, "team:K8RW2TF417:net.velmoravpn.firewall"},
        // Signed, but vouched for by nobody: ad hoc, known by its path.
        {facts("/opt/e", "e", std::nullopt, CodeAnchor::none), SignerKind::adhoc, "path:/opt/e"},
        {facts("/opt/f", "f", std::nullopt, CodeAnchor::vendorDeveloperID), SignerKind::adhoc,
         "path:/opt/f"},
    };
    // Each case takes its own pid, since a repeated token would return the previous case's cached
    // identity.
    int pid = 100;
    for (const auto& c : cases) {
        code->set(token(pid), c.facts);
        AppIdentity id = resolver.identity(token(pid++));
        EXPECT_EQ(id.signer, c.signer) << c.key;
        EXPECT_EQ(id.key, c.key);
        EXPECT_EQ(id.path, *c.facts.path);
        EXPECT_EQ(id.signingID, c.facts.signing->identifier);
        EXPECT_EQ(id.teamID, c.facts.signing->teamIdentifier);
        EXPECT_EQ(id.cdHash, "01abff");
    }
    // Without a path or signing information everything optional stays absent.
    CodeFacts bare;
    code->set(token(1), bare);
    AppIdentity id = resolver.identity(token(1));
    EXPECT_EQ(id.path, "Unknown");
    EXPECT_EQ(id.key, "path:Unknown");
    EXPECT_EQ(id.displayName, "Unknown");
    EXPECT_FALSE(id.cdHash);
}

TEST_F(ResolverTest, AdHocProgramMovedGetsANewKey) {
    code->set(token(1), facts("/home/u/bin/tool", "tool", std::nullopt, CodeAnchor::none));
    code->set(token(2), facts("/home/u/other/tool", "tool", std::nullopt, CodeAnchor::none));
    EXPECT_EQ(resolver.identity(token(1)).key, "path:/home/u/bin/tool");
    EXPECT_EQ(resolver.identity(token(2)).key, "path:/home/u/other/tool");
    EXPECT_EQ(resolver.identity(token(1)).displayName, "tool");
}

TEST_F(ResolverTest, BundlesGiveNamesAndIdentifiers) {
    // Enclosing bundles are listed from the outermost to the innermost.
    EXPECT_EQ(AppIdentityResolver::bundlePaths(
                  "/Applications/Foo.app/Contents/XPCServices/Helper.xpc/Contents/MacOS/Helper"),
              (std::vector<std::string>{"/Applications/Foo.app",
                                        "/Applications/Foo.app/Contents/XPCServices/Helper.xpc"}));
    // Doubled slashes collapse to one in the results, and the last component is left out because
    // it has no bundle extension.
    EXPECT_EQ(AppIdentityResolver::bundlePaths("//a.appex//b.systemextension/c"),
              (std::vector<std::string>{"/a.appex", "/a.appex/b.systemextension"}));
    // Extensions are matched with case, so ".APP" does not mark a bundle.
    EXPECT_TRUE(AppIdentityResolver::bundlePaths("/opt/Foo.APP/bin/foo").empty());
    EXPECT_TRUE(AppIdentityResolver::bundlePaths("/usr/bin/ls").empty());

    std::string exe = "/Applications/Foo.app/Contents/XPCServices/Helper.xpc/Contents/MacOS/Helper";
    bundles->set("/Applications/Foo.app", {"Foo", "Foo", "net.example.foo"});
    bundles->set("/Applications/Foo.app/Contents/XPCServices/Helper.xpc",
                 {"Foo Helper", "Helper", "net.example.foo.helper"});
    code->set(token(1),
              facts(exe, "net.example.foo.helper", "ABCDE12345", CodeAnchor::vendorDeveloperID));
    AppIdentity id = resolver.identity(token(1));
    // The two ends of the nesting serve different fields: the path is the outer application's,
    // while the name and identifier come from the inner helper.
    EXPECT_EQ(id.bundlePath, "/Applications/Foo.app");
    EXPECT_EQ(id.displayName, "Foo Helper");
    EXPECT_EQ(id.bundleID, "net.example.foo.helper");

    // An empty name counts as absent. The first name is tried, then the second, then the directory
    // name without its last extension, so "My.Tool.app" gives "My.Tool".
    bundles->set("/A/Empty.app", {"", "Bundle Name", std::nullopt});
    bundles->set("/A/Nameless.app", {std::nullopt, "", ""});
    EXPECT_EQ(resolver.displayName("/A/Empty.app"), "Bundle Name");
    EXPECT_EQ(resolver.displayName("/A/Nameless.app"), "Nameless");
    EXPECT_EQ(resolver.displayName("/A/Missing.app"), "Missing");
    EXPECT_EQ(resolver.displayName("/A/My.Tool.app"), "My.Tool");

    // A bundle without an identifier, or one that does not open, leaves bundleID absent.
    code->set(token(2), facts("/A/Nameless.app/bin/x", "x", std::nullopt, CodeAnchor::none));
    code->set(token(3), facts("/A/Missing.app/bin/y", "y", std::nullopt, CodeAnchor::none));
    EXPECT_FALSE(resolver.identity(token(2)).bundleID);
    EXPECT_FALSE(resolver.identity(token(3)).bundleID);
    EXPECT_EQ(resolver.identity(token(3)).displayName, "Missing");
}

TEST_F(ResolverTest, CacheIsFirstInFirstOut) {
    auto t = [this](int i) { return token(1000 + i); };
    for (int i = 0; i < 1026; ++i)
        code->set(t(i), facts("/opt/p" + std::to_string(i), std::nullopt, std::nullopt,
                              CodeAnchor::none));

    resolver.identity(t(0));
    resolver.identity(t(1));
    for (int i = 0; i < 10; ++i) resolver.identity(t(0));  // hits do not refresh its place
    EXPECT_EQ(code->lookups(), 2);
    // Adds 1022 new tokens to the two already held, which fills the cache to exactly 1024.
    for (int i = 2; i < 1024; ++i) resolver.identity(t(i));
    EXPECT_EQ(code->lookups(), 1024);
    resolver.identity(t(0));  // 1024 held: still cached
    EXPECT_EQ(code->lookups(), 1024);

    resolver.identity(t(1024));  // the 1025th evicts the first, however often it was used
    EXPECT_EQ(code->lookups(), 1025);
    // This must be asked before the first token returns. Resolving that one again adds an entry to
    // a full cache and evicts this one, by then the oldest.
    resolver.identity(t(1));
    EXPECT_EQ(code->lookups(), 1025);
    resolver.identity(t(0));
    EXPECT_EQ(code->lookups(), 1026);
}

// The start time is part of what identifies a process. With a cache keyed by pid alone, the second
// query would return the first program's "apple:" key.
TEST_F(ResolverTest, ReusedPidWithAnotherStartTimeResolvesAfresh) {
    code->set(token(42, 100),
              facts("/usr/bin/ls", "deb:coreutils:ls", std::nullopt, CodeAnchor::system));
    EXPECT_EQ(resolver.identity(token(42, 100)).key, "apple:deb:coreutils:ls");
    // The first process ended; its pid now belongs to another program.
    code->remove(token(42, 100));
    code->set(token(42, 900), facts("/tmp/evil", std::nullopt, std::nullopt, CodeAnchor::none));
    EXPECT_EQ(resolver.identity(token(42, 900)).key, "path:/tmp/evil");
}

TEST(HexString, TwoLowerCaseDigitsPerByte) {
    // The explicit length is needed because the first byte is zero, and a plain C string would end
    // there. The values cover a kept leading zero ("0f") and bytes above 0x7f, which must still
    // give two digits.
    EXPECT_EQ(hexString(std::string("\x00\x0f\xa0\xff", 4)),
              (std::vector<std::string>{"00", "0f", "a0", "ff"}));
    EXPECT_TRUE(hexString("").empty());
    // The whole text is compared, including the quotes around the team identifier.
    EXPECT_EQ(teamRequirementText(),
              "anchor apple generic and certificate leaf[subject.OU] = \"K8RW2TF417\"");
}

}  // namespace
}  // namespace velmora

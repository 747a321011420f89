/*
 * Builds the programs and environment that core tests run on. Each created program gets a new
 * audit token, and its code facts are stored under that token in the in-memory identity layer. The
 * environment hands the same layer to the core, so a flow carrying the token resolves to those
 * facts.
 */
#include "tests/filter/core/CoreTestApps.hpp"

#include "filter/stores/DataDirectory.hpp"
#include "model/Vendor.hpp"
#include "platform/identity/AuditToken.hpp"

namespace velmora::testing {

namespace {

Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

CoreEnvironment TestApps::environment(Dispatcher& dispatcher, const std::string& dataDirectory,
                                      AppClients& clients) {
    CoreEnvironment environment;
    environment.dispatcher = &dispatcher;
    environment.dataDirectory = prepareDataDirectory(dataDirectory);
    environment.clients = &clients;
    environment.codeIdentity = codes;
    environment.bundles = bundles;
    // The lambda holds its own shared pointer, so the store outlives this object if the core does.
    environment.networkServices.openStore = [store = store](const std::string&) { return store; };
    environment.networkServices.addresses = addresses;
    environment.networkServices.pathMonitor = pathMonitor;
    return environment;
}

Bytes TestApps::unsignedApp(const std::string& name, const std::string& code) {
    // The process number goes up with each call, so two versions of one program have different
    // tokens but share a path.
    const std::string token = makeAuditToken({nextPid_++, 1, 501});
    CodeFacts facts;
    facts.path = "/usr/bin/" + name;
    facts.signing = CodeSigningInfo{std::nullopt, std::nullopt, "code:" + name + ":" + code};
    facts.valid = false;
    facts.anchor = CodeAnchor::none;
    codes->set(token, facts);
    return bytesOf(token);
}

Bytes TestApps::makerApp(const std::string& signingID, const std::string& path) {
    const std::string token = makeAuditToken({nextPid_++, 1, 501});
    CodeFacts facts;
    facts.path = path;
    facts.signing = CodeSigningInfo{signingID, std::string(kTeamIdentifier), "code:" + path};
    facts.valid = true;
    facts.anchor = CodeAnchor::vendorDeveloperID;
    codes->set(token, facts);
    return bytesOf(token);
}

AppIdentity TestApps::identityOf(const Bytes& token) {
    // A fresh resolver reads the same layers without going through the core under test.
    AppIdentityResolver resolver(codes, bundles);
    return resolver.identity(std::string(token.begin(), token.end()));
}

FilteringCore::FilteringCore(CoreEnvironment environment)
    : core(FirewallCore::create(std::move(environment))),
      provider(std::make_shared<ForwardingProvider>(core)) {
    // The provider already holds the core when the host starts it.
    host.startProvider(*provider);
    core->registerProvider(provider);
}

}  // namespace velmora::testing

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "filter/identity/AppIdentityResolver.hpp"
#include "filter/identity/PhysicalNetwork.hpp"
#include "platform/identity/AuditToken.hpp"
#include "platform/identity/DebianPackages.hpp"
#include "platform/identity/LinuxCodeIdentity.hpp"
#include "platform/network/LinuxNetwork.hpp"

namespace velmora {
namespace {

// A repeated flow of one process: one map look-up under a short lock.
void BM_IdentityCacheHit(benchmark::State& state) {
    auto code = std::make_shared<InMemoryCodeIdentity>();
    std::string token = makeAuditToken({42, 7, 501});
    code->set(token,
              CodeFacts{"/usr/bin/ls", CodeSigningInfo{"deb:coreutils:ls", std::nullopt, "x"}, true,
                        CodeAnchor::system});
    AppIdentityResolver resolver(code, std::make_shared<InMemoryAppBundles>());
    std::optional<std::string> t = token;
    for (auto _ : state) benchmark::DoNotOptimize(resolver.identity(t));
}
BENCHMARK(BM_IdentityCacheHit);

// The uncached resolution of a real process (its executable's digests are cached by inode).
void BM_LinuxResolveOwnProcess(benchmark::State& state) {
    AppIdentityResolver resolver;
    std::string token = *auditTokenForPid(::getpid());
    for (auto _ : state) benchmark::DoNotOptimize(resolver.resolve(token));
}
BENCHMARK(BM_LinuxResolveOwnProcess);

// Reading dpkg's records once (done at first use and after every package change).
void BM_DebianPackagesBuild(benchmark::State& state) {
    for (auto _ : state) {
        DebianPackages packages;
        benchmark::DoNotOptimize(packages.owner("/usr/bin/ls"));
    }
}
BENCHMARK(BM_DebianPackagesBuild)->Unit(benchmark::kMillisecond);

// One physical-network reading from the kernel, as every refresh does.
void BM_PhysicalNetworkFromKernel(benchmark::State& state) {
    LinuxDynamicStore store;
    for (auto _ : state) benchmark::DoNotOptimize(PhysicalNetwork::current(&store));
}
BENCHMARK(BM_PhysicalNetworkFromKernel)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora

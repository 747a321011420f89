#pragma once
// Running iptables and ip6tables with fixed argument lists (never through a shell), and the
// firewall's own chains: installed whole or not at all, removed with every jump to them.

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct CommandOutcome {
    int status = -1;     // exit status; -1 when the program could not be run
    std::string output;  // stdout and stderr together
};

/// Runs `argv` (argv[0] is looked up in the system's sbin and bin folders) in the network
/// namespace `netnsFd` (-1: the caller's).
CommandOutcome runCommand(const std::vector<std::string>& argv, int netnsFd = -1);

/// One chain of ours in one table, and the jumps to it from the system's chains.
struct ChainPlan {
    std::string table;  // "filter", "nat"
    std::string chain;
    /// Each: a built-in chain followed by match arguments, e.g. {"INPUT", "!", "-i", "lo"}.
    std::vector<std::vector<std::string>> jumps;
    /// Rule specifications appended to `chain`, in order.
    std::vector<std::vector<std::string>> rules;
};

/// Replaces any stale copy of the chain, then adds it with `tool` ("iptables", "ip6tables").
/// On failure removes what it added and returns the reason.
std::optional<std::string> installChain(const std::string& tool, const ChainPlan& plan,
                                        int netnsFd);
/// Removes every jump to `chain` in `table`, then the chain itself. Missing pieces are fine.
void removeChain(const std::string& tool, const std::string& table, const std::string& chain,
                 int netnsFd);

}  // namespace velmora

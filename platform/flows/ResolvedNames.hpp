#pragma once
// Which names each process resolved through the DNS proxy, and to which addresses: the host name
// the system reports for that process's later flows to those addresses. Fed with the replies
// the proxy sends back to a process; asked by the flow source for every new flow.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/flows/FilterFlow.hpp"

namespace velmora {

class ResolvedNames {
  public:
    using Clock = std::chrono::steady_clock;

    /// Entries older than `window` are not reported; at most `capacity` are kept.
    explicit ResolvedNames(std::chrono::seconds window = std::chrono::seconds(300),
                           std::size_t capacity = 8192);

    /// Learns the A and AAAA answers of a DNS reply sent to process `pid`, under the name the
    /// reply's question asked for. Replies that are not well-formed responses teach nothing.
    void learnReply(int pid, const Bytes& reply, Clock::time_point now);
    /// Learns one pair directly.
    void learn(int pid, const std::string& address, const std::string& name, Clock::time_point now);
    /// The name `pid` most recently resolved to `address` within the window, if any.
    std::optional<std::string> nameFor(int pid, const std::string& address,
                                       Clock::time_point now) const;

  private:
    struct Entry {
        std::string name;
        Clock::time_point learnedAt;
    };
    using Key = std::pair<int, std::string>;

    const std::chrono::seconds window_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
    std::deque<std::pair<Key, Clock::time_point>> order_;  // oldest first, for eviction
};

/// The question name and the A/AAAA addresses (as text) of a DNS response; none when `reply` is
/// not a well-formed response with one question.
struct DNSAnswerAddresses {
    std::string name;
    std::vector<std::string> addresses;
};
std::optional<DNSAnswerAddresses> readAnswerAddresses(const Bytes& reply);

}  // namespace velmora

#pragma once
// A lease that keeps the DNS proxy's nat redirect alive only while the proxy's process is.
//
// The redirect rules carry a `recent` match on a list of our own, with the address mask 0 (so
// every packet matches the one entry, 0.0.0.0 or ::) and a window of a few seconds: a rule holds
// only while that entry was renewed within the window. A thread of the proxy's process renews it
// every second. When the process dies (kill -9, a crash) nothing renews it, the rules stop
// matching within the window and local DNS goes straight to its servers again: the redirect fails
// open, as the queue bypass makes the content filter do. Redirected conversations that conntrack
// already holds keep their translation until they expire.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

class RedirectLease {
  public:
    /// The lease list `name` in the network namespace `netnsFd` (-1: the caller's), renewed
    /// every `period`; `window` is how long a renewal holds the rules.
    RedirectLease(std::string name, int netnsFd,
                  std::chrono::milliseconds period = std::chrono::seconds(1),
                  std::chrono::seconds window = std::chrono::seconds(3));
    ~RedirectLease();
    RedirectLease(const RedirectLease&) = delete;
    RedirectLease& operator=(const RedirectLease&) = delete;

    /// Match arguments that make a rule of `family` (AF_INET, AF_INET6) hold only while the
    /// lease is renewed; the list exists once a rule with them is installed.
    std::vector<std::string> matchArguments(int family) const;

    /// Renews the lease once now (the rules must be installed) and then every period, for the
    /// families given; an error when the list can't be written.
    std::optional<std::string> start(bool ipv4, bool ipv6);
    /// Stops renewing; the rules stop matching within the window unless removed first.
    void stop();

  private:
    bool renew();

    const std::string name_;
    const int netnsFd_;
    const std::chrono::milliseconds period_;
    const std::chrono::seconds window_;
    int listFd_ = -1;
    bool ipv4_ = false, ipv6_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velmora

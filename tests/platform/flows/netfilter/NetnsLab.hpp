#pragma once
// Two network namespaces made for one test, "near" (where the filter runs) and "far" (the
// servers), joined by a veth pair: 192.0.2.1 / 2001:db8:231::1 near, 192.0.2.2 /
// 2001:db8:231::2 far. Nothing outside them is touched; they are removed on destruction.

#include <memory>
#include <string>

namespace velmora::testing {

class NetnsLab {
  public:
    /// None, with the reason in `why`, when this process may not make namespaces (not root,
    /// no iproute2 or iptables).
    static std::unique_ptr<NetnsLab> create(std::string* why);
    ~NetnsLab();

    /// Moves the calling thread into a namespace (threads it starts later follow it).
    void enterNear() const;
    void enterFar() const;
    /// Back to the namespace the thread was in when the lab was made.
    void leave() const;

    /// Runs a command line split on spaces in the near or far namespace; true on exit 0.
    bool runNear(const std::string& command, std::string* output = nullptr) const;
    bool runFar(const std::string& command, std::string* output = nullptr) const;

    std::string nearName() const { return near_; }
    std::string farName() const { return far_; }

  private:
    NetnsLab() = default;
    std::string near_, far_;
    int originalFd_ = -1, nearFd_ = -1, farFd_ = -1;
};

}  // namespace velmora::testing

#pragma once
// Uses up every descriptor the process may open, for as long as it lives: the soft limit is
// lowered to just above the descriptors in use and the rest filled, as a process that reached
// its limit would be. Everything is given back on destruction.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace velmora::testing {

class UsedUpDescriptors {
  public:
    UsedUpDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probe < 0) return;
        ::close(probe);
        // Every descriptor below the lowest free one is in use; a few above it are filled too.
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(probe) + 16;
        if (lowered.rlim_cur < saved_.rlim_cur) setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filled_.push_back(fd);
    }
    ~UsedUpDescriptors() {
        for (int fd : filled_) ::close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    UsedUpDescriptors(const UsedUpDescriptors&) = delete;
    UsedUpDescriptors& operator=(const UsedUpDescriptors&) = delete;

  private:
    rlimit saved_{};
    std::vector<int> filled_;
};

}  // namespace velmora::testing

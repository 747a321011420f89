/*
 * Watches one file by placing an inotify watch on its folder and filtering the events by file
 * name, so the watch survives the file being deleted, replaced or not yet existing. watchFile()
 * opens the descriptors and hands them to an object whose own thread sleeps in poll() and calls
 * the callback. An eventfd wakes that thread for shutdown.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/base/FileWatch.hpp"

namespace velmora {
namespace {

class InotifyFileWatch final : public FileWatch {
  public:
    InotifyFileWatch(int inotify, int wake, std::string name, std::function<void()> changed)
        : inotify_(inotify), wake_(wake), name_(std::move(name)), changed_(std::move(changed)) {
        // Started in the body, once the fields that run() reads are set.
        thread_ = std::thread([this] { run(); });
    }

    ~InotifyFileWatch() override {
        std::uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {
            // An eventfd write of 1 cannot fail here.
        }
        // The descriptors may be closed only after the join, since the thread polls both until it
        // returns.
        thread_.join();
        ::close(inotify_);
        ::close(wake_);
    }

  private:
    void run() {
        alignas(inotify_event) char buffer[4096];
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Checked before the events, so a stop wins over changes still queued.
            if (fds[1].revents) return;
            ssize_t length = ::read(inotify_, buffer, sizeof buffer);
            if (length <= 0) continue;
            bool ours = false;
            for (char* at = buffer; at < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                // A lost queue (IN_Q_OVERFLOW) may have hidden a change of ours.
                if ((event->mask & IN_Q_OVERFLOW) || (event->len && name_ == event->name))
                    ours = true;
                // Records vary in length: a fixed header, then len bytes of padded name.
                at += sizeof(inotify_event) + event->len;
            }
            // One call covers the whole batch read. It runs on the watch thread, so the callback
            // must not destroy the watch, which would join itself.
            if (ours) changed_();
        }
    }

    int inotify_;
    int wake_;
    std::string name_;
    std::function<void()> changed_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<FileWatch> watchFile(const std::string& path, std::function<void()> changed,
                                     std::string* why) {
    const auto slash = path.find_last_of('/');
    // "/etc/a" gives "/etc", "/a" gives "/" and a bare "a" gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto fail = [&](const char* what) -> std::unique_ptr<FileWatch> {
        if (why) *why = std::string(what) + " " + folder + ": " + std::strerror(errno);
        return nullptr;
    };
    int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify < 0) return fail("cannot watch");
    constexpr std::uint32_t kEvents =
        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
    if (::inotify_add_watch(inotify, folder.c_str(), kEvents | IN_ONLYDIR) < 0) {
        // Builds the message before close(), which could overwrite errno.
        auto result = fail("cannot watch");
        ::close(inotify);
        return result;
    }
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        auto result = fail("cannot watch");
        ::close(inotify);
        return result;
    }
    return std::make_unique<InotifyFileWatch>(inotify, wake, name, std::move(changed));
}

}  // namespace velmora

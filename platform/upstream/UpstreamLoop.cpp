/*
 * Hands upstream sockets out to a few epoll threads and wakes a socket's client when it has
 * events. An owner takes a loop from next(), calls add() with the descriptor and client, and later
 * passes the returned key to remove(). The loop's thread turns an event's key back into a client
 * through the map, which the mutex guards together with the key counter.
 */
#include "platform/upstream/UpstreamLoop.hpp"

#include <pthread.h>
#include <sys/epoll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace velmora {

UpstreamLoop& UpstreamLoop::next() {
    static const std::vector<UpstreamLoop*> loops = [] {
        unsigned cores = std::thread::hardware_concurrency();
        // A quarter of the cores, kept within 1 to 4: 2 cores give 0, raised to 1, and 32 give 8,
        // cut to 4.
        std::vector<UpstreamLoop*> made(std::clamp(cores / 4, 1u, 4u));
        for (auto& loop : made) loop = new UpstreamLoop();  // live as long as the process
        return made;
    }();
    static std::atomic<std::size_t> turn{0};
    return *loops[turn.fetch_add(1, std::memory_order_relaxed) % loops.size()];
}

UpstreamLoop::UpstreamLoop() : epfd_(epoll_create1(EPOLL_CLOEXEC)) {
    std::thread([this] { run(); }).detach();
}

std::uint64_t UpstreamLoop::add(int fd, std::shared_ptr<UpstreamLoopClient> client) {
    std::uint64_t key;
    {
        // Filed before epoll knows the descriptor: an event that found no client would be dropped,
        // and the edge is not reported again.
        std::lock_guard lock(mutex_);
        key = nextKey_++;
        clients_[key] = std::move(client);
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    ev.data.u64 = key;
    if (epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        std::lock_guard lock(mutex_);
        clients_.erase(key);
        return 0;
    }
    return key;
}

void UpstreamLoop::remove(std::uint64_t key, int fd) {
    epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, nullptr);
    std::lock_guard lock(mutex_);
    clients_.erase(key);
}

void UpstreamLoop::run() {
    pthread_setname_np(pthread_self(), "velmora.upstrm");
    epoll_event events[64];
    for (;;) {
        int n = epoll_wait(epfd_, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < n; ++i) {
            std::shared_ptr<UpstreamLoopClient> client;
            {
                std::lock_guard lock(mutex_);
                auto it = clients_.find(events[i].data.u64);
                if (it != clients_.end()) client = it->second;
            }
            // Called without the lock, so the client may call add() or remove() from here; the
            // copied pointer keeps it alive if it removes itself.
            if (client) client->onEvents(events[i].events);
        }
    }
}

}  // namespace velmora

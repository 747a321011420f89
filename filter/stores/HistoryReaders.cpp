#include "filter/stores/HistoryReaders.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace velmora {
namespace {

// The parts of one run, shared with the pool jobs. A job that comes after its part was
// taken does nothing, so jobs left on the pool after run() has returned never touch the
// connections or the caller's results.
struct Run {
    std::vector<HistoryReaders::Part> parts;
    std::vector<SQLiteDatabase*> connections;
    std::unique_ptr<std::atomic<bool>[]> taken;
    std::mutex mutex;
    std::condition_variable finishedSignal;
    std::size_t finished = 0;  // guarded by mutex
    bool succeeded = true;     // guarded by mutex

    void take(std::size_t i) {
        if (taken[i].exchange(true)) return;
        bool ok = false;
        try {
            ok = parts[i](*connections[i]);
        } catch (...) {
            ok = false;
        }
        std::lock_guard lock(mutex);
        succeeded = succeeded && ok;
        if (++finished == parts.size()) finishedSignal.notify_all();
    }
};

}  // namespace

HistoryReaders::HistoryReaders(std::string path, Queue& pool)
    : path_(std::move(path)), pool_(pool) {}

HistoryReaders::~HistoryReaders() = default;

bool HistoryReaders::run(std::vector<Part> parts) {
    if (parts.empty()) return true;
    while (connections_.size() < parts.size()) {
        auto connection = SQLiteDatabase::openForReading(path_);
        if (!connection) return false;
        // As on the store's own connection: pages read straight from the memory map, and
        // the grouping and sorting trees of the totals kept in memory.
        (void)connection->execute("PRAGMA mmap_size=1073741824");
        (void)connection->execute("PRAGMA temp_store=MEMORY");
        connections_.push_back(std::move(connection));
    }
    auto shared = std::make_shared<Run>();
    shared->parts = std::move(parts);
    const std::size_t count = shared->parts.size();
    shared->taken = std::make_unique<std::atomic<bool>[]>(count);
    for (std::size_t i = 0; i < count; ++i) {
        shared->taken[i] = false;
        shared->connections.push_back(connections_[i].get());
    }
    for (std::size_t i = 1; i < count; ++i) pool_.async([shared, i] { shared->take(i); });
    for (std::size_t i = 0; i < count; ++i) shared->take(i);
    std::unique_lock lock(shared->mutex);
    shared->finishedSignal.wait(lock, [&] { return shared->finished == count; });
    return shared->succeeded;
}

}  // namespace velmora

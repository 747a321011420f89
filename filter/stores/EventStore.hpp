#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "filter/stores/DataDirectory.hpp"
#include "filter/stores/HistoryTotalsCache.hpp"
#include "filter/stores/SQLite.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/DNS.hpp"
#include "model/History.hpp"
#include "platform/base/Dispatch.hpp"

namespace velmora {

// The connection and DNS history in "history.sqlite". Rows handed over are collected and
// written in one transaction every 2 seconds; every database access runs on the store's
// serial queue. When the database cannot be opened, history is off for the process.
class EventStore {
  public:
    static constexpr std::int64_t maxRows = 500000;  // rows kept per table by a prune

    EventStore(const DataDirectory& directory, Dispatcher& dispatcher);
    ~EventStore();  // stops the timer and waits for the queued work

    // These only submit work to the queue and return at once.
    void enqueue(ConnectionRecord connection);
    void enqueue(DNSEvent dnsEvent);
    void prune(std::int64_t retentionDays);
    void clear();
    // Writes what is pending, runs the query and replies once, on the store's queue.
    void query(const HistoryQuery& query, std::function<void(HistoryResult)> reply);

    // Writes the pending DNS events, then the pending connections; on the queue only.
    void flush();
    // Runs flush() on the queue and waits for it (the content filter's stop).
    void flushAndWait();

    bool historyIsOn() const { return db_ != nullptr; }

    // The totals are answered from a copy of their columns in memory; this makes them run
    // their statements over the table instead (lets tests compare both ways).
    void readTotalsFromTable(bool fromTable) { totalsFromTable_ = fromTable; }
    SerialQueue& queue() { return *queue_; }

    // A bound value of a query filter.
    using Argument = std::variant<double, std::string>;
    // The filter of the three connection kinds, one argument per placeholder.
    std::string whereClause(const HistoryQuery& query, std::vector<Argument>& arguments) const;

  private:
    // Rows handed over and not yet taken onto the queue. The hot path only appends to it
    // under a short lock and never wakes the queue; a flush takes it first, and every other
    // job takes it in at its submission, so rows handed over after a call land behind it.
    struct Batch {
        std::vector<ConnectionRecord> connections;
        std::vector<DNSEvent> dnsEvents;
    };
    template <class Add>
    void addToBatch(Add add);
    void takeBatch();  // on the queue only
    void submit(Job job);

    // Opens the database; a damaged one is set aside as "history.corrupt-<seconds>.sqlite"
    // (with its log), logged, and a new one made.
    void open();
    std::unique_ptr<SQLiteDatabase> openDatabase();
    bool setAsideHistory(const std::string& why);
    void flushDNS();
    void flushConnections();
    HistoryResult run(const HistoryQuery& query);
    // The in-memory totals, read from the table first when they are not in step with it;
    // absent when the query must run its statement (told so, or a search pattern SQLite
    // refuses) or the table cannot be read.
    const HistoryTotalsCache* totalsFor(const HistoryQuery& query);
    void pruneTotals(double cutoff, std::int64_t deletedOld, std::int64_t deletedOverCap);

    Clock& clock_;
    std::shared_ptr<const DirectoryHandle> directory_;
    std::string path_;
    std::unique_ptr<SQLiteDatabase> db_;
    std::shared_ptr<SerialQueue> queue_;
    std::vector<ConnectionRecord> pending_;
    std::vector<DNSEvent> pendingDNS_;
    std::mutex batchLock_;
    Batch openBatch_;                  // guarded by batchLock_
    std::uint64_t submittedJobs_ = 0;  // guarded by batchLock_
    std::uint64_t startedJobs_ = 0;    // guarded by batchLock_
    std::unique_ptr<Timer> timer_;
    HistoryTotalsCache totals_;                  // used on the queue only
    std::optional<std::int64_t> totalsVersion_;  // the database's data version it was read at
    std::atomic<bool> totalsFromTable_{false};
};

}  // namespace velmora

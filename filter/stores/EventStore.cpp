#include "filter/stores/EventStore.hpp"

#include <optional>

#include "filter/stores/HistoryRows.hpp"
#include "filter/stores/LikePattern.hpp"
#include "filter/stores/StoreFiles.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {
namespace {

constexpr const char* kHistoryFile = "history.sqlite";

constexpr const char* kCreateEvents =
    "CREATE TABLE IF NOT EXISTS events(\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    ts REAL NOT NULL, app_key TEXT NOT NULL, app_name TEXT NOT NULL,\n"
    "    direction TEXT, proto TEXT, remote_addr TEXT, remote_host TEXT, remote_port INTEGER,\n"
    "    scope TEXT, route TEXT, verdict TEXT, reason TEXT,\n"
    "    bytes_in INTEGER DEFAULT 0, bytes_out INTEGER DEFAULT 0, duration REAL DEFAULT 0, "
    "stage TEXT)";
// The write-ahead log may grow to this many pages (of 4 KiB by default) between two ticks of
// the store's timer before a batch checkpoints it on its own.
constexpr int kLogPagesCap = 16384;
constexpr const char* kCreateDNSEvents =
    "CREATE TABLE IF NOT EXISTS dns_events(\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT, ts REAL NOT NULL, app_name TEXT, name TEXT NOT "
    "NULL,\n"
    "    qtype TEXT, blocked INTEGER, reason TEXT, category TEXT)";
// Beyond the schema. The totals are answered from memory, so no index has to make their
// read of a whole window quick: the wide covering indexes of earlier versions go (each
// index costs every insert), and the schema's app index comes back in their place. A
// memory map as large as the file can grow spares a system call per page read; the
// journal of each insert statement stays in memory.
constexpr const char* kTuning[] = {
    "PRAGMA mmap_size=1073741824", "PRAGMA cache_size=-32768", "PRAGMA temp_store=MEMORY",
    // A log reset by a checkpoint is cut back to this size rather than kept at its largest.
    "PRAGMA journal_size_limit=67108864",
    "DROP INDEX IF EXISTS idx_events_app_totals",          // left by earlier versions
    "DROP INDEX IF EXISTS idx_events_destination_totals",  // likewise
    "DROP INDEX IF EXISTS idx_events_destinations",        // likewise
    "DROP INDEX IF EXISTS idx_events_verdict_ts",          // replaced by the blocked rows' index
};
// The filter on the verdict only ever asks for blocked rows: an index of their times alone
// serves it (and its order by time), and the allowed rows, nearly all of them, add nothing
// to it.
constexpr const char* kCreateBlockedIndex =
    "CREATE INDEX IF NOT EXISTS idx_events_blocked_ts ON events(ts) WHERE verdict = 'blocked'";
// The two inserts, written as a column list and one row of placeholders. OR FAIL: no row
// written can break a constraint (the NOT NULL columns always get a value), and without
// the default ABORT SQLite need not copy every page a statement touches into a journal
// to be able to undo that statement alone.
struct InsertText {
    const char* into;
    const char* row;
};
constexpr InsertText kInsertEvent{
    "INSERT OR FAIL INTO events(ts, app_key, app_name, direction, proto, remote_addr, remote_host, "
    "remote_port,\n"
    "                   scope, route, verdict, reason, bytes_in, bytes_out, duration, stage)\n"
    "VALUES ",
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"};
constexpr int kEventColumns = 16;
constexpr InsertText kInsertDNSEvent{
    "INSERT OR FAIL INTO dns_events(ts, app_name, name, qtype, blocked, reason, category) VALUES ",
    "(?,?,?,?,?,?,?)"};
constexpr int kDNSEventColumns = 7;

// Rows per multi-row insert: each statement has a fixed cost (its start, the id counter
// of AUTOINCREMENT read and written back, reset and clearing), shared by this many rows.
constexpr std::size_t kRowsPerInsert = 64;

std::string insertSQL(const InsertText& text, std::size_t rows) {
    std::string sql = text.into;
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) sql += ',';
        sql += text.row;
    }
    return sql;
}

void bindAll(SQLiteStatement& statement, const std::vector<EventStore::Argument>& arguments) {
    int position = 1;
    for (const auto& argument : arguments) {
        if (const auto* number = std::get_if<double>(&argument)) {
            statement.bindDouble(position++, *number);
        } else {
            statement.bindText(position++, std::string_view(std::get<std::string>(argument)));
        }
    }
}

std::string limitText(std::int64_t limit, std::int64_t maximum) {
    return std::to_string(std::clamp<std::int64_t>(limit, 1, maximum));
}

// Runs a statement and reads each row with `read`; an empty list when it does not prepare.
template <class Row, class Read>
std::vector<Row> rowsOf(SQLiteDatabase* db, const std::string& sql,
                        const std::vector<EventStore::Argument>& arguments, Read read) {
    std::vector<Row> rows;
    if (!db) return rows;
    auto statement = db->prepare(sql);
    if (!statement) return rows;
    bindAll(*statement, arguments);
    while (statement->step()) rows.push_back(read(*statement));
    return rows;
}

constexpr std::int64_t kTotalsMaximum = 2000;

// Moves the rows of a batch behind the pending ones; an empty list takes the batch's
// storage whole instead of moving row by row.
template <class Row>
void appendAll(std::vector<Row>& pending, std::vector<Row>& rows) {
    if (pending.empty()) {
        pending.swap(rows);
        return;
    }
    pending.insert(pending.end(), std::make_move_iterator(rows.begin()),
                   std::make_move_iterator(rows.end()));
}

}  // namespace

EventStore::EventStore(const DataDirectory& directory, Dispatcher& dispatcher)
    : clock_(dispatcher.clock()),
      directory_(directory.usable() ? directory.handle : nullptr),
      path_(directory.file(kHistoryFile)),
      queue_(dispatcher.serialQueue("net.velmoravpn.firewall.events")) {
    queue_->sync([this] { open(); });
    timer_ = queue_->timer(2.0, 2.0, [this] {
        flush();
        if (db_ && db_->logPages() > 0) db_->checkpoint();
    });
}

EventStore::~EventStore() {
    timer_.reset();  // cancels, and waits for a flush that is running
    queue_->sync([] {});
}

void EventStore::open() {
    if (directory_) {
        db_ = openDatabase();
        if (!db_ && setAsideHistory("it is not a database that can be read")) db_ = openDatabase();
    }
    if (!db_) {
        extensionLogger().error("history database failed to open; history is off for this session");
        return;
    }
    for (const char* sql : kTuning) (void)db_->execute(sql);
    // Checkpoints run on the store's timer, not inside the commit of a batch; a log grown
    // past kLogPagesCap between two ticks is checkpointed right after the batch that grew it.
    db_->takeCheckpointsOffCommits();
}

std::unique_ptr<SQLiteDatabase> EventStore::openDatabase() {
    // The files are made here, through the directory's handle, with mode 0600 and without
    // following a link; SQLite gives its journal files the database's mode. It then opens
    // them by path, refusing any link on the way, once the path is seen to lead to the
    // directory that was checked.
    if (!directory_->ensureFile(kHistoryFile, 0600)) return nullptr;
    for (const char* extra : {"history.sqlite-wal", "history.sqlite-shm"}) {
        if (directory_->exists(extra) && !directory_->ensureFile(extra, 0600)) return nullptr;
    }
    if (!directory_->stillAtPath()) return nullptr;
    auto db = SQLiteDatabase::open(path_);
    if (!db || !db->readable()) return nullptr;
    // A new file gets 16 KiB pages: each row then lands in a page with many others, and the
    // indexes keep fewer levels, which every insert walks (an existing file keeps its size).
    for (const char* sql : {"PRAGMA page_size=16384", "PRAGMA journal_mode=WAL",
                            "PRAGMA synchronous=NORMAL", kCreateEvents,
                            "CREATE INDEX IF NOT EXISTS idx_events_ts ON events(ts)",
                            "CREATE INDEX IF NOT EXISTS idx_events_app_ts ON events(app_key, ts)",
                            kCreateBlockedIndex, kCreateDNSEvents,
                            "CREATE INDEX IF NOT EXISTS idx_dns_ts ON dns_events(ts)"}) {
        if (!db->execute(sql)) return nullptr;
    }
    return db;
}

bool EventStore::setAsideHistory(const std::string& why) {
    if (!directory_->exists(kHistoryFile) || !directory_->stillAtPath()) return false;
    const double now = clock_.now();
    if (!setAsideDamaged(*directory_, kHistoryFile, "history", ".sqlite", now, why)) return false;
    // Its write-ahead log goes with it; the shared-memory index is rebuilt from the log.
    (void)directory_->move("history.sqlite-wal", setAsideName("history", ".sqlite-wal", now));
    (void)directory_->remove("history.sqlite-shm");
    return true;
}

template <class Add>
void EventStore::addToBatch(Add add) {
    if (!db_) return;  // with history off, rows are dropped on arrival
    std::lock_guard guard(batchLock_);
    add(openBatch_);
}

void EventStore::takeBatch() {
    Batch taken;
    {
        std::lock_guard guard(batchLock_);
        // A job still waiting took the rows handed over before it; the open batch holds only
        // rows handed over after it, which must stay behind it.
        if (startedJobs_ != submittedJobs_) return;
        std::swap(taken, openBatch_);
    }
    appendAll(pending_, taken.connections);
    appendAll(pendingDNS_, taken.dnsEvents);
}

void EventStore::submit(Job job) {
    // The rows handed over before the call go in ahead of its job, taken under the lock, so
    // that rows handed over after it stay behind it.
    std::lock_guard guard(batchLock_);
    auto taken = std::make_shared<Batch>(std::move(openBatch_));
    openBatch_ = Batch{};
    const std::uint64_t number = ++submittedJobs_;
    queue_->async([this, number, taken = std::move(taken), job = std::move(job)] {
        {
            std::lock_guard starting(batchLock_);
            startedJobs_ = number;
        }
        appendAll(pending_, taken->connections);
        appendAll(pendingDNS_, taken->dnsEvents);
        job();
    });
}

void EventStore::enqueue(ConnectionRecord connection) {
    addToBatch([&](Batch& batch) { batch.connections.push_back(std::move(connection)); });
}

void EventStore::enqueue(DNSEvent dnsEvent) {
    addToBatch([&](Batch& batch) { batch.dnsEvents.push_back(std::move(dnsEvent)); });
}

namespace {
// Writes the rows in one transaction, in list order: runs of kRowsPerInsert rows through
// one multi-row insert, the rest one row at a time. An insert that does not prepare loses
// the rows it was to write; a failed step loses its rows. written(first, count, lastID) is
// told of each step that stored rows, with the id of the last of them (a statement's rows
// take consecutive ids). True when the transaction committed.
template <class Row, class Bind, class Written>
bool writeBatch(SQLiteDatabase& db, const std::vector<Row>& rows, const InsertText& text,
                int columns, Bind bind, Written written) {
    (void)db.execute("BEGIN");
    auto single = db.prepare(insertSQL(text, 1));
    std::optional<SQLiteStatement> multi;
    if (single && rows.size() >= kRowsPerInsert)
        multi = db.prepare(insertSQL(text, kRowsPerInsert));
    auto run = [&](SQLiteStatement& statement, std::size_t first, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            bind(statement, rows[first + i], static_cast<int>(i) * columns + 1);
        }
        (void)statement.step();
        if (statement.isDone()) written(first, count, db.lastInsertId());
        statement.reset();
        statement.clearBindings();
    };
    std::size_t next = 0;
    if (multi) {
        for (; rows.size() - next >= kRowsPerInsert; next += kRowsPerInsert) {
            run(*multi, next, kRowsPerInsert);
        }
    }
    if (single) {
        for (; next < rows.size(); ++next) run(*single, next, 1);
    }
    multi.reset();
    single.reset();
    return db.execute("COMMIT");
}
}  // namespace

void EventStore::flushDNS() {
    if (pendingDNS_.empty() || !db_) return;
    std::vector<DNSEvent> taken;
    taken.swap(pendingDNS_);
    (void)writeBatch(*db_, taken, kInsertDNSEvent, kDNSEventColumns, bindDNSEventRow,
                     [](std::size_t, std::size_t, std::int64_t) {});
}

void EventStore::flushConnections() {
    if (pending_.empty() || !db_) return;
    std::vector<ConnectionRecord> taken;
    taken.swap(pending_);
    // The ids of the stored rows, for the totals in memory once the batch is committed.
    std::vector<std::pair<std::size_t, std::int64_t>> stored;
    const bool follow = totals_.current();
    if (follow) stored.reserve(taken.size());
    const bool committed =
        writeBatch(*db_, taken, kInsertEvent, kEventColumns, bindEventRow,
                   [&](std::size_t first, std::size_t count, std::int64_t lastID) {
                       if (!follow) return;
                       const auto firstID = lastID - static_cast<std::int64_t>(count) + 1;
                       for (std::size_t i = 0; i < count; ++i) {
                           stored.emplace_back(first + i, firstID + static_cast<std::int64_t>(i));
                       }
                   });
    if (!committed) {
        totals_.invalidate();  // what the table now holds is not known here
    } else if (follow) {
        for (auto [index, id] : stored) totals_.add(totalsRowOf(taken[index], id));
    }
}

void EventStore::flush() {
    takeBatch();
    flushDNS();
    flushConnections();
    if (db_ && db_->logPages() > kLogPagesCap) db_->checkpoint();
}

void EventStore::flushAndWait() {
    queue_->sync([this] { flush(); });
}

void EventStore::prune(std::int64_t retentionDays) {
    submit([this, retentionDays] {
        if (!db_) return;
        double cutoff =
            clock_.now() - static_cast<double>(std::max<std::int64_t>(retentionDays, 1)) * 86400;
        // Old rows first, then all but the newest `maxRows` ids, for each table. A delete that
        // fails counts -1, which no count of the rows in memory matches.
        std::int64_t deleted[2][2] = {{-1, -1}, {-1, -1}};
        int t = 0;
        for (std::string table : {"events", "dns_events"}) {
            if (auto statement = db_->prepare("DELETE FROM " + table + " WHERE ts < ?")) {
                statement->bindDouble(1, cutoff);
                (void)statement->step();
                if (statement->isDone()) deleted[t][0] = db_->changes();
            }
            if (db_->execute("DELETE FROM " + table + " WHERE id <= (SELECT MAX(id) FROM " + table +
                             ") - " + std::to_string(maxRows)))
                deleted[t][1] = db_->changes();
            ++t;
        }
        pruneTotals(cutoff, deleted[0][0], deleted[0][1]);
    });
}

void EventStore::clear() {
    submit([this] {
        pending_.clear();
        pendingDNS_.clear();
        if (!db_) return;
        if (db_->execute("DELETE FROM events")) {
            totals_.clear();
        } else {
            totals_.invalidate();
        }
        (void)db_->execute("DELETE FROM dns_events");
        (void)db_->execute("VACUUM");
    });
}

void EventStore::pruneTotals(double cutoff, std::int64_t deletedOld, std::int64_t deletedOverCap) {
    if (!totals_.current()) return;
    // The copy drops what the two deletes dropped; when the counts differ, or texts of rows
    // long gone pile up, it is read anew at the next totals query.
    const bool inStep = totals_.removeOlderThan(cutoff) == deletedOld &&
                        totals_.removeAllButNewest(maxRows) == deletedOverCap;
    if (!inStep || totals_.holdsManyStaleTexts()) totals_.invalidate();
}

void EventStore::query(const HistoryQuery& query, std::function<void(HistoryResult)> reply) {
    submit([this, query, reply = std::move(reply)] {
        flush();
        HistoryResult result = run(query);
        if (reply) reply(std::move(result));
    });
}

std::string EventStore::whereClause(const HistoryQuery& query,
                                    std::vector<Argument>& arguments) const {
    std::string filter = "ts >= ?";
    arguments.emplace_back(clock_.now() - seconds(query.window));
    if (query.appKey) {
        filter += " AND app_key = ?";
        arguments.emplace_back(*query.appKey);
    }
    if (query.onlyBlocked) filter += " AND verdict = 'blocked'";
    if (query.onlyKillSwitch) filter += " AND stage IN ('killSwitch', 'lockdown')";
    if (query.direction) {
        filter += " AND direction = ?";
        arguments.emplace_back(std::string(toString(*query.direction)));
    }
    if (query.search) {
        std::string search = trimmedSearch(*query.search);
        if (!search.empty()) {
            filter += " AND (remote_host LIKE ? OR remote_addr LIKE ? OR app_name LIKE ?)";
            for (int i = 0; i < 3; ++i) arguments.emplace_back("%" + search + "%");
        }
    }
    return filter;
}

const HistoryTotalsCache* EventStore::totalsFor(const HistoryQuery& query) {
    // A pattern SQLite refuses fails the statement: that query reads the table.
    if (!db_ || totalsFromTable_ ||
        (query.search && trimmedSearch(*query.search).size() + 2 > kLongestLikePattern))
        return nullptr;
    // Another connection's commit (none of the store's own) moves the data version: the
    // rows in memory may then miss what it wrote.
    const auto version = db_->dataVersion();
    if (!version) return nullptr;
    if (!totals_.current() || version != totalsVersion_) {
        totalsVersion_ = version;
        if (!totals_.load(*db_)) return nullptr;
    }
    return &totals_;
}

namespace {
TotalsFilter totalsFilterOf(const HistoryQuery& query, double cutoff) {
    TotalsFilter filter;
    filter.cutoff = cutoff;
    filter.appKey = query.appKey;
    filter.onlyBlocked = query.onlyBlocked;
    filter.onlyKillSwitch = query.onlyKillSwitch;
    if (query.direction) filter.direction = std::string(toString(*query.direction));
    if (query.search) {
        std::string search = trimmedSearch(*query.search);
        if (!search.empty()) filter.pattern = "%" + search + "%";
    }
    return filter;
}
}  // namespace

HistoryResult EventStore::run(const HistoryQuery& query) {
    HistoryResult result;
    std::vector<Argument> arguments;
    SQLiteDatabase* db = db_.get();
    switch (query.kind) {
        case HistoryQueryKind::events: {
            std::string filter = whereClause(query, arguments);
            result.events =
                rowsOf<HistoryEvent>(db,
                                     std::string(kSelectEvents) + filter +
                                         " ORDER BY ts DESC LIMIT " + limitText(query.limit, 5000),
                                     arguments, readHistoryEvent);
            break;
        }
        case HistoryQueryKind::appTotals:
        case HistoryQueryKind::destinations: {
            const bool apps = query.kind == HistoryQueryKind::appTotals;
            const std::int64_t limit = std::clamp<std::int64_t>(query.limit, 1, kTotalsMaximum);
            if (const HistoryTotalsCache* totals = totalsFor(query)) {
                const auto filter = totalsFilterOf(query, clock_.now() - seconds(query.window));
                if (apps) {
                    result.appTotals = totals->appTotals(filter, limit);
                } else {
                    result.destinations = totals->destinationTotals(filter, limit);
                }
                break;
            }
            const std::string filter = whereClause(query, arguments);
            const std::string tail = " ORDER BY COUNT(*) DESC LIMIT " + std::to_string(limit);
            if (apps) {
                result.appTotals =
                    rowsOf<AppTotal>(db, kSelectAppTotals + filter + " GROUP BY app_key" + tail,
                                     arguments, readAppTotal);
            } else {
                result.destinations = rowsOf<DestinationTotal>(
                    db, kSelectDestinations + filter + " GROUP BY d, direction" + tail, arguments,
                    readDestinationTotal);
            }
            break;
        }
        case HistoryQueryKind::dns: {
            std::string filter = "ts >= ?";
            arguments.emplace_back(clock_.now() - seconds(query.window));
            if (query.search) {
                std::string search = trimmedSearch(*query.search);
                if (!search.empty()) {
                    filter += " AND (name LIKE ? OR app_name LIKE ?)";
                    for (int i = 0; i < 2; ++i) arguments.emplace_back("%" + search + "%");
                }
            }
            result.dnsEvents =
                rowsOf<DNSEvent>(db,
                                 std::string(kSelectDNSEvents) + filter +
                                     " ORDER BY ts DESC LIMIT " + limitText(query.limit, 5000),
                                 arguments, readDNSEvent);
            break;
        }
    }
    return result;
}

}  // namespace velmora

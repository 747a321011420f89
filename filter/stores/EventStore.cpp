#include "filter/stores/EventStore.hpp"

#include "filter/stores/HistoryKeyRanges.hpp"
#include "filter/stores/HistoryRows.hpp"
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
// Beyond the schema. The totals queries read every row of their window, so two covering
// indexes let them scan narrow index entries in group order instead of the wide rows: the
// destinations one holds remote_host as a column as well, since SQLite counts an index as
// covering only when it holds every column the query names, also those inside the grouped
// expression. The app one begins with (app_key, ts) and so serves the app filter of every
// query: the schema's own index on those two columns is dropped, as each index costs every
// insert. A memory map as large as the file can grow spares a system call per page read;
// the journal of each insert statement stays in memory.
constexpr const char* kTuning[] = {
    "PRAGMA mmap_size=1073741824",
    "PRAGMA cache_size=-32768",
    "PRAGMA temp_store=MEMORY",
    // A log reset by a checkpoint is cut back to this size rather than kept at its largest.
    "PRAGMA journal_size_limit=67108864",
    "CREATE INDEX IF NOT EXISTS idx_events_app_totals ON events(app_key, ts, remote_host, "
    "remote_addr, bytes_in, bytes_out, verdict, app_name)",
    "DROP INDEX IF EXISTS idx_events_app_ts",        // left by earlier versions
    "DROP INDEX IF EXISTS idx_events_destinations",  // not covering; replaced below
    "CREATE INDEX IF NOT EXISTS idx_events_destination_totals ON events(COALESCE(remote_host, "
    "remote_addr, 'Unknown'), direction, ts, remote_addr, verdict, bytes_in, bytes_out, scope, "
    "remote_host)",
};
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

// The leading keys of the two covering indexes, as the indexes write them, and the parts a
// large totals query is cut into.
constexpr const char* kAppKey = "app_key";
constexpr const char* kDestinationKey = "COALESCE(remote_host, remote_addr, 'Unknown')";
constexpr std::size_t kTotalsParts = 6;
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
      queue_(dispatcher.serialQueue("net.velmoravpn.firewall.events")),
      readers_(path_, dispatcher.global()) {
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
    for (const char* sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", kCreateEvents,
          "CREATE INDEX IF NOT EXISTS idx_events_ts ON events(ts)",
          "CREATE INDEX IF NOT EXISTS idx_events_verdict_ts ON events(verdict, ts)",
          kCreateDNSEvents, "CREATE INDEX IF NOT EXISTS idx_dns_ts ON dns_events(ts)"}) {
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
// Takes the pending rows and writes them in one transaction, in list order: runs of
// kRowsPerInsert rows through one multi-row insert, the rest one row at a time. An insert
// that does not prepare loses the rows it was to write; a failed step loses its rows.
template <class Row, class Bind>
void writeBatch(SQLiteDatabase* db, std::vector<Row>& pending, const InsertText& text, int columns,
                Bind bind) {
    if (pending.empty() || !db) return;
    std::vector<Row> taken;
    taken.swap(pending);
    (void)db->execute("BEGIN");
    auto single = db->prepare(insertSQL(text, 1));
    std::optional<SQLiteStatement> multi;
    if (single && taken.size() >= kRowsPerInsert)
        multi = db->prepare(insertSQL(text, kRowsPerInsert));
    std::size_t next = 0;
    if (multi) {
        for (; taken.size() - next >= kRowsPerInsert; next += kRowsPerInsert) {
            for (std::size_t i = 0; i < kRowsPerInsert; ++i) {
                bind(*multi, taken[next + i], static_cast<int>(i) * columns + 1);
            }
            (void)multi->step();
            multi->reset();
            multi->clearBindings();
        }
    }
    if (single) {
        for (; next < taken.size(); ++next) {
            bind(*single, taken[next], 1);
            (void)single->step();
            single->reset();
            single->clearBindings();
        }
    }
    multi.reset();
    single.reset();
    (void)db->execute("COMMIT");
}
}  // namespace

void EventStore::flushDNS() {
    writeBatch(db_.get(), pendingDNS_, kInsertDNSEvent, kDNSEventColumns, bindDNSEventRow);
}

void EventStore::flush() {
    takeBatch();
    flushDNS();
    writeBatch(db_.get(), pending_, kInsertEvent, kEventColumns, bindEventRow);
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
        // Old rows first, then all but the newest `maxRows` ids, for each table.
        for (std::string table : {"events", "dns_events"}) {
            if (auto statement = db_->prepare("DELETE FROM " + table + " WHERE ts < ?")) {
                statement->bindDouble(1, cutoff);
                (void)statement->step();
            }
            (void)db_->execute("DELETE FROM " + table + " WHERE id <= (SELECT MAX(id) FROM " +
                               table + ") - " + std::to_string(maxRows));
        }
    });
}

void EventStore::clear() {
    submit([this] {
        pending_.clear();
        pendingDNS_.clear();
        if (!db_) return;
        (void)db_->execute("DELETE FROM events");
        (void)db_->execute("DELETE FROM dns_events");
        (void)db_->execute("VACUUM");
    });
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

// Both totals statements group by the leading key of their covering index. Over a large
// window the key is cut into ranges and the same statement, with one range added to its
// filter, runs for each range on the readers side by side. No group spans two ranges, so
// the parts' rows, joined in range order and ordered by count as SQLite orders them (equal
// counts in key order), are the single statement's rows. The app filter and the blocked
// filter are served by indexes of their own, on which a key range would not seek: those
// queries, small windows and a part that fails run as the one statement.
template <class Row, class Read>
std::vector<Row> EventStore::totals(const HistoryQuery& query, const char* select,
                                    const std::string& key, const char* groupBy, Read read) {
    std::vector<Argument> arguments;
    const std::string filter = whereClause(query, arguments);
    const std::int64_t limit = std::clamp<std::int64_t>(query.limit, 1, kTotalsMaximum);
    const std::string tail =
        std::string(groupBy) + " ORDER BY COUNT(*) DESC LIMIT " + std::to_string(limit);
    SQLiteDatabase* db = db_.get();
    if (db && !query.appKey && !query.onlyBlocked) {
        const double cutoff = std::get<double>(arguments.front());
        const auto cuts = keyRangeCuts(*db, {key, cutoff, kTotalsParts, splitFrom_.load()});
        std::vector<std::vector<Row>> parts(cuts.size() + 1);
        std::vector<HistoryReaders::Part> jobs;
        for (std::size_t i = 0; !cuts.empty() && i <= cuts.size(); ++i) {
            jobs.push_back([&, i](SQLiteDatabase& reader) {
                std::string range;
                auto bound = arguments;
                if (i > 0) {
                    range += " AND " + key + " >= ?";
                    bound.emplace_back(cuts[i - 1]);
                }
                if (i < cuts.size()) {
                    range += " AND " + key + " < ?";
                    bound.emplace_back(cuts[i]);
                }
                auto statement = reader.prepare(select + filter + range + tail);
                if (!statement) return false;
                bindAll(*statement, bound);
                while (statement->step()) parts[i].push_back(read(*statement));
                return statement->isDone();
            });
        }
        if (!jobs.empty() && readers_.run(std::move(jobs))) {
            std::vector<Row> rows;
            for (auto& part : parts) {
                rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                            std::make_move_iterator(part.end()));
            }
            std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                return a.connections > b.connections;
            });
            if (rows.size() > static_cast<std::size_t>(limit)) rows.resize(limit);
            return rows;
        }
    }
    return rowsOf<Row>(db, select + filter + tail, arguments, read);
}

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
            result.appTotals = totals<AppTotal>(query, kSelectAppTotals, kAppKey,
                                                " GROUP BY app_key", readAppTotal);
            break;
        case HistoryQueryKind::destinations:
            result.destinations =
                totals<DestinationTotal>(query, kSelectDestinations, kDestinationKey,
                                         " GROUP BY d, direction", readDestinationTotal);
            break;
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

/*
 * Condenses connection events into sums per hour and app, sums per hour and destination, and the
 * latest time each app reached each destination. New rows gather in a RollupBatch, whose write
 * upserts them onto what the tables already hold, so the same events must not be written twice
 * without clearing first. Reads merge the whole hours of a window and take the partial hour at its
 * start from "events" itself. prepareRollups has to succeed before the other calls, as it creates
 * the tables and fills them from the events.
 */
#include "filter/engine/HistoryRollups.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "filter/engine/HistoryRows.hpp"

namespace velmora {
namespace {

constexpr double kHour = 3600;

// Hour first: the rows of a batch land at the end of the tree, on a few pages, instead of
// one page per destination all over it.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS history_app_hours(hour INTEGER NOT NULL, app_key TEXT NOT NULL, "
    "app_name TEXT NOT NULL, connections INTEGER NOT NULL, blocked INTEGER NOT NULL, "
    "bytes_in_high INTEGER NOT NULL, bytes_in_low INTEGER NOT NULL, "
    "bytes_out_high INTEGER NOT NULL, bytes_out_low INTEGER NOT NULL, first_seen REAL NOT NULL, "
    "last_seen REAL NOT NULL, PRIMARY KEY(hour, app_key)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS history_destination_hours(hour INTEGER NOT NULL, "
    "destination TEXT NOT NULL, direction TEXT NOT NULL, address TEXT, "
    "connections INTEGER NOT NULL, blocked INTEGER NOT NULL, "
    "bytes_in_high INTEGER NOT NULL, bytes_in_low INTEGER NOT NULL, "
    "bytes_out_high INTEGER NOT NULL, bytes_out_low INTEGER NOT NULL, last_seen REAL NOT NULL, "
    "scope TEXT, "
    "PRIMARY KEY(hour, destination, direction)) WITHOUT ROWID",
    // An app's destinations in a window are those whose latest row lies in it.
    "CREATE TABLE IF NOT EXISTS history_app_destinations(app_key TEXT NOT NULL, "
    "destination TEXT NOT NULL, last_seen REAL NOT NULL, PRIMARY KEY(app_key, destination)) "
    "WITHOUT ROWID",
};
// The order matters: trimRollups deletes by hour from the first two, while the third has no hour
// column and is trimmed by last_seen.
constexpr const char* kTables[] = {"history_app_hours", "history_destination_hours",
                                   "history_app_destinations"};

// Scalar MAX() of SQLite is NULL when either side is; these keep the other side.
// The two halves of a byte sum added with the carry of the low half (the right-hand
// sides of an UPDATE all read the row as it was).
#define VELMORA_ADD_BYTES(column)                                                             \
    column "_high = " column "_high + excluded." column "_high + ((" column "_low + excluded." \
    column "_low) >> 62), " column "_low = (" column "_low + excluded." column                \
    "_low) & 4611686018427387903"
// An upsert as its column list, the number of its values and what a conflict does; written
// for many rows at once, since each statement has a fixed cost shared by its rows.
struct UpsertText {
    const char* into;
    // Has to equal the number of columns listed in `into`: it sets both the placeholders per row
    // and the distance between the bound positions of two rows.
    int columns;
    const char* onConflict;
};
// write binds the values in this column order. A low half is below 2^62, so two of them add up
// without overflowing 64 bits: 2^62 - 1 plus 1 gives 2^62, which carries 1 into the high half and
// leaves 0 in the low one.
constexpr UpsertText kUpsertApp{
    "INSERT INTO history_app_hours(hour, app_key, app_name, connections, blocked, "
    "bytes_in_high, bytes_in_low, bytes_out_high, bytes_out_low, first_seen, last_seen) VALUES ",
    11,
    " ON CONFLICT(hour, app_key) DO UPDATE SET app_name = MAX(app_name, excluded.app_name), "
    "connections = connections + excluded.connections, blocked = blocked + excluded.blocked, "
    VELMORA_ADD_BYTES("bytes_in") ", " VELMORA_ADD_BYTES("bytes_out") ", first_seen = "
    "MIN(first_seen, excluded.first_seen), last_seen = MAX(last_seen, excluded.last_seen)"};
// Address and scope may be NULL on either side. With NULL stored and "a" arriving, MAX gives NULL,
// the stored value is NULL too, and the last argument of COALESCE supplies "a".
constexpr UpsertText kUpsertDestination{
    "INSERT INTO history_destination_hours(hour, destination, direction, address, connections, "
    "blocked, bytes_in_high, bytes_in_low, bytes_out_high, bytes_out_low, last_seen, scope) "
    "VALUES ",
    12,
    " ON CONFLICT(hour, destination, direction) DO UPDATE SET address = COALESCE(MAX(address, "
    "excluded.address), address, excluded.address), connections = connections + "
    "excluded.connections, blocked = blocked + excluded.blocked, " VELMORA_ADD_BYTES("bytes_in")
    ", " VELMORA_ADD_BYTES("bytes_out") ", last_seen = MAX(last_seen, excluded.last_seen), "
    "scope = COALESCE(MAX(scope, excluded.scope), scope, excluded.scope)"};
#undef VELMORA_ADD_BYTES
// One row per pair whatever the hour, with a time that only moves forward, so a destination met in
// many hours still counts once.
constexpr UpsertText kUpsertPair{
    "INSERT INTO history_app_destinations(app_key, destination, last_seen) VALUES ", 3,
    " ON CONFLICT(app_key, destination) DO UPDATE SET last_seen = MAX(last_seen, "
    "excluded.last_seen)"};
// With the widest upsert, 12 columns, this binds 384 values in one statement, which stays below
// SQLite's customary limit of 999.
constexpr std::size_t kRowsPerUpsert = 32;

// For two rows of three columns the middle part becomes "(?,?,?),(?,?,?)".
std::string upsertSQL(const UpsertText& text, std::size_t rows) {
    std::string sql = text.into;
    for (std::size_t i = 0; i < rows; ++i) {
        sql += i > 0 ? ",(" : "(";
        for (int c = 0; c < text.columns; ++c) sql += c > 0 ? ",?" : "?";
        sql += ')';
    }
    return sql + text.onConflict;
}

// Writes every entry, kRowsPerUpsert at a time and the rest one by one; `bind` binds one
// entry's values from a position on.
template <class Entries, class Bind>
void upsertAll(SQLiteDatabase& db, const UpsertText& text, const Entries& entries, Bind bind) {
    if (entries.empty()) return;
    std::optional<SQLiteStatement> many, one;
    // Prepared only when at least one full group exists. If it cannot be prepared, the loop below
    // sends each row through the single-row statement.
    if (entries.size() >= kRowsPerUpsert) many = db.prepare(upsertSQL(text, kRowsPerUpsert));
    one = db.prepare(upsertSQL(text, 1));
    // In key order: each statement then finds its rows' pages next to the previous one's.
    std::vector<const typename Entries::value_type*> ordered;
    // Pointers are sorted instead of the entries, which stay where they are in the map; `entries`
    // must not change until the loop ends.
    ordered.reserve(entries.size());
    for (const auto& entry : entries) ordered.push_back(&entry);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto* a, const auto* b) { return a->second.key() < b->second.key(); });
    auto entry = ordered.begin();
    for (std::size_t left = entries.size(); left > 0;) {
        // 70 entries make two statements of 32 rows and then six of one row.
        const bool full = many && left >= kRowsPerUpsert;
        SQLiteStatement* statement = full ? &*many : one ? &*one : nullptr;
        if (!statement) return;
        const std::size_t rows = full ? kRowsPerUpsert : 1;
        for (std::size_t i = 0; i < rows; ++i, ++entry) {
            // SQLite numbers parameters from 1, so with three columns the second row of a group
            // starts at position 4.
            bind(*statement, (*entry)->second, static_cast<int>(i) * text.columns + 1);
        }
        (void)statement->step();
        // A stepped statement has to be reset before it takes the values of the next group.
        statement->reset();
        left -= rows;
    }
}

// The columns of "events" a RollupSource is read from, in its order.
constexpr const char* kSelectSources =
    "SELECT ts, app_key, app_name, direction, remote_addr, remote_host, scope, verdict, "
    "bytes_in, bytes_out FROM events";
// Rows streamed through a batch before it is written, to bound its memory.
constexpr std::size_t kRebuildChunk = 50000;

// An absent value never replaces a present one, the same outcome as the COALESCE(MAX(...)) of the
// destination upsert, so sums made in memory and in the tables agree.
void keepLarger(std::optional<std::string>& into, std::optional<std::string_view> value) {
    if (value && (!into || *value > *into)) into = std::string(*value);
}

// The view points into `text` and is good only while that string lives unchanged.
std::optional<std::string_view> viewOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// The entry of a key given as views (a text, or a tuple of values and texts), made when new.
template <class Map, class Lookup>
typename Map::mapped_type& slot(Map& map, const Lookup& key) {
    using Key = typename Map::key_type;
    // Looking up by view means that a key already present costs no string; the owned key is built
    // only on a miss.
    auto found = map.find(key);
    if (found == map.end()) {
        Key owned = [&] {
            if constexpr (std::is_same_v<Key, std::string>) {
                return Key(key);
            } else {
                // Builds the owning tuple from its parts directly, because a std::string is made
                // from a string_view only by explicit construction.
                return std::apply([](const auto&... parts) { return Key(parts...); }, key);
            }
        }();
        found = map.emplace(std::move(owned), typename Map::mapped_type{}).first;
    }
    return found->second;
}

// Calls add(source) for every row of `rows`, a statement over kSelectSources; true when it
// ran to the end.
template <class Add>
bool forEachSource(SQLiteStatement& rows, Add add) {
    while (rows.step()) {
        // These locals own the texts that the source below refers to, so what `add` receives is
        // good only during that call and anything kept from it must be copied.
        auto appKey = rows.columnText(1).value_or(std::string());
        auto appName = rows.columnText(2).value_or(std::string());
        auto direction = rows.columnText(3).value_or(std::string());
        auto address = rows.columnText(4), host = rows.columnText(5), scope = rows.columnText(6);
        RollupSource source;
        source.ts = rows.columnDouble(0);
        source.appKey = appKey;
        source.appName = appName;
        source.direction = direction;
        source.remoteAddress = viewOf(address);
        source.remoteHost = viewOf(host);
        source.scope = viewOf(scope);
        // A NULL verdict compares unequal to the text and counts as not blocked.
        source.blocked = rows.columnText(7) == "blocked";
        source.bytesIn = rows.columnInt64(8);
        source.bytesOut = rows.columnInt64(9);
        add(source);
    }
    // step() returning false ends the loop both at the last row and on an error; this tells the
    // two apart.
    return rows.isDone();
}

// Streams the rows `where` selects through a batch written every kRebuildChunk rows.
bool addRowsOf(SQLiteDatabase& db, const std::string& where, double bound) {
    // `where` is either empty or a clause whose first parameter is `bound`; without a clause there
    // is nothing to bind.
    auto rows = db.prepare(std::string(kSelectSources) + where);
    if (!rows) return false;
    if (!where.empty()) rows->bindDouble(1, bound);
    RollupBatch batch;
    std::size_t collected = 0;
    const bool done = forEachSource(*rows, [&](const RollupSource& source) {
        batch.add(source);
        // 120000 rows are written after 50000, after 100000 and once more at the end. An hour that
        // straddles two writes still comes out whole, since the upsert adds to the row already
        // there.
        if (++collected % kRebuildChunk == 0) batch.write(db);
    });
    // Also reached when the reading stopped early, so a false result can come with part of the
    // rows written; undoing that is up to a surrounding transaction.
    batch.write(db);
    return done;
}

// Answers false as well when the query cannot be prepared.
bool tableExists(SQLiteDatabase& db, const char* name) {
    auto found = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!found) return false;
    found->bindText(1, std::string_view(name));
    return found->step();
}

// Runs `work` in a transaction of its own: committed when it succeeds, rolled back otherwise.
template <class Work>
bool inTransaction(SQLiteDatabase& db, Work work) {
    // SQLite refuses a BEGIN inside an open transaction, so in that case `work` does not run and
    // the result is false.
    if (!db.execute("BEGIN")) return false;
    if (!work()) {
        (void)db.execute("ROLLBACK");
        return false;
    }
    return db.execute("COMMIT");
}

// Takes two positions, `first` for the high half and the next one for the low half; bytesAt reads
// them back in the same order.
void bindBytes(SQLiteStatement& statement, int first, const ByteSum& sum) {
    statement.bindInt64(first, sum.high());
    statement.bindInt64(first + 1, sum.low());
}

ByteSum bytesAt(const SQLiteStatement& row, int first) {
    return ByteSum::of(row.columnInt64(first), row.columnInt64(first + 1));
}

template <class Row>
void orderByCount(std::vector<Row>& rows, std::size_t limit) {
    // Rows with equal counts keep the order in which the map gave them. A limit of 0 leaves no
    // rows.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.connections > b.connections; });
    if (rows.size() > limit) rows.resize(limit);
}

}  // namespace

// The host and address are passed on as views into `r`, so the record has to outlive the source
// made from it.
RollupSource rollupSourceOf(const ConnectionRecord& r) {
    RollupSource s;
    s.ts = r.startedAt.secondsSince1970;
    s.appKey = r.appKey;
    s.appName = r.appName;
    s.direction = toString(r.direction);
    s.remoteAddress = viewOf(r.remoteAddress);
    s.remoteHost = viewOf(r.remoteHost);
    s.scope = toString(r.scope);
    s.blocked = r.verdict == Verdict::blocked;
    s.bytesIn = cappedBytes(r.bytesIn);
    s.bytesOut = cappedBytes(r.bytesOut);
    return s;
}

// A sum of -1 splits into high -1 and low 2^62 - 1, and of() joins them again as -2^62 + 2^62 - 1
// = -1.
std::int64_t ByteSum::high() const {
    return static_cast<std::int64_t>(exact >> 62);  // the floor, also below zero
}

// Lies between 0 and 2^62 - 1 whatever the sign of the sum, which the carry in the upserts relies
// on.
std::int64_t ByteSum::low() const {
    return static_cast<std::int64_t>(exact & ((__int128{1} << 62) - 1));
}

ByteSum ByteSum::of(std::int64_t high, std::int64_t low) {
    ByteSum sum;
    // Multiplied rather than shifted, as `high` may be negative.
    sum.exact = static_cast<__int128>(high) * (__int128{1} << 62) + low;
    return sum;
}

// Rounds down below zero too: 7199.5 is in hour 1 and -1 is in hour -1.
std::int64_t hourOf(double ts) {
    // Times no clock gives (infinite, or past any hour a 64-bit count holds) go to the
    // farthest hours, in their direction, instead of an undefined conversion.
    constexpr double kFarthest = 4.0e18;
    const double hours = std::floor(ts / kHour);
    // Written as a negation so that NaN, for which every comparison is false, also ends here and
    // never reaches the conversion.
    if (!(hours < kFarthest)) return static_cast<std::int64_t>(kFarthest);
    if (!(hours > -kFarthest)) return -static_cast<std::int64_t>(kFarthest);
    auto hour = static_cast<std::int64_t>(hours);
    // ts / 3600 may round up across a whole hour; the products below are exact.
    if (static_cast<double>(hour) * kHour > ts) --hour;
    // The opposite correction, for a quotient that came out just below a whole hour.
    if (static_cast<double>(hour + 1) * kHour <= ts) ++hour;
    return hour;
}

// 7200 gives hour 2, as that hour lies wholly in the window. 7201 gives hour 3, and the times from
// 7201 up to 10800 are left to readEdgeRows.
std::int64_t firstWholeHourFrom(double ts) {
    std::int64_t hour = hourOf(ts);
    return static_cast<double>(hour) * kHour == ts ? hour : hour + 1;
}

// A count of zero marks sums that hold nothing yet: the first row then sets the name and both
// times outright, so the initial values of the fields never take part in a comparison.
void AppSums::add(const RollupSource& row) {
    if (connections == 0 || row.appName > maxName) maxName = std::string(row.appName);
    firstSeen = connections == 0 ? row.ts : std::min(firstSeen, row.ts);
    lastSeen = connections == 0 ? row.ts : std::max(lastSeen, row.ts);
    ++connections;
    blocked += row.blocked ? 1 : 0;
    bytesIn.add(row.bytesIn);
    bytesOut.add(row.bytesOut);
}

void AppSums::merge(const AppSums& other) {
    // Empty sums have no meaningful times, and merging them would pull firstSeen or lastSeen
    // towards their initial values.
    if (other.connections == 0) return;
    if (connections == 0) {
        *this = other;
        return;
    }
    if (other.maxName > maxName) maxName = other.maxName;
    connections += other.connections;
    blocked += other.blocked;
    bytesIn.add(other.bytesIn);
    bytesOut.add(other.bytesOut);
    firstSeen = std::min(firstSeen, other.firstSeen);
    lastSeen = std::max(lastSeen, other.lastSeen);
}

void DestinationSums::add(const RollupSource& row) {
    // keepLarger handles the absent case itself, so unlike lastSeen these two need no check for
    // the first row.
    keepLarger(maxAddress, row.remoteAddress);
    keepLarger(maxScope, row.scope);
    lastSeen = connections == 0 ? row.ts : std::max(lastSeen, row.ts);
    ++connections;
    blocked += row.blocked ? 1 : 0;
    bytesIn.add(row.bytesIn);
    bytesOut.add(row.bytesOut);
}

void DestinationSums::merge(const DestinationSums& other) {
    // Goes through the overload taking separate values, which readDestinationSums calls straight
    // from a row's columns without building a DestinationSums for each.
    merge(other.connections, other.blocked, other.bytesIn, other.bytesOut, other.lastSeen,
          other.maxAddress ? std::optional<std::string_view>(*other.maxAddress) : std::nullopt,
          other.maxScope ? std::optional<std::string_view>(*other.maxScope) : std::nullopt);
}

void DestinationSums::merge(std::int64_t otherConnections, std::int64_t otherBlocked,
                            const ByteSum& otherIn, const ByteSum& otherOut, double otherLastSeen,
                            std::optional<std::string_view> address,
                            std::optional<std::string_view> scope) {
    // Returns before the address, scope and time are looked at, so a side without connections
    // changes nothing.
    if (otherConnections == 0) return;
    keepLarger(maxAddress, address);
    keepLarger(maxScope, scope);
    lastSeen = connections == 0 ? otherLastSeen : std::max(lastSeen, otherLastSeen);
    connections += otherConnections;
    blocked += otherBlocked;
    bytesIn.add(otherIn);
    bytesOut.add(otherOut);
}

namespace {
// Appends a key part that no other part can run into: its length, then its bytes.
void appendPart(std::string& key, std::string_view part) {
    // Without the lengths, "ab" then "c" and "a" then "bc" would give the same key. The raw bytes
    // of the number are enough because these keys exist only in memory and are not stored in a
    // table.
    const auto size = static_cast<std::uint32_t>(part.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(part);
}
// A number has a fixed width, so it needs no length before it.
void appendPart(std::string& key, std::int64_t value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}
}  // namespace

// Feeds one event into all three maps: its app in that hour, its destination and direction in that
// hour and, when it has a host or address, the pair of app and destination.
void RollupBatch::add(const RollupSource& row) {
    const std::int64_t hour = hourOf(row.ts);
    // key_ is one buffer used in turn for the three keys, so it has to be emptied before each of
    // them is put together.
    key_.clear();
    appendPart(key_, hour);
    appendPart(key_, row.appKey);
    auto app = apps_.find(key_);
    if (app == apps_.end()) app = apps_.emplace(key_, AppHour{hour, std::string(row.appKey), {}}).first;
    app->second.sums.add(row);
    // The keys of the plain query: host, else address, else "Unknown"; an app's distinct
    // destinations leave out a row with neither.
    std::optional<std::string_view> named = row.remoteHost ? row.remoteHost : row.remoteAddress;
    // Has to name a destination just as readDestinationSums does for the edge rows; if they
    // differed, one destination would show up as two totals.
    const std::string_view destination = named.value_or("Unknown");
    key_.clear();
    appendPart(key_, hour);
    appendPart(key_, destination);
    // Inbound and outbound traffic with the same destination are kept as separate entries.
    appendPart(key_, row.direction);
    auto place = destinations_.find(key_);
    if (place == destinations_.end()) {
        place = destinations_
                    .emplace(key_, DestinationHour{hour, std::string(destination),
                                                   std::string(row.direction), {}})
                    .first;
    }
    place->second.sums.add(row);
    if (named) {
        key_.clear();
        appendPart(key_, row.appKey);
        appendPart(key_, *named);
        auto pair = pairs_.find(key_);
        if (pair == pairs_.end()) {
            pairs_.emplace(key_, Pair{std::string(row.appKey), std::string(*named), row.ts});
        } else {
            // Rows may arrive in any order of time, so the later time is kept rather than the last
            // one given.
            pair->second.lastSeen = std::max(pair->second.lastSeen, row.ts);
        }
    }
}

// Makes no transaction of its own. The offsets from `at` follow the column lists of the upserts,
// and a byte sum fills two of them, which is why the position after bytesIn at 5 is 7.
void RollupBatch::write(SQLiteDatabase& db) {
    upsertAll(db, kUpsertApp, apps_, [](SQLiteStatement& upsert, const AppHour& entry, int at) {
        const AppSums& sums = entry.sums;
        upsert.bindInt64(at, entry.hour);
        upsert.bindTextInPlace(at + 1, std::string_view(entry.appKey));
        upsert.bindTextInPlace(at + 2, std::string_view(sums.maxName));
        upsert.bindInt64(at + 3, sums.connections);
        upsert.bindInt64(at + 4, sums.blocked);
        bindBytes(upsert, at + 5, sums.bytesIn);
        bindBytes(upsert, at + 7, sums.bytesOut);
        upsert.bindDouble(at + 9, sums.firstSeen);
        upsert.bindDouble(at + 10, sums.lastSeen);
    });
    upsertAll(db, kUpsertDestination, destinations_,
              [](SQLiteStatement& upsert, const DestinationHour& entry, int at) {
                  const DestinationSums& sums = entry.sums;
                  upsert.bindInt64(at, entry.hour);
                  upsert.bindTextInPlace(at + 1, std::string_view(entry.destination));
                  upsert.bindTextInPlace(at + 2, std::string_view(entry.direction));
                  upsert.bindTextInPlace(at + 3, sums.maxAddress);
                  upsert.bindInt64(at + 4, sums.connections);
                  upsert.bindInt64(at + 5, sums.blocked);
                  bindBytes(upsert, at + 6, sums.bytesIn);
                  bindBytes(upsert, at + 8, sums.bytesOut);
                  upsert.bindDouble(at + 10, sums.lastSeen);
                  upsert.bindTextInPlace(at + 11, sums.maxScope);
              });
    upsertAll(db, kUpsertPair, pairs_, [](SQLiteStatement& upsert, const Pair& pair, int at) {
        upsert.bindTextInPlace(at, std::string_view(pair.appKey));
        upsert.bindTextInPlace(at + 1, std::string_view(pair.destination));
        upsert.bindDouble(at + 2, pair.lastSeen);
    });
    // The upserts add to the stored counts, so entries left here would be counted a second time by
    // the next write.
    apps_.clear();
    destinations_.clear();
    pairs_.clear();
}

bool prepareRollups(SQLiteDatabase& db) {
    // One missing table is enough to refill all three: the CREATE statements skip those that
    // exist, and rebuildRollups empties them before adding.
    const bool existed = tableExists(db, kTables[0]) && tableExists(db, kTables[1]) &&
                         tableExists(db, kTables[2]);
    if (existed) return true;
    // Creating and filling succeed or vanish together. Otherwise a failed fill would leave tables
    // that the check above takes for complete on the next call.
    return inTransaction(db, [&] {
        for (const char* sql : kCreateTables) {
            if (!db.execute(sql)) return false;
        }
        return rebuildRollups(db);
    });
}

bool rebuildRollups(SQLiteDatabase& db) {
    // Adding the events onto rows already present would double their counts.
    clearRollups(db);
    return addRowsOf(db, "", 0);
}

// For a cutoff of 7201 the edge is hour 2: hours up to and including 2 are deleted, then the
// events from 7201 up to 10800 are added back as the new hour 2. The result does not depend on
// whether the older events are already gone, as the SELECT leaves them out itself.
bool trimRollups(SQLiteDatabase& db, double cutoff) {
    const std::int64_t edge = hourOf(cutoff);
    for (const char* table : {kTables[0], kTables[1]}) {
        // SQLite binds values, not table names, so the name is joined into the text.
        auto drop = db.prepare(std::string("DELETE FROM ") + table + " WHERE hour <= ?");
        if (!drop) return false;
        drop->bindInt64(1, edge);
        (void)drop->step();
    }
    // Pairs seen at or after the cutoff stay. Adding the edge hour again does them no harm, since
    // their upsert keeps the later time instead of adding.
    auto pairs = db.prepare("DELETE FROM history_app_destinations WHERE last_seen < ?");
    if (!pairs) return false;
    pairs->bindDouble(1, cutoff);
    (void)pairs->step();
    // The hour of the cutoff keeps its rows at or after it: added again from them.
    return addRowsOf(db, " WHERE ts >= ? AND ts < " + std::to_string((edge + 1) * 3600), cutoff);
}

// Leaves the tables in place, so prepareRollups still finds them and does not refill them.
void clearRollups(SQLiteDatabase& db) {
    for (const char* table : kTables) (void)db.execute(std::string("DELETE FROM ") + table);
}

// With the tables gone, the next prepareRollups creates them anew and fills them from the events.
void dropRollups(SQLiteDatabase& db) {
    for (const char* table : kTables) (void)db.execute(std::string("DROP TABLE IF EXISTS ") + table);
}

namespace {
// The rows of "events" in [cutoff, the first whole hour), added to the sums by `add`.
template <class Add>
bool readEdgeRows(SQLiteDatabase& db, const RollupRead& read, Add add) {
    // Derived from the cutoff and not from read.from. A caller asking for the edge must therefore
    // start its hours at firstWholeHourFrom(cutoff), or events would be left out or counted twice.
    const double end = static_cast<double>(firstWholeHourFrom(read.cutoff)) * kHour;
    // A cutoff exactly on an hour has no partial hour before it, so there is nothing to read and
    // that counts as success.
    if (!(read.cutoff < end)) return true;
    auto rows = db.prepare(std::string(kSelectSources) + " WHERE ts >= ? AND ts < ?");
    if (!rows) return false;
    rows->bindDouble(1, read.cutoff);
    rows->bindDouble(2, end);
    return forEachSource(*rows, add);
}
}  // namespace

// Adds to `into` and does not clear it. On false the sums may hold part of the rows and should not
// be used.
bool readAppSums(SQLiteDatabase& db, const RollupRead& read, AppSumsMap& into,
                 DestinationCounts& destinationCounts) {
    auto rows = db.prepare(
        "SELECT app_key, app_name, connections, blocked, bytes_in_high, bytes_in_low, "
        "bytes_out_high, bytes_out_low, first_seen, last_seen FROM history_app_hours WHERE hour "
        ">= ? AND hour < ?");
    if (!rows) return false;
    rows->bindInt64(1, read.from);
    rows->bindInt64(2, read.to);
    while (rows->step()) {
        AppSums sums;
        sums.maxName = rows->columnText(1).value_or(std::string());
        sums.connections = rows->columnInt64(2);
        sums.blocked = rows->columnInt64(3);
        sums.bytesIn = bytesAt(*rows, 4);
        sums.bytesOut = bytesAt(*rows, 6);
        sums.firstSeen = rows->columnDouble(8);
        sums.lastSeen = rows->columnDouble(9);
        // An app has one row per hour, so its hours come together under one key here.
        slot(into, rows->columnText(0).value_or(std::string())).merge(sums);
    }
    if (!rows->isDone()) return false;
    // Parts without the edge stop here and leave destinationCounts untouched, so that only one
    // part supplies the counts.
    if (!read.withEdge) return true;
    if (!readEdgeRows(db, read, [&](const RollupSource& row) {
            slot(into, row.appKey).add(row);
        }))
        return false;
    // Distinct destinations cannot be summed over hours, because one reached in two hours would
    // count twice. The window has no upper end, so a pair belongs to it exactly when its latest
    // time is at or after the cutoff.
    auto counts = db.prepare(
        "SELECT app_key, COUNT(*) FROM history_app_destinations WHERE last_seen >= ? GROUP BY "
        "app_key");
    if (!counts) return false;
    counts->bindDouble(1, read.cutoff);
    while (counts->step()) {
        destinationCounts[counts->columnText(0).value_or(std::string())] = counts->columnInt64(1);
    }
    return counts->isDone();
}

bool readDestinationSums(SQLiteDatabase& db, const RollupRead& read,
                         DestinationSumsMap& into) {
    auto rows = db.prepare(
        "SELECT destination, direction, address, connections, blocked, bytes_in_high, "
        "bytes_in_low, bytes_out_high, bytes_out_low, last_seen, scope FROM "
        "history_destination_hours WHERE hour >= ? AND hour < ?");
    if (!rows) return false;
    rows->bindInt64(1, read.from);
    rows->bindInt64(2, read.to);
    // Read in place: a text is copied only for a new key or a larger address or scope, as
    // these rows can be as many as the connections.
    while (rows->step()) {
        // The column views are used up within this statement, before the next step() makes
        // SQLite's text pointers invalid.
        slot(into, std::tuple<std::string_view, std::string_view>(
                       rows->columnView(0).value_or(""), rows->columnView(1).value_or("")))
            .merge(rows->columnInt64(3), rows->columnInt64(4), bytesAt(*rows, 5),
                   bytesAt(*rows, 7), rows->columnDouble(9), rows->columnView(2),
                   rows->columnView(10));
    }
    if (!rows->isDone()) return false;
    if (!read.withEdge) return true;
    return readEdgeRows(db, read, [&](const RollupSource& row) {
        // The same choice of host, then address, then "Unknown" as in RollupBatch::add, so that
        // edge rows join the totals of the stored hours.
        std::optional<std::string_view> named =
            row.remoteHost ? row.remoteHost : row.remoteAddress;
        slot(into, std::tuple<std::string_view, std::string_view>(named.value_or("Unknown"),
                                                                  row.direction))
            .add(row);
    });
}

// Every event is counted under exactly one app in its hour, so summing over the apps gives the
// connections of that hour.
std::vector<std::pair<std::int64_t, std::int64_t>> connectionsPerHour(SQLiteDatabase& db,
                                                                      std::int64_t from) {
    std::vector<std::pair<std::int64_t, std::int64_t>> hours;
    auto rows = db.prepare(
        "SELECT hour, SUM(connections) FROM history_app_hours WHERE hour >= ? GROUP BY hour");
    // An empty list makes hourCuts return no cuts, and the window is then read in one piece.
    if (!rows) return hours;
    rows->bindInt64(1, from);
    while (rows->step()) hours.emplace_back(rows->columnInt64(0), rows->columnInt64(1));
    return hours;
}

std::vector<AppTotal> appTotalsOf(const AppSumsMap& sums,
                                  const DestinationCounts& destinationCounts,
                                  std::size_t limit) {
    std::vector<AppTotal> rows;
    rows.reserve(sums.size());
    for (const auto& [key, s] : sums) {
        AppTotal t;
        t.appKey = key;
        t.appName = s.maxName;
        t.connections = s.connections;
        auto count = destinationCounts.find(key);
        // An app whose events had neither host nor address has no pair and therefore no count,
        // which is shown as 0.
        t.destinations = count == destinationCounts.end() ? 0 : count->second;
        t.bytesIn = summedBytes(s.bytesIn.total());
        t.bytesOut = summedBytes(s.bytesOut.total());
        t.blocked = s.blocked;
        t.firstSeen = Date{s.firstSeen};
        t.lastSeen = Date{s.lastSeen};
        rows.push_back(std::move(t));
    }
    // Sorting needs the finished sums of all apps, so the limit is applied only here and does not
    // reduce what is read.
    orderByCount(rows, limit);
    return rows;
}

std::vector<DestinationTotal> destinationTotalsOf(
    const DestinationSumsMap& sums, std::size_t limit) {
    std::vector<DestinationTotal> rows;
    rows.reserve(sums.size());
    for (const auto& [key, s] : sums) {
        DestinationTotal t;
        t.destination = std::get<0>(key);
        t.address = s.maxAddress;
        // Any stored text other than "inbound" is taken as outbound.
        t.direction =
            std::get<1>(key) == "inbound" ? FlowDirection::inbound : FlowDirection::outbound;
        t.connections = s.connections;
        t.blocked = s.blocked;
        t.bytesIn = summedBytes(s.bytesIn.total());
        t.bytesOut = summedBytes(s.bytesOut.total());
        t.lastSeen = Date{s.lastSeen};
        // Both an absent scope and a text that fromString does not recognise become unknown.
        t.scope = s.maxScope ? fromString<NetScope>(*s.maxScope).value_or(NetScope::unknown)
                             : NetScope::unknown;
        rows.push_back(std::move(t));
    }
    orderByCount(rows, limit);
    return rows;
}

}  // namespace velmora

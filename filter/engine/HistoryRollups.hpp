#pragma once
// Small totals tables beside "events": one row per app and hour, one per destination,
// direction and hour, and one per app and destination with its latest time. The two totals
// queries read these for the whole hours of their window and the rows of "events" only for
// the hour the window starts in, instead of every connection of the window. They are
// written in the transaction of each batch, so they never disagree with the rows.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "filter/engine/SQLite.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/History.hpp"

namespace velmora {

// The columns of one written events row that the totals read, as stored.
struct RollupSource {
    double ts = 0;
    std::string_view appKey, appName;
    std::string_view direction;  // a NULL direction counts as the empty text
    std::optional<std::string_view> remoteAddress, remoteHost, scope;
    bool blocked = false;
    std::int64_t bytesIn = 0, bytesOut = 0;
};
// The values a record is written with (views into the record).
RollupSource rollupSourceOf(const ConnectionRecord& record);

// The hour a time falls in: hour * 3600 <= ts < (hour + 1) * 3600, exactly in doubles.
std::int64_t hourOf(double ts);
// The first hour that lies wholly at or after `ts`.
std::int64_t firstWholeHourFrom(double ts);

// A sum of byte counts, exact whatever the order of its terms (a floating-point sum of
// counts near the 64-bit top depends on it). Stored as two integers: the sum is
// high * 2^62 + low, with 0 <= low < 2^62, so adding two lows never overflows.
struct ByteSum {
    __int128 exact = 0;
    void add(std::int64_t bytes) { exact += bytes; }
    void add(const ByteSum& other) { exact += other.exact; }
    std::int64_t high() const;
    std::int64_t low() const;
    static ByteSum of(std::int64_t high, std::int64_t low);
    double total() const { return static_cast<double>(exact); }
};

// Sums of one app, over any set of rows.
struct AppSums {
    std::string maxName;
    std::int64_t connections = 0, blocked = 0;
    ByteSum bytesIn, bytesOut;
    double firstSeen = 0, lastSeen = 0;
    void add(const RollupSource& row);
    void merge(const AppSums& other);
};

// Sums of one destination in one direction.
struct DestinationSums {
    std::optional<std::string> maxAddress, maxScope;
    std::int64_t connections = 0, blocked = 0;
    ByteSum bytesIn, bytesOut;
    double lastSeen = 0;
    void add(const RollupSource& row);
    void merge(const DestinationSums& other);
    // The same with the other sums given field by field, the texts as views.
    void merge(std::int64_t connections, std::int64_t blocked, const ByteSum& bytesIn,
               const ByteSum& bytesOut, double lastSeen, std::optional<std::string_view> address,
               std::optional<std::string_view> scope);
};

using AppKey = std::string;
using DestinationKey = std::tuple<std::string, std::string>;  // destination, direction
using AppSumsMap = std::map<AppKey, AppSums, std::less<>>;
using DestinationSumsMap = std::map<DestinationKey, DestinationSums, std::less<>>;
using DestinationCounts = std::map<AppKey, std::int64_t, std::less<>>;

// Rows collected for the rollup tables, written by upserts that add to what is stored.
// Entries are found by a key text made in one reused buffer: no allocation per row once
// the batch has seen its keys.
class RollupBatch {
  public:
    void add(const RollupSource& row);
    bool empty() const { return apps_.empty(); }
    // Adds the collected sums to the tables (inside the caller's transaction) and empties.
    void write(SQLiteDatabase& db);

  private:
    struct AppHour {
        std::int64_t hour;
        std::string appKey;
        AppSums sums;
        auto key() const { return std::tie(hour, appKey); }
    };
    struct DestinationHour {
        std::int64_t hour;
        std::string destination, direction;
        DestinationSums sums;
        auto key() const { return std::tie(hour, destination, direction); }
    };
    struct Pair {
        std::string appKey, destination;
        double lastSeen;
        auto key() const { return std::tie(appKey, destination); }
    };
    std::unordered_map<std::string, AppHour> apps_;
    std::unordered_map<std::string, DestinationHour> destinations_;
    std::unordered_map<std::string, Pair> pairs_;
    std::string key_;
};

// Creates the tables; when they were missing, fills them from the rows already stored
// (a database of an earlier version). Runs inside no transaction of the caller's.
bool prepareRollups(SQLiteDatabase& db);
// Empties the tables and fills them again from every stored row.
bool rebuildRollups(SQLiteDatabase& db);
// After every row older than `cutoff` was deleted: drops what they added.
bool trimRollups(SQLiteDatabase& db, double cutoff);
// Empties the three tables.
void clearRollups(SQLiteDatabase& db);
// Drops them (made again from the rows at the next open).
void dropRollups(SQLiteDatabase& db);

// The totals of the rows at or after `cutoff`, from the tables and the rows of the hour the
// cutoff falls in. The hour tables are read from hour `from` to before hour `to`; the raw
// rows and the destination counts only when `withEdge` (one part of a split query does it).
struct RollupRead {
    double cutoff = 0;
    std::int64_t from = 0, to = 0;
    bool withEdge = true;
};
bool readAppSums(SQLiteDatabase& db, const RollupRead& read, AppSumsMap& into,
                 DestinationCounts& destinationCounts);
bool readDestinationSums(SQLiteDatabase& db, const RollupRead& read,
                         DestinationSumsMap& into);

// The connections per hour from hour `from` on, in hour order (to cut a query in parts).
std::vector<std::pair<std::int64_t, std::int64_t>> connectionsPerHour(SQLiteDatabase& db,
                                                                      std::int64_t from);

// The totals rows as the plain query gives them: in key order, then by count (highest
// first, equal counts in key order), at most `limit`.
std::vector<AppTotal> appTotalsOf(const AppSumsMap& sums,
                                  const DestinationCounts& destinationCounts,
                                  std::size_t limit);
std::vector<DestinationTotal> destinationTotalsOf(
    const DestinationSumsMap& sums, std::size_t limit);

}  // namespace velmora

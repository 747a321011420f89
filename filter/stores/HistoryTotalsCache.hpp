#pragma once
// The columns of "events" that the two totals queries read, held in memory for every stored
// row, so that a totals query is one pass over compact rows instead of a read of every row
// of its window from the database, and no index has to be kept up on each insert to make
// that read quick. The store keeps the copy in step with the table: rows are added once
// their batch is committed, a prune and a clear remove what they deleted, and anything the
// copy cannot follow (a failed write, another connection's commit) makes it read the table
// anew before the next totals query.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/stores/SQLite.hpp"
#include "model/History.hpp"

namespace velmora {

// The values of one events row that the totals read, as stored (absent for NULL).
struct TotalsRow {
    std::int64_t id = 0;
    double ts = 0;
    std::string_view appKey, appName;
    std::optional<std::string_view> direction, remoteAddress, remoteHost, scope, verdict, stage;
    std::int64_t bytesIn = 0, bytesOut = 0;
};

// The conditions of a totals query, as the statement has them.
struct TotalsFilter {
    double cutoff = 0;                     // ts >= cutoff
    std::optional<std::string> appKey;     // app_key = ?
    bool onlyBlocked = false;              // verdict = 'blocked'
    bool onlyKillSwitch = false;           // stage IN ('killSwitch', 'lockdown')
    std::optional<std::string> direction;  // direction = ?
    // (remote_host LIKE ? OR remote_addr LIKE ? OR app_name LIKE ?), with this pattern
    std::optional<std::string> pattern;
};

class HistoryTotalsCache {
  public:
    HistoryTotalsCache();
    ~HistoryTotalsCache();
    HistoryTotalsCache(const HistoryTotalsCache&) = delete;
    HistoryTotalsCache& operator=(const HistoryTotalsCache&) = delete;

    // True when the rows held are those of the table.
    bool current() const { return current_; }
    // Drops the rows: the table is read again before they are used.
    void invalidate();
    // Reads every row of the table; false (and not current) when the read fails.
    bool load(SQLiteDatabase& db);

    // A row just committed (ids only grow); ignored while not current.
    void add(const TotalsRow& row);
    // What the two deletes of a prune removed; each returns how many rows it dropped.
    std::int64_t removeOlderThan(double cutoff);
    std::int64_t removeAllButNewest(std::int64_t keptIds);  // ids <= newest id - keptIds
    // The table was emptied: no rows, and current.
    void clear();

    std::size_t rows() const { return rows_.size(); }
    // Texts are kept for rows that are gone; true once they far outnumber the rows held.
    bool holdsManyStaleTexts() const;

    // The two totals, grouped, summed and ordered as their statements are (groups in key
    // order, then by count, highest first), at most `limit` rows.
    std::vector<AppTotal> appTotals(const TotalsFilter& filter, std::size_t limit) const;
    std::vector<DestinationTotal> destinationTotals(const TotalsFilter& filter,
                                                    std::size_t limit) const;

  private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;  // a NULL text
    enum Flags : std::uint8_t { kBlocked = 1, kKillSwitch = 2, kHasDestination = 4, kHasHost = 8 };
    struct Row {
        std::int64_t id;
        double ts;
        std::int64_t bytesIn, bytesOut;
        std::uint32_t appKey, appName;
        std::uint32_t destination;  // COALESCE(remote_host, remote_addr, 'Unknown')
        // remote_addr, scope and direction; remote_host is the destination when kHasHost
        std::uint32_t address, scope, direction;
        std::uint8_t flags;
    };
    // Every text met, stored once in large blocks and named by a number; found again
    // through an open-addressing table of the numbers.
    class Texts {
      public:
        Texts();
        std::uint32_t idOf(std::string_view text);
        std::uint32_t idOf(const std::optional<std::string_view>& text) {
            return text ? idOf(*text) : kNone;
        }
        // The same, checking first whether the text is the one `last` names (rows in a row
        // often share their app, scope or direction), and remembering it there.
        std::uint32_t idOf(std::string_view text, std::uint32_t& last) {
            if (last != kNone && texts_[last] == text) return last;
            return last = idOf(text);
        }
        std::uint32_t idOf(const std::optional<std::string_view>& text, std::uint32_t& last) {
            return text ? idOf(*text, last) : kNone;
        }
        std::optional<std::uint32_t> find(std::string_view text) const;
        std::string_view operator[](std::uint32_t id) const { return texts_[id]; }
        // Whether text a sorts after text b as SQLite compares texts (bytes, then length);
        // their first eight bytes, kept beside them, mostly decide without reading them.
        bool greater(std::uint32_t a, std::uint32_t b) const {
            if (prefixes_[a] != prefixes_[b]) return prefixes_[a] > prefixes_[b];
            return texts_[a] > texts_[b];
        }
        std::size_t size() const { return texts_.size(); }

      private:
        static std::uint64_t hashOf(std::string_view text);
        std::size_t slotOf(std::string_view text, std::uint64_t hash) const;
        void grow();
        std::string_view store(std::string_view text);

        std::vector<std::string_view> texts_;
        std::vector<std::uint64_t> hashes_, prefixes_;
        std::vector<std::uint32_t> slots_;  // id + 1, 0 for a free slot
        std::vector<std::unique_ptr<char[]>> blocks_;
        std::size_t blockLeft_ = 0;
        char* blockAt_ = nullptr;
    };
    // The rows a filter lets through, in id order.
    template <class Visit>
    void forEachMatching(const TotalsFilter& filter, Visit visit) const;
    // A greater text (or any text over NULL) replaces the maximum held.
    void keepGreater(std::uint32_t& maximum, std::uint32_t candidate) const;

    std::unique_ptr<Texts> texts_;
    // The text of each column in the latest row added (app key, app name, destination,
    // address, scope, direction).
    std::uint32_t latest_[6] = {kNone, kNone, kNone, kNone, kNone, kNone};
    std::vector<Row> rows_;  // in id order
    bool current_ = false;
};

}  // namespace velmora

#pragma once
// The two totals queries without filters, answered from the rollup tables: over a large
// window the hours are cut into ranges read side by side on the history readers.

#include <cstdint>
#include <optional>
#include <vector>

#include "filter/engine/HistoryReaders.hpp"
#include "filter/engine/SQLite.hpp"
#include "model/History.hpp"

namespace velmora {

struct RollupTotalsQuery {
    double cutoff = 0;           // the window's start
    std::int64_t splitFrom = 0;  // rows in the window from which it is read in parts
    std::size_t limit = 1;
};

// Absent when a table could not be read (the caller reads the rows instead).
std::optional<std::vector<AppTotal>> appTotalsFromRollups(SQLiteDatabase& db,
                                                          HistoryReaders& readers,
                                                          const RollupTotalsQuery& query);
std::optional<std::vector<DestinationTotal>> destinationTotalsFromRollups(
    SQLiteDatabase& db, HistoryReaders& readers, const RollupTotalsQuery& query);

}  // namespace velmora

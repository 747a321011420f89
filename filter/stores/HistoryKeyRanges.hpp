#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filter/stores/SQLite.hpp"

namespace velmora {

// Where to cut the text key that a totals query groups by, so that about as many rows of
// the window fall between each two cuts: a part of the query that reads only the rows from
// one cut to the next then holds whole groups. The cuts come from rows sampled at ids
// spread over the events table; they only decide how evenly the work is shared, never what
// the query returns.
struct KeyRangeSample {
    std::string_view keyExpression;  // the grouping key as the index writes it
    double cutoff = 0;               // only rows at or after this time count
    std::size_t parts = 1;
    std::int64_t minimumRows = 0;  // fewer rows in the window (estimated): no cuts
};

// The cuts in ascending order, at most parts - 1 of them, none repeated; empty when the
// window is too small or holds only one key in the sample.
std::vector<std::string> keyRangeCuts(SQLiteDatabase& db, const KeyRangeSample& sample);

}  // namespace velmora

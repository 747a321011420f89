#include "filter/stores/HistoryKeyRanges.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// Rows sampled for each part: enough that the cuts fall near the quantiles, few enough
// that the sample (one id lookup each) costs far less than a part.
constexpr std::size_t kSamplesPerPart = 64;

// The k-th of n ids between first and last, by the golden ratio's multiples: spread evenly
// and without a stride that could fall into step with rows written in a repeating pattern.
std::int64_t sampledId(std::int64_t first, std::int64_t span, std::size_t k) {
    constexpr double kGolden = 0.6180339887498949;
    double position = std::fmod((static_cast<double>(k) + 0.5) * kGolden, 1.0);
    return first + static_cast<std::int64_t>(position * static_cast<double>(span));
}

}  // namespace

std::vector<std::string> keyRangeCuts(SQLiteDatabase& db, const KeyRangeSample& sample) {
    if (sample.parts < 2) return {};
    auto ids = db.prepare("SELECT (SELECT MIN(id) FROM events), (SELECT MAX(id) FROM events)");
    if (!ids || !ids->step() || ids->columnIsNull(0) || ids->columnIsNull(1)) return {};
    const std::int64_t first = ids->columnInt64(0);
    const std::int64_t span = ids->columnInt64(1) - first + 1;
    if (span < sample.minimumRows) return {};

    auto row = db.prepare("SELECT ts, " + std::string(sample.keyExpression) +
                          " FROM events WHERE id >= ? ORDER BY id LIMIT 1");
    if (!row) return {};
    const std::size_t samples = kSamplesPerPart * sample.parts;
    std::vector<std::string> keys;
    keys.reserve(samples);
    for (std::size_t k = 0; k < samples; ++k) {
        row->bindInt64(1, sampledId(first, span, k));
        if (row->step() && row->columnDouble(0) >= sample.cutoff) {
            if (auto key = row->columnText(1)) keys.push_back(std::move(*key));
        }
        row->reset();
    }
    // The share of sampled rows inside the window estimates the rows the query will read.
    const double inWindow =
        static_cast<double>(span) * static_cast<double>(keys.size()) / static_cast<double>(samples);
    if (keys.empty() || inWindow < static_cast<double>(sample.minimumRows)) return {};

    std::sort(keys.begin(), keys.end());
    std::vector<std::string> cuts;
    for (std::size_t part = 1; part < sample.parts; ++part) {
        const std::string& cut = keys[part * keys.size() / sample.parts];
        // A cut at the smallest sampled key would leave the first part (next to) empty, and
        // two equal cuts an empty part between them: a key heavier than one part's share
        // gives fewer, longer parts instead.
        if (cut == keys.front() || (!cuts.empty() && cuts.back() == cut)) continue;
        cuts.push_back(cut);
    }
    return cuts;
}

}  // namespace velmora

/*
 * Sums the hourly rollup rows of a window into totals per app or per destination. hourCuts looks
 * at how many connections each hour holds and, for a large window, picks the hours that divide it;
 * totalsFromRollups then hands one job per range to the readers and merges the partial sums. The
 * readPart, mergePart and totalsOf overloads let that one template serve both kinds of sums. When
 * there are no cuts, or the parallel run fails, the whole window is read on `db` instead.
 */
#include "filter/engine/HistoryRollupTotals.hpp"

#include <limits>

#include "filter/engine/HistoryRollups.hpp"

namespace velmora {
namespace {

constexpr std::size_t kParts = 6;

// An app's sums and, read once with the window's first hour, its distinct destinations.
struct AppTotalsSums {
    AppSumsMap sums;
    DestinationCounts counts;
};

bool readPart(SQLiteDatabase& db, const RollupRead& read, AppTotalsSums& into) {
    return readAppSums(db, read, into.sums, into.counts);
}
bool readPart(SQLiteDatabase& db, const RollupRead& read, DestinationSumsMap& into) {
    return readDestinationSums(db, read, into);
}

template <class Map>
void mergeSums(Map& into, const Map& part) {
    for (const auto& [key, sums] : part) into.try_emplace(key).first->second.merge(sums);
}
void mergePart(AppTotalsSums& into, const AppTotalsSums& part) {
    mergeSums(into.sums, part.sums);
    // Adding cannot count a destination twice: readAppSums fills the counts only for the part read
    // with the edge, so the other parts bring none.
    for (const auto& [key, count] : part.counts) into.counts[key] += count;
}
void mergePart(DestinationSumsMap& into, const DestinationSumsMap& part) {
    mergeSums(into, part);
}

std::vector<AppTotal> totalsOf(const AppTotalsSums& sums, std::size_t limit) {
    return appTotalsOf(sums.sums, sums.counts, limit);
}
std::vector<DestinationTotal> totalsOf(const DestinationSumsMap& sums, std::size_t limit) {
    return destinationTotalsOf(sums, limit);
}

// Hours at which the window is cut so each part holds about as many connections; none
// when the window holds fewer than `splitFrom` of them or a single hour.
std::vector<std::int64_t> hourCuts(SQLiteDatabase& db, std::int64_t from, std::int64_t splitFrom) {
    const auto hours = connectionsPerHour(db, from);
    std::int64_t total = 0;
    for (const auto& [hour, connections] : hours) total += connections;
    std::vector<std::int64_t> cuts;
    if (hours.size() < 2 || total < splitFrom) return cuts;
    std::int64_t seen = 0;
    std::size_t part = 1;
    // Stops before the last hour, since a cut needs a following hour to start at. With hours of
    // 10, 10 and 40 connections the total is 60: 10 * 6 reaches 60 * 1 and cuts at the second
    // hour, 20 * 6 reaches 60 * 2 and cuts at the third, giving three parts.
    for (std::size_t i = 0; i + 1 < hours.size() && part < kParts; ++i) {
        seen += hours[i].second;
        if (seen * static_cast<std::int64_t>(kParts) >= total * static_cast<std::int64_t>(part)) {
            cuts.push_back(hours[i + 1].first);  // the next part starts at the next hour held
            while (part < kParts &&
                   seen * static_cast<std::int64_t>(kParts) >= total * static_cast<std::int64_t>(part))
                ++part;
        }
    }
    return cuts;
}

template <class Sums>
auto totalsFromRollups(SQLiteDatabase& db, HistoryReaders& readers, const RollupTotalsQuery& query)
    -> std::optional<decltype(totalsOf(Sums{}, 0))> {
    const std::int64_t from = firstWholeHourFrom(query.cutoff);
    constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();
    const auto cuts = hourCuts(db, from, query.splitFrom);
    if (!cuts.empty()) {
        // The first part also reads the rows before the first whole hour.
        std::vector<Sums> parts(cuts.size() + 1);
        std::vector<HistoryReaders::Part> jobs;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Each job writes only its own element of `parts`, which is sized beforehand and so
            // never moves. The ranges are half open, so an hour at a cut belongs to the later part
            // alone.
            jobs.push_back([&, i](SQLiteDatabase& reader) {
                RollupRead read{query.cutoff, i == 0 ? from : cuts[i - 1],
                                i == cuts.size() ? kEnd : cuts[i], i == 0};
                return readPart(reader, read, parts[i]);
            });
        }
        // A failed run drops whatever the parts gathered; the read below starts from empty sums.
        if (readers.run(std::move(jobs))) {
            for (std::size_t i = 1; i < parts.size(); ++i) mergePart(parts[0], parts[i]);
            return totalsOf(parts[0], query.limit);
        }
    }
    Sums sums;
    if (!readPart(db, RollupRead{query.cutoff, from, kEnd, true}, sums)) return std::nullopt;
    return totalsOf(sums, query.limit);
}

}  // namespace

std::optional<std::vector<AppTotal>> appTotalsFromRollups(SQLiteDatabase& db,
                                                          HistoryReaders& readers,
                                                          const RollupTotalsQuery& query) {
    return totalsFromRollups<AppTotalsSums>(db, readers, query);
}

std::optional<std::vector<DestinationTotal>> destinationTotalsFromRollups(
    SQLiteDatabase& db, HistoryReaders& readers, const RollupTotalsQuery& query) {
    return totalsFromRollups<DestinationSumsMap>(db, readers, query);
}

}  // namespace velmora

/*
 * Answers the app and destination totals from a compact copy of the events table, in which each
 * row holds small text ids instead of strings. load() fills the copy and add() and the removals
 * keep it in step with the table; add() ignores rows until load() or clear() has marked the copy
 * current. The ids come from one Texts table and mean nothing outside it, so rows and texts are
 * dropped together. Both totals scan the rows through forEachMatching, find a row's group by
 * indexing a vector with its text id, and order and cut the groups at the end. NULL handling
 * follows the SQL statements, so that both ways give the same groups.
 */
#include "filter/stores/HistoryTotalsCache.hpp"

#include <algorithm>
#include <cstring>

#include "filter/stores/HistoryRows.hpp"
#include "filter/stores/LikePattern.hpp"

namespace velmora {

namespace {
constexpr std::size_t kBlockBytes = 64 * 1024;

// Copies with memcpy because the address need not be aligned. A tail shorter than eight bytes is
// padded with zeros, so "a" and "a" plus a zero byte give the same word; the length mixed into the
// start of the hash tells them apart.
std::uint64_t wordAt(const char* bytes, std::size_t length) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, std::min<std::size_t>(length, 8));
    return word;
}
}  // namespace

// A slot holds a text's id plus 1, and 0 marks it free. The number of slots must stay a power of
// two, since lookups mask the hash instead of dividing.
HistoryTotalsCache::Texts::Texts() : slots_(1024, 0) {}

std::uint64_t HistoryTotalsCache::Texts::hashOf(std::string_view text) {
    // Eight bytes at a time, each word mixed in by a multiplication.
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ text.size();
    for (std::size_t i = 0; i < text.size(); i += 8) {
        hash = (hash ^ wordAt(text.data() + i, text.size() - i)) * 0xBF58476D1CE4E5B9ULL;
        // Multiplication carries bits only upwards; the shift brings the high ones back down, so
        // that they affect the next word's step as well.
        hash ^= hash >> 31;
    }
    return hash * 0x94D049BB133111EBULL;
}

// Probes slot after slot and returns the one that holds the text or the first free one, where it
// would go. The loop ends because idOf keeps at least half of the slots free.
std::size_t HistoryTotalsCache::Texts::slotOf(std::string_view text, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = (hash >> 32) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = slots_[slot];
        if (held == 0) return slot;
        if (hashes_[held - 1] == hash && texts_[held - 1] == text) return slot;
    }
}

// Gives a text its existing id or the next one, counting from 0 without gaps, so that ids can
// index vectors of size() entries.
std::uint32_t HistoryTotalsCache::Texts::idOf(std::string_view text) {
    const std::uint64_t hash = hashOf(text);
    std::size_t slot = slotOf(text, hash);
    if (slots_[slot] != 0) return slots_[slot] - 1;
    // Grows before the table would be more than half full: with 1024 slots, the 513th text makes
    // 1026 > 1024 and doubles them. The slot found earlier belongs to the old layout and must be
    // looked up again.
    if ((texts_.size() + 1) * 2 > slots_.size()) {
        grow();
        slot = slotOf(text, hash);
    }
    const auto id = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(store(text));
    hashes_.push_back(hash);
    std::uint64_t prefix = 0;  // the first eight bytes, as one big-endian number
    for (std::size_t i = 0; i < 8; ++i) {
        // Big-endian order makes two prefixes compare as their bytes do: "b" gives 0x62 followed
        // by zeros, which is above 0x6162 and zeros for "ab". Without the unsigned cast, a byte
        // above 0x7F could be sign-extended over the bytes before it. Equal prefixes do not prove
        // equal texts.
        prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    }
    prefixes_.push_back(prefix);
    slots_[slot] = id + 1;
    return id;
}

// Unlike idOf, adds nothing, so a filter on an unknown text leaves the table as it is.
std::optional<std::uint32_t> HistoryTotalsCache::Texts::find(std::string_view text) const {
    const std::uint32_t held = slots_[slotOf(text, hashOf(text))];
    if (held == 0) return std::nullopt;
    return held - 1;
}

// Places the ids anew from their saved hashes. The texts are already distinct, so a free slot is
// all it has to look for.
void HistoryTotalsCache::Texts::grow() {
    std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < texts_.size(); ++id) {
        std::size_t slot = (hashes_[id] >> 32) & mask;
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        slots[slot] = id + 1;
    }
    slots_.swap(slots);
}

// Copies the text into a block that is not moved or resized afterwards, so the views in texts_
// stay valid while blocks_ grows. What is left of the previous block stays unused. A text longer
// than kBlockBytes gets a block of its own size.
std::string_view HistoryTotalsCache::Texts::store(std::string_view text) {
    if (text.size() > blockLeft_) {
        const std::size_t size = std::max(kBlockBytes, text.size());
        blocks_.push_back(std::make_unique<char[]>(size));
        blockAt_ = blocks_.back().get();
        blockLeft_ = size;
    }
    char* at = blockAt_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    blockAt_ += text.size();
    blockLeft_ -= text.size();
    return std::string_view(at, text.size());
}

HistoryTotalsCache::HistoryTotalsCache() : texts_(std::make_unique<Texts>()) {}
HistoryTotalsCache::~HistoryTotalsCache() = default;

void HistoryTotalsCache::invalidate() {
    current_ = false;
    // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
    // latest_ must be reset along with the texts, because an id from the old table could name a
    // different text in the new one.
    std::vector<Row>().swap(rows_);
    texts_ = std::make_unique<Texts>();
    std::fill(std::begin(latest_), std::end(latest_), kNone);
}

// Reads in id order because removeAllButNewest relies on rows_ ascending by id. A NULL app key or
// name becomes the empty text, while the other texts stay absent.
bool HistoryTotalsCache::load(SQLiteDatabase& db) {
    invalidate();
    auto read = db.prepare(
        "SELECT id, ts, app_key, app_name, direction, remote_addr, remote_host, scope, verdict, "
        "stage, bytes_in, bytes_out FROM events ORDER BY id");
    if (!read) return false;
    // Set before the loop, since add() drops rows while the copy is not current.
    current_ = true;
    while (read->step()) {
        TotalsRow row;
        row.id = read->columnInt64(0);
        row.ts = read->columnDouble(1);
        row.appKey = read->columnView(2).value_or(std::string_view());
        row.appName = read->columnView(3).value_or(std::string_view());
        row.direction = read->columnView(4);
        row.remoteAddress = read->columnView(5);
        row.remoteHost = read->columnView(6);
        row.scope = read->columnView(7);
        row.verdict = read->columnView(8);
        row.stage = read->columnView(9);
        row.bytesIn = read->columnInt64(10);
        row.bytesOut = read->columnInt64(11);
        add(row);
    }
    // step() also returns false on an error; a copy that stops halfway would give totals that are
    // too low, so it is thrown away.
    if (!read->isDone()) invalidate();
    return current_;
}

// Appends at the end, so a new row's id must be above those already held.
void HistoryTotalsCache::add(const TotalsRow& row) {
    if (!current_) return;
    Texts& texts = *texts_;
    // The same choice as COALESCE(remote_host, remote_addr) in the statements. With neither
    // present, the row is stored under "Unknown" but without kHasDestination: it appears in the
    // destination list, yet does not count as a distinct destination of its app, as
    // COUNT(DISTINCT) skips NULL.
    const auto& destination = row.remoteHost ? row.remoteHost : row.remoteAddress;
    std::uint8_t flags = 0;
    if (row.verdict == "blocked") flags |= kBlocked;
    if (row.stage == "killSwitch" || row.stage == "lockdown") flags |= kKillSwitch;
    if (destination) flags |= kHasDestination;
    if (row.remoteHost) flags |= kHasHost;
    std::uint32_t* latest = latest_;
    rows_.push_back(Row{row.id, row.ts, row.bytesIn, row.bytesOut,
                        texts.idOf(row.appKey, latest[0]), texts.idOf(row.appName, latest[1]),
                        texts.idOf(destination.value_or("Unknown"), latest[2]),
                        texts.idOf(row.remoteAddress, latest[3]), texts.idOf(row.scope, latest[4]),
                        texts.idOf(row.direction, latest[5]), flags});
}

// A row exactly at the cutoff stays, matching the filter's own test. The remaining rows keep their
// order, and their texts are left in place.
std::int64_t HistoryTotalsCache::removeOlderThan(double cutoff) {
    const auto before = rows_.size();
    std::erase_if(rows_, [cutoff](const Row& row) { return row.ts < cutoff; });
    return static_cast<std::int64_t>(before - rows_.size());
}

// Counts ids, not rows: with a last id of 1000 and keptIds = 300, rows up to id 700 go, and gaps
// among the later ids mean that fewer than 300 remain.
std::int64_t HistoryTotalsCache::removeAllButNewest(std::int64_t keptIds) {
    if (rows_.empty()) return 0;
    const std::int64_t last = rows_.back().id - keptIds;
    auto kept =
        std::find_if(rows_.begin(), rows_.end(), [last](const Row& row) { return row.id > last; });
    const auto removed = kept - rows_.begin();
    rows_.erase(rows_.begin(), kept);
    return removed;
}

// For a table known to be empty: unlike after invalidate(), the copy counts as current and add()
// takes rows at once.
void HistoryTotalsCache::clear() {
    invalidate();
    current_ = true;
}

// Removing rows leaves their texts behind, and only a fresh Texts frees them. With 10000 rows this
// turns true above 105536 texts; the fixed part keeps a small history from triggering it.
bool HistoryTotalsCache::holdsManyStaleTexts() const {
    return texts_->size() > 4 * rows_.size() + 65536;
}

// One step of SQL's MAX over texts: absent values are ignored, and the result stays kNone if there
// is no other. Equal ids mean equal texts, which saves the comparison.
void HistoryTotalsCache::keepGreater(std::uint32_t& maximum, std::uint32_t candidate) const {
    if (candidate == kNone || candidate == maximum) return;
    if (maximum == kNone || texts_->greater(candidate, maximum)) maximum = candidate;
}

// Turns the filter's texts into ids once, so that the scan compares integers. A text that was
// never stored cannot match a row, and the scan is skipped.
template <class Visit>
void HistoryTotalsCache::forEachMatching(const TotalsFilter& filter, Visit visit) const {
    std::uint32_t appKey = kNone, direction = kNone;
    if (filter.appKey) {
        auto id = texts_->find(*filter.appKey);
        if (!id) return;  // no row has that app
        appKey = *id;
    }
    if (filter.direction) {
        auto id = texts_->find(*filter.direction);
        if (!id) return;
        direction = *id;
    }
    // All the bits set here must be present in a row's flags; with neither option chosen, required
    // is 0 and every row passes.
    std::uint8_t required = 0;
    if (filter.onlyBlocked) required |= kBlocked;
    if (filter.onlyKillSwitch) required |= kKillSwitch;
    // Each text is matched against the search pattern once, when a row first needs it.
    std::vector<std::int8_t> matched(filter.pattern ? texts_->size() : 0, -1);
    // In matched, -1 means not tried yet, 0 no match and 1 a match. Many rows share a text, so the
    // pattern runs far less often than once per row.
    auto matches = [&](std::uint32_t text) {
        if (matched[text] < 0) matched[text] = matchesLike((*texts_)[text], *filter.pattern);
        return matched[text] == 1;
    };
    for (const Row& row : rows_) {
        if (!(row.ts >= filter.cutoff) || (row.flags & required) != required) continue;
        if (filter.appKey && row.appKey != appKey) continue;
        if (filter.direction && row.direction != direction) continue;
        if (filter.pattern && !((row.flags & kHasHost) && matches(row.destination)) &&
            !(row.address != kNone && matches(row.address)) && !matches(row.appName))
            continue;
        visit(row);
    }
}

namespace {

// Byte sums kept exact whatever their size, read as the statement's floating-point total.
using ExactSum = __int128;

// Goes through summedBytes so that a sum from memory meets the same limits as a TOTAL() read from
// the table.
std::uint64_t bytesOf(ExactSum sum) {
    return summedBytes(static_cast<double>(sum));
}

// What both totals count and sum over the rows of a group.
struct GroupCounts {
    std::int64_t connections = 0, blocked = 0;
    ExactSum bytesIn = 0, bytesOut = 0;
    double lastSeen = 0;
    void add(double ts, bool blockedRow, std::int64_t in, std::int64_t out) {
        // The first row sets the time outright; compared with the initial 0, a time before 1970
        // would be lost.
        lastSeen = connections == 0 ? ts : std::max(lastSeen, ts);
        ++connections;
        blocked += blockedRow;
        bytesIn += in;
        bytesOut += out;
    }
};

// Groups in key order, then stably by count, highest first, cut at `limit`.
template <class Group, class KeyLess>
void orderGroups(std::vector<Group>& groups, std::size_t limit, KeyLess keyLess) {
    // The first sort settles ties for the stable second one: counts of b 5, a 5 and c 9 come out
    // as c, a, b. Cutting has to wait until then, as any group may turn out to be among the
    // highest.
    std::sort(groups.begin(), groups.end(), keyLess);
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.counts.connections > b.counts.connections;
    });
    if (groups.size() > limit) groups.resize(limit);
}

}  // namespace

// Builds the groups in one pass, then counts distinct destinations separately, which avoids a set
// for each group.
std::vector<AppTotal> HistoryTotalsCache::appTotals(const TotalsFilter& filter,
                                                    std::size_t limit) const {
    struct Group {
        std::uint32_t appKey = kNone, appName = kNone;
        GroupCounts counts;
        std::int64_t destinations = 0;
        double firstSeen = 0;
    };
    std::vector<Group> groups;
    std::vector<std::uint32_t> groupOf(texts_->size(), kNone);  // by app key text
    // The destination of every counted row that has one, with its group, to count the
    // distinct destinations of each group afterwards.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reached;
    forEachMatching(filter, [&](const Row& row) {
        std::uint32_t& g = groupOf[row.appKey];
        if (g == kNone) {
            g = static_cast<std::uint32_t>(groups.size());
            Group fresh;
            fresh.appKey = row.appKey;
            fresh.firstSeen = row.ts;
            groups.push_back(fresh);
        }
        // Taken after the push_back above, which may move the groups and would leave an earlier
        // reference dangling.
        Group& group = groups[g];
        keepGreater(group.appName, row.appName);
        group.counts.add(row.ts, row.flags & kBlocked, row.bytesIn, row.bytesOut);
        group.firstSeen = std::min(group.firstSeen, row.ts);
        if (row.flags & kHasDestination) reached.emplace_back(g, row.destination);
    });
    // Distinct destinations: the pairs sorted into their groups by counting, then each
    // group's destinations marked with the group's stamp.
    std::vector<std::uint32_t> start(groups.size() + 1, 0);
    // Counts each group's pairs one place further on, so that the running sum turns the counts
    // into start positions: groups with 2, 0 and 3 pairs give 0, 2, 2, 5, and group g owns the
    // range from start[g] up to start[g + 1].
    for (const auto& [g, destination] : reached) ++start[g + 1];
    for (std::size_t g = 0; g < groups.size(); ++g) start[g + 1] += start[g];
    std::vector<std::uint32_t> byGroup(reached.size());
    {
        // A copy of the starts that advances as pairs are placed; start itself is still needed for
        // the loop below.
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (const auto& [g, destination] : reached) byGroup[next[g]++] = destination;
    }
    std::vector<std::uint32_t> stamp(texts_->size(), kNone);
    for (std::uint32_t g = 0; g < groups.size(); ++g) {
        for (std::uint32_t i = start[g]; i < start[g + 1]; ++i) {
            // Groups are handled one after another, so a stamp equal to g means this group has
            // already counted the destination. Ids 7, 7, 9 count as 2, and nothing needs clearing
            // between groups.
            if (stamp[byGroup[i]] != g) {
                stamp[byGroup[i]] = g;
                ++groups[g].destinations;
            }
        }
    }
    // Sorting moves the groups, so it must come after the last use of their positions in start and
    // byGroup.
    orderGroups(groups, limit, [&](const Group& a, const Group& b) {
        return (*texts_)[a.appKey] < (*texts_)[b.appKey];
    });
    std::vector<AppTotal> totals;
    totals.reserve(groups.size());
    for (const Group& g : groups) {
        AppTotal t;
        t.appKey = std::string((*texts_)[g.appKey]);
        t.appName = g.appName == kNone ? std::string() : std::string((*texts_)[g.appName]);
        t.connections = g.counts.connections;
        t.destinations = g.destinations;
        t.bytesIn = bytesOf(g.counts.bytesIn);
        t.bytesOut = bytesOf(g.counts.bytesOut);
        t.blocked = g.counts.blocked;
        t.firstSeen = Date{g.firstSeen};
        t.lastSeen = Date{g.counts.lastSeen};
        totals.push_back(std::move(t));
    }
    return totals;
}

// Groups by destination text and direction together. firstOf leads to the newest group of a text,
// and nextOfDestination links on to those with other directions; an absent direction forms a group
// of its own, as NULL does in GROUP BY.
std::vector<DestinationTotal> HistoryTotalsCache::destinationTotals(const TotalsFilter& filter,
                                                                    std::size_t limit) const {
    struct Group {
        std::uint32_t destination = kNone, direction = kNone;
        std::uint32_t nextOfDestination = kNone;  // the group of the same text, other direction
        std::uint32_t address = kNone, scope = kNone;
        GroupCounts counts;
    };
    std::vector<Group> groups;
    std::vector<std::uint32_t> firstOf(texts_->size(), kNone);  // by destination text
    forEachMatching(filter, [&](const Row& row) {
        std::uint32_t g = firstOf[row.destination];
        while (g != kNone && groups[g].direction != row.direction) g = groups[g].nextOfDestination;
        if (g == kNone) {
            g = static_cast<std::uint32_t>(groups.size());
            Group fresh;
            fresh.destination = row.destination;
            fresh.direction = row.direction;
            // The new group goes to the head of the chain, so the old head must be saved here
            // before firstOf is overwritten.
            fresh.nextOfDestination = firstOf[row.destination];
            groups.push_back(fresh);
            firstOf[row.destination] = g;
        }
        Group& group = groups[g];
        keepGreater(group.address, row.address);
        keepGreater(group.scope, row.scope);
        group.counts.add(row.ts, row.flags & kBlocked, row.bytesIn, row.bytesOut);
    });
    orderGroups(groups, limit, [&](const Group& a, const Group& b) {
        const auto& texts = *texts_;
        if (a.destination != b.destination) return texts[a.destination] < texts[b.destination];
        // NULL sorts before every text.
        if (a.direction == kNone || b.direction == kNone) return b.direction != kNone;
        return texts[a.direction] < texts[b.direction];
    });
    std::vector<DestinationTotal> totals;
    totals.reserve(groups.size());
    for (const Group& g : groups) {
        DestinationTotal t;
        t.destination = std::string((*texts_)[g.destination]);
        if (g.address != kNone) t.address = std::string((*texts_)[g.address]);
        // An absent or unknown direction reads as outbound, the same as directionOf does for rows
        // from the table.
        t.direction = g.direction != kNone && (*texts_)[g.direction] == "inbound"
                          ? FlowDirection::inbound
                          : FlowDirection::outbound;
        t.connections = g.counts.connections;
        t.blocked = g.counts.blocked;
        t.bytesIn = bytesOf(g.counts.bytesIn);
        t.bytesOut = bytesOf(g.counts.bytesOut);
        t.lastSeen = Date{g.counts.lastSeen};
        if (g.scope != kNone) {
            t.scope = fromString<NetScope>((*texts_)[g.scope]).value_or(NetScope::unknown);
        }
        totals.push_back(std::move(t));
    }
    return totals;
}

}  // namespace velmora

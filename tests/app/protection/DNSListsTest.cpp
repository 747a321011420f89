// The own lists: cleaning, checking and placing names, removal, and the recent lookups with
// their quick actions.
#include <gtest/gtest.h>

#include "app/screens/protection/DNSLists.hpp"
#include "protection/ProtectionHarness.hpp"

namespace velmora::protection {
namespace {

using testing::fixtures::kNow;

// Dates the entry 100 seconds before kNow, so that one stored earlier can be told from one placed
// during the test, whose added time is kNow. Without a second argument it never expires.
DomainEntry entry(std::string domain, std::optional<Date> expires = std::nullopt) {
    return DomainEntry{std::move(domain), kNow - 100, expires, ""};
}

// Keeps the names in list order and drops times and notes. Comparisons through it therefore check
// membership and position, and the other fields need their own checks.
std::vector<std::string> domains(const std::vector<DomainEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.domain);
    return out;
}

// Sends each typed text through the cleaning, the check on the cleaned name, and addTyped. For
// example "  ads.example.com..  \n" loses its outer white space and both trailing dots and is
// accepted, while "intranet." becomes "intranet", has no dot left and is refused.
TEST(OwnLists, TypedNamesAreCleanedAndChecked) {
    struct Case {
        const char* typed;
        const char* cleaned;
        bool accepted;
    };
    const Case cases[] = {
        {"Example.COM", "example.com", true},
        {"  ads.example.com..  \n", "ads.example.com", true},
        {"*.tracker.net", "tracker.net", true},
        {"cdn.*.example.org", "cdn.example.org", true},  // a "*." inside goes too
        {"localhost", "localhost", false},               // no dot
        {"intranet.", "intranet", false},                // only trailing dots
        {"...", "", false},
        {"", "", false},
        {"https://example.com", "https://example.com", false},  // a scheme is refused
        {"example.com/path", "example.com/path", false},
        {"bad name.com", "bad name.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(cleanDomain(c.typed), c.cleaned);
        EXPECT_EQ(looksLikeDomain(cleanDomain(c.typed)), c.accepted);
        // addTyped gets the text as typed, not the cleaned name, so it has to clean and check by
        // itself and agree with the two functions above. A refused name gives an empty optional,
        // not unchanged settings.
        EXPECT_EQ(addTyped(DNSSettings{}, c.typed, ListKind::block, kNow).has_value(), c.accepted);
    }
}

// A name is taken off both lists before it is appended to the chosen one. Typing "A.com" for the
// allow list cleans it to a.com, turns the block list a.com, b.com into b.com, and the allow list
// c.com into c.com, a.com. Only the same name moves: example.com stays allowed when
// ads.example.com is blocked.
TEST(OwnLists, APlacedNameSitsOnTheChosenListOnly) {
    struct Case {
        const char* what;
        std::vector<DomainEntry> block, allow;
        const char* typed;
        ListKind kind;
        std::vector<std::string> block2, allow2;
    };
    const Case cases[] = {
        {"a new name goes to the end",
         {entry("a.com")},
         {},
         "b.com",
         ListKind::block,
         {"a.com", "b.com"},
         {}},
        {"a name on the other list moves",
         {entry("a.com"), entry("b.com")},
         {entry("c.com")},
         "A.com",
         ListKind::allow,
         {"b.com"},
         {"c.com", "a.com"}},
        {"a name on the same list moves to its end",
         {entry("a.com", kNow + 60), entry("b.com")},
         {},
         "a.com",
         ListKind::block,
         {"b.com", "a.com"},
         {}},
        {"stored entries compare cleaned",
         {},
         {entry("Example.com."), entry("x.org")},
         "*.example.com",
         ListKind::block,
         {"example.com"},
         {"x.org"}},
        {"a parent on the other list stays",
         {},
         {entry("example.com")},
         "ads.example.com",
         ListKind::block,
         {"ads.example.com"},
         {"example.com"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DNSSettings dns;
        dns.blockList = c.block;
        dns.allowList = c.allow;
        auto next = addTyped(dns, c.typed, c.kind, kNow);
        // Stops here on a refusal, because the lines below dereference the optional.
        ASSERT_TRUE(next);
        EXPECT_EQ(domains(next->blockList), c.block2);
        EXPECT_EQ(domains(next->allowList), c.allow2);
        // The placed name is the last entry of the chosen list, so back() is the one to inspect.
        const auto& chosen = c.kind == ListKind::block ? next->blockList : next->allowList;
        // The placed entry is a new one and not the old one moved. Its added time is kNow instead
        // of kNow - 100, and a.com, stored with an end at kNow + 60, loses that end when it is
        // typed again.
        EXPECT_EQ(chosen.back().added, kNow);
        EXPECT_EQ(chosen.back().expires, std::nullopt);
        EXPECT_EQ(chosen.back().note, "");
    }
}

// The name is on both lists, so the kind alone decides which entry goes. Unlike addTyped, remove()
// changes the settings it is given.
TEST(OwnLists, RemovingTouchesOneListOnly) {
    DNSSettings dns;
    dns.blockList = {entry("a.com"), entry("b.com")};
    dns.allowList = {entry("a.com")};
    remove(dns, "a.com", ListKind::block);
    EXPECT_EQ(domains(dns.blockList), std::vector<std::string>{"b.com"});
    EXPECT_EQ(domains(dns.allowList), std::vector<std::string>{"a.com"});
}

// The allow entries come first, in their stored order, followed by the block entries. The two ends
// lie an hour and three days ahead, both later than kNow.
TEST(OwnLists, RowsShowAllowEntriesFirstWithTheirEnd) {
    DNSSettings dns;
    dns.blockList = {entry("b.com")};
    dns.allowList = {entry("a.com", kNow + 3600), entry("c.com", kNow + 3 * 86400)};
    const auto rows = ownListRows(dns, testing::utcCalendar());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].domain, "a.com");
    EXPECT_EQ(rows[0].kind, ListKind::allow);
    // The expected text is built with untilText itself, so this pins the prefix and the use of the
    // given calendar but not the format of the date.
    EXPECT_EQ(rows[0].until, "Until " + untilText(kNow + 3600, testing::utcCalendar()));
    EXPECT_EQ(rows[0].until.substr(0, 6), "Until ");
    EXPECT_EQ(rows[1].domain, "c.com");
    EXPECT_EQ(rows[2].domain, "b.com");
    EXPECT_EQ(rows[2].kind, ListKind::block);
    EXPECT_EQ(rows[2].until, "");
}

// Runs the quick actions, which clean and place names as typing does, and also checks the toast.
// Blocking ads.example.com while example.com is allowed still adds the entry, but the toast names
// the parent and turns to a warning. An entry for the name itself gives no warning, because it
// moves and no longer counts.
TEST(LookupActions, NamesAreCleanedAndAnAllowEntryThatStillWinsIsNamed) {
    struct Case {
        const char* what;
        std::vector<DomainEntry> block, allow;
        const char* name;
        ListKind kind;
        bool forAnHour;
        std::vector<std::string> block2, allow2;
        const char* toast;
        Tone tone;
    };
    // Two near misses must not warn. A parent that ended at kNow - 1 no longer applies, though it
    // stays on the list. And badexample.com ends in the letters of example.com, but without a dot
    // before them it is not below that name.
    const Case cases[] = {
        {"a blocked name as the look-up carried it",
         {},
         {},
         "Ads.Example.COM.",
         ListKind::block,
         false,
         {"ads.example.com"},
         {},
         "Blocked ads.example.com",
         Tone::secure},
        {"the same name on the allow list moves",
         {},
         {entry("ads.example.com")},
         "ads.example.com",
         ListKind::block,
         false,
         {"ads.example.com"},
         {},
         "Blocked ads.example.com",
         Tone::secure},
        {"an allow entry written differently moves",
         {},
         {entry("ADS.example.com.")},
         "ads.example.com",
         ListKind::block,
         false,
         {"ads.example.com"},
         {},
         "Blocked ads.example.com",
         Tone::secure},
        {"a parent on the allow list still wins",
         {},
         {entry("example.com")},
         "ads.example.com",
         ListKind::block,
         false,
         {"ads.example.com"},
         {"example.com"},
         "Added ads.example.com to your block list, but example.com on your allow list still "
         "lets it through.",
         Tone::warning},
        {"an expired parent no longer wins",
         {},
         {entry("example.com", kNow - 1)},
         "ads.example.com",
         ListKind::block,
         false,
         {"ads.example.com"},
         {"example.com"},
         "Blocked ads.example.com",
         Tone::secure},
        {"a look-alike name is no parent",
         {},
         {entry("example.com")},
         "badexample.com",
         ListKind::block,
         false,
         {"badexample.com"},
         {"example.com"},
         "Blocked badexample.com",
         Tone::secure},
        {"allowing takes the name off the block list",
         {entry("x.com"), entry("ads.net")},
         {},
         "ads.net",
         ListKind::allow,
         false,
         {"x.com"},
         {"ads.net"},
         "Allowed ads.net",
         Tone::secure},
        {"allowing for an hour",
         {entry("ads.net")},
         {},
         "ads.net",
         ListKind::allow,
         true,
         {},
         {"ads.net"},
         "Allowed ads.net for 1 hour",
         Tone::secure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DNSSettings dns;
        dns.blockList = c.block;
        dns.allowList = c.allow;
        // The action takes a point in time, not a duration: kNow + 3600 is the hour named in the
        // toast. Without it the entry has no end.
        const std::optional<Date> expires =
            c.forAnHour ? std::optional<Date>(kNow + 3600) : std::nullopt;
        const LookupPlacement placed = addFromLookup(dns, c.name, c.kind, expires, kNow);
        EXPECT_EQ(domains(placed.dns.blockList), c.block2);
        EXPECT_EQ(domains(placed.dns.allowList), c.allow2);
        EXPECT_EQ(placed.toast, c.toast);
        EXPECT_EQ(placed.tone, c.tone);
        // Checks the stored end too, since the toast alone would not show that the entry really
        // expires.
        if (c.forAnHour) {
            EXPECT_EQ(placed.dns.allowList.back().expires, kNow + 3600);
        }
    }
}

// Makes an event from one number, which sets the id, the time and, when no name is given, the
// name. A higher n is thus a later lookup: lookup(7, true) happens at kNow + 7 for
// host7.example.com. The reason text follows the blocked flag.
DNSEvent lookup(int n, bool blocked, std::optional<std::string> app = "Firefox",
                std::string name = "") {
    DNSEvent e;
    e.id = testing::fixtures::uuidFor(static_cast<std::uint64_t>(n), 7);
    e.time = kNow + n;
    e.appName = std::move(app);
    e.name = name.empty() ? "host" + std::to_string(n) + ".example.com" : name;
    e.qtype = "AAAA";
    e.blocked = blocked;
    e.reason = blocked ? "On your block list." : "Not on any list you use.";
    return e;
}

// Keeps the order of the events, so the comparisons below check the sorting along with the
// filtering.
std::vector<std::string> names(const std::vector<DNSEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
}

// The events are given oldest first and must come back newest first. The query is lower-cased but
// an event's name is compared as stored, so "RACKER" becomes "racker" and is found in
// "Tracker.Example.NET", whereas "tracker" is not. The app's name matches regardless of its
// capital: "thunder" finds Thunderbird.
TEST(RecentLookups, NewestFirstNarrowedByBlockedAndText) {
    const std::vector<DNSEvent> events = {
        lookup(1, true, "Firefox", "ads.example.com"),
        lookup(2, false, "Thunderbird", "mail.example.org"),
        lookup(3, true, std::nullopt, "Tracker.Example.NET"),
        lookup(4, false, "Spotify", "audio.example.com"),
    };
    struct Case {
        bool onlyBlocked;
        const char* query;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {true, "", {"Tracker.Example.NET", "ads.example.com"}},
        {false,
         "",
         {"audio.example.com", "Tracker.Example.NET", "mail.example.org", "ads.example.com"}},
        {false, "EXAMPLE.COM", {"audio.example.com", "ads.example.com"}},
        {false, "thunder", {"mail.example.org"}},    // the app's name
        {false, "tracker", {}},                      // stored capitals
        {false, "RACKER", {"Tracker.Example.NET"}},  // a lower-case stretch
        {false, "Example.NET", {}},
        {false, "system", {}},  // an event without an app is found by its name only
        {false, " ads", {}},    // the query is not trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + (c.onlyBlocked ? " blocked" : ""));
        EXPECT_EQ(names(visibleLookups(events, c.onlyBlocked, c.query)), c.shown);
    }
}

// All 300 events are blocked, so the blocked filter drops none and the limit alone shortens the
// list. Numbers 299 down to 150 make exactly 150 rows; cutting before reversing would keep the
// oldest instead.
TEST(RecentLookups, AtMostTheNewest150AreDrawn) {
    std::vector<DNSEvent> events;
    for (int i = 0; i < 300; ++i) events.push_back(lookup(i, true));
    const auto shown = visibleLookups(events, true, "");
    ASSERT_EQ(shown.size(), 150u);
    EXPECT_EQ(shown.front().name, "host299.example.com");
    EXPECT_EQ(shown.back().name, "host150.example.com");
}

// The detail joins the app, the query type and the reason. A lookup without an app is shown as
// "System", a label made for the row only: searching for "system" does not find it.
TEST(RecentLookups, RowsAndMenus) {
    const LookupRow system = lookupRow(lookup(3, true, std::nullopt, "t.example.net"));
    EXPECT_EQ(system.detail, "System \u00B7 AAAA \u00B7 On your block list.");
    EXPECT_EQ(system.status, "Blocked");
    const LookupRow app = lookupRow(lookup(4, false));
    EXPECT_EQ(app.detail, "Firefox \u00B7 AAAA \u00B7 Not on any list you use.");
    EXPECT_EQ(app.status, "Allowed");

    // The menu offers the opposite of what happened. A blocked lookup can be allowed, for good or
    // for an hour; an allowed one can be blocked, with no timed variant.
    const auto blocked = lookupMenu(lookup(1, true, "Firefox", "ads.com"));
    ASSERT_EQ(blocked.size(), 3u);
    EXPECT_EQ(blocked[0].title, "Allow ads.com");
    EXPECT_EQ(blocked[1].title, "Allow ads.com for 1 hour");
    EXPECT_EQ(blocked[2].title, "Copy name");
    const auto allowed = lookupMenu(lookup(1, false, "Firefox", "ads.com"));
    ASSERT_EQ(allowed.size(), 2u);
    EXPECT_EQ(allowed[0].title, "Block ads.com");
    EXPECT_EQ(allowed[0].action, LookupAction::block);
    // Copying comes last in both menus, so its index depends on the lookup: 2 for a blocked one, 1
    // for an allowed one.
    EXPECT_EQ(allowed[1].action, LookupAction::copy);

    // The flag says whether DNS filtering is on. An empty list then means that no lookup has come
    // in yet; with filtering off the text points to the switch instead.
    EXPECT_EQ(lookupsEmptyText(true), "Nothing yet. Lookups appear here as apps make them.");
    EXPECT_EQ(lookupsEmptyText(false), "Turn on DNS filtering to see lookups.");
}

}  // namespace
}  // namespace velmora::protection

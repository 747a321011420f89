/*
 * Tests the blocklists from the hash up: domainHash and candidateHashes, then the DomainHashSet
 * that stores hashes with tag bits, then the parser, and last the DNSBlocklists store on disk. A
 * lookup depends on all of them, as a name and its parents are hashed and looked for in the sets
 * built from installed texts. The store tests compare three things that must agree: the text file,
 * index.json and what the store answers from memory.
 */
#include <gtest/gtest.h>

#include <thread>

#include "filter/stores/DNSBlocklists.hpp"
#include "model/Json.hpp"
#include "platform/base/Files.hpp"
#include "platform/base/Logger.hpp"
#include "tests/filter/stores/StoreFixture.hpp"

namespace velmora {
namespace {

// Sorted because the results are compared with sortedValues(). Repeats are not removed, so callers
// list each name once.
std::vector<std::uint64_t> hashesOf(std::initializer_list<const char*> names) {
    std::vector<std::uint64_t> hashes;
    for (const char* name : names) hashes.push_back(domainHash(name));
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

TEST(DomainHash, IsFNV1aOfTheBytes) {
    EXPECT_EQ(domainHash(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(domainHash("a"), 0xaf63dc4c8601ec8cULL);
    // The full name comes first, then each parent down to two labels; the bare last label "l4" is
    // left out. A name that is a single label, like "com" below, still yields its own hash.
    EXPECT_EQ(candidateHashes("l1.l2.l3.l4"),
              (std::vector<std::uint64_t>{domainHash("l1.l2.l3.l4"), domainHash("l2.l3.l4"),
                                          domainHash("l3.l4")}));
    EXPECT_EQ(candidateHashes("com"), std::vector<std::uint64_t>{domainHash("com")});
    // The walk, written plainly, for odd names too.
    auto walked = [](std::string_view name) {
        std::vector<std::uint64_t> hashes{domainHash(name)};
        for (auto dot = name.find('.'); dot != name.npos; dot = name.find('.', dot + 1)) {
            auto rest = name.substr(dot + 1);
            // A remainder without a dot is a bare last label, which ends the walk. For
            // "example.com." the remainder "com." still has a dot and is kept, then the empty
            // remainder stops it, giving two hashes.
            if (rest.find('.') == rest.npos) break;
            hashes.push_back(domainHash(rest));
        }
        return hashes;
    };
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "l" + std::to_string(i) + ".";
    deep += "example";
    const std::string longName = std::string(300, 'x') + "." + deep;  // past 255 characters
    for (std::string name : {"", ".", "..", "a..b.com", "example.com.", ".lead.example", "x.y",
                             deep.c_str(), longName.c_str()}) {
        EXPECT_EQ(candidateHashes(name), walked(name)) << name;
    }
    // The dots are found a word of eight bytes at a time: names of every length around the
    // word and mask edges, with dots at the first, the last and every third place.
    for (std::size_t length = 1; length <= 72; ++length) {
        std::string name(length, 'a');
        // A step of three shares no factor with eight, so in the longer names the dots fall on
        // every position within a word.
        for (std::size_t i = 0; i < length; i += 3) name[i] = '.';
        std::string edges(length, 'b');
        edges.front() = '.';
        edges.back() = '.';
        // Bytes 7 and 8 are the last of the first word and the first of the second, so two
        // adjacent dots straddle the boundary.
        if (length > 8) edges[7] = edges[8] = '.';
        for (const std::string& each : {name, edges}) {
            EXPECT_EQ(candidateHashes(each), walked(each)) << each;
        }
    }
}

TEST(DomainHashSet, MembershipDuplicatesAndZero) {
    std::vector<std::uint64_t> input;
    // Multiplying by an odd number modulo 2^64 maps different inputs to different outputs, so
    // these are 1000 distinct nonzero values. With one repeat and a zero added, the set must hold
    // 1001.
    for (std::uint64_t i = 1; i <= 1000; ++i) input.push_back(i * 0x9e3779b97f4a7c15ULL);
    input.push_back(input[0]);
    input.push_back(0);
    DomainHashSet set(input);
    EXPECT_EQ(set.size(), 1001u);
    for (auto v : input) EXPECT_TRUE(set.contains(v));
    EXPECT_FALSE(set.contains(12345));
    // A bucket of 64 bytes for 7 hashes, 70% full, costs 64 / 4.9, about 13.1 bytes a hash, just
    // under the 14 allowed.
    EXPECT_LE(set.memoryBytes(), 1001u * 14);  // buckets of 64 bytes for 7, at 70%
    // Zero is a legal hash, so an empty set must not mistake an unused slot for it.
    EXPECT_FALSE(DomainHashSet().contains(0));

    DomainHashSet tagged = DomainHashSet::withRoomFor(1000);  // mostly unused room
    tagged.insert(7, 1);
    // Inserting a hash again merges its tags: 1 | 4 gives 5. An absent hash reads as 0, so a
    // stored tag has to be nonzero to be noticed.
    tagged.insert(7, 4);
    tagged.insert(0, 2);
    tagged.shrinkToFit();
    EXPECT_EQ(tagged.tagsOf(7), 5);
    EXPECT_EQ(tagged.tagsOf(0), 2);
    EXPECT_EQ(tagged.tagsOf(8), 0);
    // Two hashes fit into one bucket, so shrinking must come down to a single 64-byte bucket.
    EXPECT_EQ(tagged.memoryBytes(), 64u);

    // Far more hashes than room was made for: the table grows, and hashes that spill past
    // full buckets are still found.
    DomainHashSet grown = DomainHashSet::withRoomFor(1);
    // The tags cycle through 1, 2 and 4, so a hash that lost its tag or took a neighbour's while
    // the table grew would show up below.
    for (std::uint64_t i = 0; i < 5000; ++i) grown.insert(i * 0x9e3779b97f4a7c15ULL, 1 << (i % 3));
    EXPECT_EQ(grown.size(), 5000u);
    for (std::uint64_t i = 0; i < 5000; ++i) {
        ASSERT_EQ(grown.tagsOf(i * 0x9e3779b97f4a7c15ULL), 1 << (i % 3)) << i;
    }
    // 5000 is the first multiplier not inserted, so this hash must be absent.
    EXPECT_EQ(grown.tagsOf(5000 * 0x9e3779b97f4a7c15ULL), 0);
}

TEST(BlocklistParse, LineForms) {
    struct Case {
        const char* text;
        std::vector<std::uint64_t> expected;
    };
    // The rows cover, in order: an address before a name is dropped; case is folded and repeats
    // merge; a leading dot goes and a line of dots yields nothing; a trailing comment is cut;
    // lines holding only localhost or an address yield nothing, even with brackets or a zone;
    // CRLF, a lone CR and LF all end a line; blank text yields nothing; and number-like text that
    // is no valid address counts as a name.
    const Case cases[] = {
        {"0.0.0.0 ads.example.com\nplain.example.org\n# comment only\n",
         hashesOf({"ads.example.com", "plain.example.org"})},
        {"Example.COM\nexample.com\n", hashesOf({"example.com"})},
        {".lead.example.\n....\n", hashesOf({"lead.example"})},
        {"tracker.example.net # trailing comment\n", hashesOf({"tracker.example.net"})},
        {"localhost\n127.0.0.1\n::1\n10.0.0.1 \t \n[fe80::1%en0]\n::ffff:1.2.3.4\n", {}},
        {"a.example\r\nb.example\rc.example\n\n\n",
         hashesOf({"a.example", "b.example", "c.example"})},
        {"   \t\n#\n", {}},
        {"1.2.3.4.5\n300.1.1.1\n", hashesOf({"1.2.3.4.5", "300.1.1.1"})},  // not addresses
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DNSBlocklists::parse(c.text).sortedValues(), c.expected) << c.text;
    }
    EXPECT_EQ(DNSBlocklists::parse("a.example\r\nb.example\r\n"),
              DNSBlocklists::parse("a.example\nb.example\n"));
    // Invalid UTF-8 is replaced, not dropped: the name still counts, with U+FFFD in it.
    EXPECT_EQ(DNSBlocklists::parse("bad\xff.example\n").sortedValues(),
              hashesOf({"bad\xEF\xBF\xBD.example"}));
}

struct BlocklistTest : ::testing::Test, testing::StoreFixture {
    ScopedLogCapture log;
    // StoreFixture is a base class, so directory is ready before this initialiser reads it.
    std::string listsDir = directory.path + "/blocklists";
};

TEST_F(BlocklistTest, InstallWritesTextAndIndexAndLogs) {
    DNSBlocklists store(directory, dispatcher.clock());
    const std::string text = "0.0.0.0 ads.example.com\nplain.example.org\n# comment\n";
    // The count covers names only, so the comment line is left out of it, yet the text file must
    // keep that line as it was given.
    EXPECT_EQ(store.install("ads_trackers", 7, text), 2);
    EXPECT_EQ(readFile(listsDir + "/ads_trackers.txt"), text);
    auto index = json::decode<std::vector<DNSListInfo>>(*readFile(listsDir + "/index.json"));
    ASSERT_EQ(index.size(), 1u);
    // The install time can be compared exactly only because the dispatcher's clock stands still
    // between the install and this check.
    EXPECT_EQ(index[0], (DNSListInfo{"ads_trackers", 7, 2, Date{dispatcher.clock().now()}}));
    EXPECT_EQ(store.installedLists(), index);
    EXPECT_TRUE(
        log.sink().contains(LogLevel::info, "blocklist ads_trackers v7 installed, 2 entries"));
}

TEST_F(BlocklistTest, RefusedIdsChangeNothing) {
    DNSBlocklists store(directory, dispatcher.clock());
    // An id becomes part of a file name, so an unlisted word, a path that climbs out of the
    // directory and a known id in the wrong case must all be refused.
    for (const char* id : {"social", "../policy", "", "ADS_TRACKERS"}) {
        EXPECT_EQ(store.install(id, 1, "a.example\n"), 0) << id;
    }
    // Not even an index file may appear, and the refusal is not logged either.
    EXPECT_EQ(listDirectory(listsDir), std::vector<std::string>{});
    EXPECT_TRUE(store.installedLists().empty());
    EXPECT_TRUE(log.sink().records().empty());
}

TEST_F(BlocklistTest, LookupWalksParentsAndHonoursCategoryOrder) {
    DNSBlocklists store(directory, dispatcher.clock());
    store.install("ads_trackers", 1, "shared.example\nads.example.com\ncom\n");
    store.install("malware_phishing", 1, "shared.example\nevil.example\n");
    using Cats = std::vector<std::string>;
    // Two labels are dropped before "ads.example.com" matches, and the answer is the category, not
    // the matching name.
    EXPECT_EQ(store.lookup("x.y.ads.example.com", {"ads_trackers"}), "ads_trackers");
    EXPECT_EQ(store.lookup("example.com", {"ads_trackers"}), std::nullopt);  // "com" alone never
    // The caller's order decides: malware_phishing wins here although ads_trackers was installed
    // first.
    EXPECT_EQ(store.lookup("shared.example", Cats{"malware_phishing", "ads_trackers"}),
              "malware_phishing");
    // No telemetry list is installed; such a category is passed over and does not end the search.
    EXPECT_EQ(store.lookup("shared.example", Cats{"telemetry", "ads_trackers"}), "ads_trackers");
    EXPECT_EQ(store.lookup("evil.example", Cats{"ads_trackers"}), std::nullopt);
    EXPECT_EQ(store.lookup("evil.example", Cats{}), std::nullopt);
    // Ten categories without a list come first, so the match depends on the eleventh being looked
    // at too.
    Cats many(10, "telemetry");
    many.push_back("malware_phishing");
    EXPECT_EQ(store.lookup("a.evil.example", many), "malware_phishing");
    // Deep and long names: the listed parent lies past the first batch of probes.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "l" + std::to_string(i) + ".";
    // With 40 labels in front, "ads.example.com" is only the 41st candidate.
    EXPECT_EQ(store.lookup(deep + "ads.example.com", {"ads_trackers"}), "ads_trackers");
    EXPECT_EQ(store.lookup(std::string(300, 'x') + "." + deep + "evil.example",
                           Cats{"ads_trackers", "malware_phishing"}),
              "malware_phishing");
}

TEST_F(BlocklistTest, LoadSkipsMissingFilesAndForeignIds) {
    {
        // This store is destroyed before the files are changed, so the second one can know only
        // what is on disk.
        DNSBlocklists store(directory, dispatcher.clock());
        store.install("ads_trackers", 3, "ads.example\n");
        store.install("telemetry", 4, "t.example\n");
    }
    ASSERT_TRUE(removeFile(listsDir + "/telemetry.txt"));
    // An index entry naming a file outside the accepted ids is never read.
    ASSERT_TRUE(writeFileAtomically(directory.path + "/secret.txt", "secret.example\n"));
    auto index = json::decode<std::vector<DNSListInfo>>(*readFile(listsDir + "/index.json"));
    // The id resolves to the secret.txt written above, which does exist, so the failed lookup
    // below shows that the id was refused and not that the file was absent.
    index.push_back({"../secret", 1, 1, Date{0}});
    ASSERT_TRUE(writeFileAtomically(listsDir + "/index.json", json::encode(index)));

    DNSBlocklists loaded(directory, dispatcher.clock());
    auto lists = loaded.installedLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].id, "ads_trackers");
    EXPECT_EQ(lists[0].version, 3);
    EXPECT_EQ(loaded.lookup("ads.example", {"ads_trackers"}), "ads_trackers");
    EXPECT_EQ(loaded.lookup("secret.example", {"../secret"}), std::nullopt);
}

TEST_F(BlocklistTest, BadIndexStartsEmpty) {
    ASSERT_TRUE(createDirectories(listsDir));
    // This is valid JSON of the wrong shape, an object where a list is expected; loading must end
    // with no lists and not throw.
    ASSERT_TRUE(writeFileAtomically(listsDir + "/index.json", "{\"id\":1}"));
    DNSBlocklists loaded(directory, dispatcher.clock());
    EXPECT_TRUE(loaded.installedLists().empty());
}

TEST_F(BlocklistTest, OverlappingInstallsLeaveFileSetAndIndexOnOneVersion) {
    DNSBlocklists store(directory, dispatcher.clock());
    // Version v yields v + 1 names that carry the version, so version 2 gives v2n0, v2n1 and v2n2.
    // No two versions share a name or a length, which makes any mixture visible.
    auto listOf = [](int version) {
        std::string text;
        for (int i = 0; i <= version; ++i)
            text += "v" + std::to_string(version) + "n" + std::to_string(i) + ".example\n";
        return text;
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> installers;
        for (int v = 1; v <= 4; ++v) {
            // v is captured by value because the loop goes on changing it; the rest may be
            // captured by reference because the threads are joined within the round.
            installers.emplace_back([&, v] { store.install("telemetry", v, listOf(v)); });
        }
        for (auto& t : installers) t.join();
        // Any of the four versions may win. The test takes the winner from memory and requires the
        // index, the text file and the lookup to match it.
        auto info = store.installedLists();
        ASSERT_EQ(info.size(), 1u);
        auto index = json::decode<std::vector<DNSListInfo>>(*readFile(listsDir + "/index.json"));
        ASSERT_EQ(index.size(), 1u);
        EXPECT_EQ(index[0], info[0]);
        EXPECT_EQ(readFile(listsDir + "/telemetry.txt"), listOf(static_cast<int>(info[0].version)));
        EXPECT_EQ(store.lookup("v" + std::to_string(info[0].version) + "n0.example", {"telemetry"}),
                  "telemetry");
    }
}

}  // namespace
}  // namespace velmora

// The review list: changed apps first, each app once, four at most, and a count that takes
// every mark; the texts of one row.
#include <gtest/gtest.h>

#include "app/screens/activity/ReviewList.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// App i is dated i seconds before kNow, so app 0 is the latest and a list sorted latest first runs
// 0, 1, 2 and so on. The tests below rely on this order.
AppState withApps(std::size_t count) {
    AppState s = AppState::initial(fx::kNow);
    for (std::size_t i = 0; i < count; ++i) {
        AppProfile p = fx::app(i, fx::kNow - static_cast<double>(i));
        s.apps[p.key()] = p;
    }
    return s;
}

// Reduces the list to its keys, in row order, so one comparison checks order, duplicates and
// length together.
std::vector<std::string> keys(const ReviewList& list) {
    std::vector<std::string> out;
    for (const auto& p : list.entries) out.push_back(p.key());
    return out;
}

TEST(ReviewList, ChangedAppsComeFirstAndEachAppOnce) {
    AppState s = withApps(4);
    s.apps[fx::appKey(0)].needsReview = true;
    s.apps[fx::appKey(1)].needsReview = true;
    s.apps[fx::appKey(1)].identityChanged = true;  // both marks
    s.apps[fx::appKey(3)].identityChanged = true;
    // Apps 1 and 3 lead because they changed, although app 0 was seen later. The count adds marks,
    // not rows: two needsReview and two identityChanged make 4, over three entries.
    ReviewList list = reviewList(s);
    EXPECT_EQ(keys(list), (std::vector<std::string>{fx::appKey(1), fx::appKey(3), fx::appKey(0)}));
    EXPECT_EQ(list.count, 4u) << "an app with both marks counts twice";
    EXPECT_FALSE(list.empty());
}

TEST(ReviewList, KeepsFourRowsButCountsEveryApp) {
    AppState s = withApps(6);
    // Six marks against four rows: the limit cuts the entries but must leave the count whole, and
    // apps 4 and 5, the oldest, drop out.
    for (auto& [key, p] : s.apps) p.needsReview = true;
    ReviewList list = reviewList(s);
    EXPECT_EQ(keys(list), (std::vector<std::string>{fx::appKey(0), fx::appKey(1), fx::appKey(2),
                                                    fx::appKey(3)}))
        << "latest lastSeen first";
    EXPECT_EQ(list.count, 6u);

    // Now each app has both marks, 6 × 2 = 12, while the rows still stop at four.
    for (auto& [key, p] : s.apps) p.identityChanged = true;
    list = reviewList(s);
    EXPECT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.count, 12u);

    // Apps without a mark don't enter the list at all.
    EXPECT_TRUE(reviewList(withApps(3)).empty());
}

TEST(ReviewList, RowTexts) {
    AppProfile p = fx::app(0);
    // 180 seconds before now gives "3 min ago".
    p.firstSeen = fx::kNow - 180;
    EXPECT_EQ(reviewRowTexts(p, fx::kNow), (ReviewRowTexts{"First seen 3 min ago", false}));
    // A changed identity replaces the "First seen" text and sets the row's flag. With no
    // previousSigner the text falls back to "different signature"; once one is known, it is named
    // instead.
    p.identityChanged = true;
    EXPECT_EQ(reviewRowTexts(p, fx::kNow), (ReviewRowTexts{"Changed · different signature", true}));
    p.previousSigner = "Identified developer (ABCDE12345)";
    EXPECT_EQ(reviewRowTexts(p, fx::kNow),
              (ReviewRowTexts{"Changed · Identified developer (ABCDE12345)", true}));
}

}  // namespace
}  // namespace velmora

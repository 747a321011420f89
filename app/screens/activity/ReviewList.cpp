/*
 * Merges the changed apps and the apps needing review into one short list with a total, and words
 * a row by whether the app's identity changed.
 */
#include "app/screens/activity/ReviewList.hpp"

#include "app/core/DerivedViews.hpp"
#include "app/design/Formatters.hpp"

namespace velmora {

ReviewList reviewList(const AppState& state) {
    const std::vector<AppProfile> changed = changedApps(state);
    const std::vector<AppProfile> needing = appsNeedingReview(state);
    ReviewList list;
    // Taken before the cut: 3 changed and 2 needing review, one of these also changed, give a
    // count of 5 but 4 entries.
    list.count = changed.size() + needing.size();
    for (const AppProfile& profile : changed) {
        if (list.entries.size() == kReviewRowsShown) return list;
        list.entries.push_back(profile);
    }
    for (const AppProfile& profile : needing) {
        if (list.entries.size() == kReviewRowsShown) break;
        // A changed app belongs to the first loop, so it is skipped here rather than listed twice.
        if (!profile.identityChanged) list.entries.push_back(profile);
    }
    return list;
}

ReviewRowTexts reviewRowTexts(const AppProfile& profile, Date now) {
    if (profile.identityChanged) {
        return {"Changed · " + profile.previousSigner.value_or("different signature"), true};
    }
    return {"First seen " + relativeTime(profile.firstSeen, now), false};
}

}  // namespace velmora

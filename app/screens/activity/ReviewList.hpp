#pragma once
// The apps the overview offers for review: changed apps first, then the new ones that did not
// change, at most four, with the count beside the list's title and the texts of one row.

#include <cstddef>
#include <string>
#include <vector>

#include "app/core/AppState.hpp"
#include "model/Date.hpp"

namespace velmora {

inline constexpr std::size_t kReviewRowsShown = 4;

struct ReviewList {
    std::vector<AppProfile> entries;  // at most kReviewRowsShown
    // Changed apps plus apps needing review: an app with both marks counts twice.
    std::size_t count = 0;
    bool empty() const { return count == 0; }
};
ReviewList reviewList(const AppState& state);

// What a review row offers: "Review" for a changed app, "Block" and "Allow" otherwise.
struct ReviewRowTexts {
    std::string detail;   // "Changed · <previous signer>" or "First seen 3 min ago"
    bool changed = false;  // the detail in the warning colour, and the one "Review" button
    friend bool operator==(const ReviewRowTexts&, const ReviewRowTexts&) = default;
};
ReviewRowTexts reviewRowTexts(const AppProfile& profile, Date now);

}  // namespace velmora

#pragma once
// The one table of user-visible words that name a macOS place, device, vendor or mechanism,
// with the words a Linux user sees in their place. Texts are built from the left column's
// phrases through linuxWording(), so every replacement is made (and tested) here.

#include <string_view>

namespace velmora {

// The Linux words for a phrase of the table; any other phrase is returned unchanged.
std::string_view linuxWording(std::string_view phrase);

}  // namespace velmora

#pragma once
// The portal serves every blocklist as a gzip file. The app reads the gzip framing itself and
// inflates only the raw DEFLATE body, refusing any file whose announced size is above a limit
// before it inflates anything, and any body that inflates to more than it announced.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The largest inflated list the updater accepts: 256 MiB.
inline constexpr std::uint64_t kBlocklistSizeLimit = 268'435'456;

// The inflated bytes of a one-member gzip file, or nothing when the file is not acceptable
// (bad framing, announced size above `limit`, bad DEFLATE data, or an inflated length other
// than the trailer's). The CRC-32 is not compared.
std::optional<std::string> decompressList(std::string_view file, std::uint64_t limit);

}  // namespace velmora

#include <gtest/gtest.h>

#include "app/core/BlocklistUnpacking.hpp"
#include "support/GzipFile.hpp"

namespace velmora {
namespace {

using testing::GzipOptions;
using testing::gzipFramed;
using testing::gzipText;

const std::string kList = "ads.example\ntracker.example\n";

TEST(BlocklistUnpacking, FramingsThatUnpack) {
    struct Case {
        const char* what;
        GzipOptions options;
    };
    const Case cases[] = {
        {"plain", {}},
        {"name and comment", {.flags = 8 | 16, .name = "list.txt", .comment = "a comment"}},
        {"extra field and header CRC", {.flags = 4 | 2, .extra = "xyzw"}},
        {"ignored bits 1, 32, 64, 128", {.flags = 1 | 32 | 64 | 128}},
        {"wrong CRC, right size", {.crcXor = 0xdeadbeef}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decompressList(gzipText(kList, c.options), kBlocklistSizeLimit), kList) << c.what;
    }
}

TEST(BlocklistUnpacking, FilesThatAreRefused) {
    struct Case {
        const char* what;
        std::string file;
    };
    const std::string body = testing::deflateRaw(kList);
    const Case cases[] = {
        {"plain text", kList},
        {"method 9", gzipText(kList, {.method = 9})},
        {"name without its zero byte", gzipFramed("", "", {.flags = 8, .name = "list.txt", .nameUnterminated = true})},
        {"extra field longer than the file",
         std::string("\x1f\x8b\x08\x04\0\0\0\0\0\x03\xff\xff", 12) + std::string(20, '\0')},
        {"announces one byte more", gzipText(kList, {.announcedSizeDelta = 1})},
        {"announces one byte less", gzipText(kList, {.announcedSizeDelta = -1})},
        {"not DEFLATE data", gzipFramed(kList, "\xff\xfe\xfd\xfc")},
        {"body cut short", gzipFramed(kList, body.substr(0, body.size() / 2))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decompressList(c.file, kBlocklistSizeLimit), std::nullopt) << c.what;
    }
}

TEST(BlocklistUnpacking, EighteenBytesHoldNoBody) {
    const std::string empty = gzipFramed("", "");
    ASSERT_EQ(empty.size(), 18u);
    EXPECT_EQ(decompressList(empty, kBlocklistSizeLimit), std::nullopt);
    // The shortest DEFLATE stream (a final empty fixed block) is two bytes.
    const std::string shortest = gzipFramed("", std::string("\x03\x00", 2));
    EXPECT_EQ(decompressList(shortest, kBlocklistSizeLimit), std::optional<std::string>(""));
    EXPECT_EQ(decompressList(gzipFramed("", "\x03"), kBlocklistSizeLimit), std::nullopt)
        << "a body of one byte is inflated, and is too short";
}

TEST(BlocklistUnpacking, TheLimitHoldsBeforeAnyInflating) {
    const std::string text(1000, 'a');
    EXPECT_EQ(decompressList(gzipText(text), 1000), text) << "a size equal to the limit";
    EXPECT_EQ(decompressList(gzipText(text), 999), std::nullopt) << "the limit plus one";
    // Announces the limit plus one but carries garbage: refused without looking at the body.
    EXPECT_EQ(decompressList(gzipFramed(std::string(1001, 'a'), "garbage"), 1000), std::nullopt);
}

TEST(BlocklistUnpacking, ABombThatAnnouncesLittleIsStoppedAtTheAnnouncedSize) {
    // 64 MiB of zeros deflate to about 64 KiB; the trailer claims 100 bytes.
    const std::string huge(64u << 20, '\0');
    std::string bomb = gzipText(huge);
    bomb.replace(bomb.size() - 4, 4, std::string("\x64\0\0\0", 4));
    EXPECT_EQ(decompressList(bomb, kBlocklistSizeLimit), std::nullopt);
    // The same within the limit but announced modulo 2^32 as the true size is accepted only
    // when it matches; 64 MiB is below 2^32, so this one is honest and unpacks.
    EXPECT_EQ(decompressList(gzipText(huge), kBlocklistSizeLimit)->size(), huge.size());
}

}  // namespace
}  // namespace velmora

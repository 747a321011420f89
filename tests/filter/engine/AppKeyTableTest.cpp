// The app key table finds every key it was made from and nothing else, whatever the lengths.
#include "filter/engine/AppKeyTable.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(AppKeyTable, FindsEachKeyAndNoOther) {
    std::vector<std::string> keys;
    for (int length = 0; length <= 24; ++length) keys.push_back(std::string(length, 'k'));
    for (int i = 0; i < 300; ++i) keys.push_back("deb:pkg:/usr/bin/app" + std::to_string(i));
    const AppKeyTable table(keys);
    for (std::uint32_t n = 0; n < keys.size(); ++n) EXPECT_EQ(table.find(keys[n]), n) << keys[n];
    for (const char* absent : {"kkkkkkkkkkkkkkkkkkkkkkkkk", "K", "deb:pkg:/usr/bin/app300",
                               "deb:pkg:/usr/bin/app1 ", "eb:pkg:/usr/bin/app1"}) {
        EXPECT_EQ(table.find(absent), AppKeyTable::npos) << absent;
    }
    EXPECT_EQ(AppKeyTable().find(""), AppKeyTable::npos);
    EXPECT_EQ(AppKeyTable(std::vector<std::string>{}).find("k"), AppKeyTable::npos);
}

}  // namespace
}  // namespace velmora

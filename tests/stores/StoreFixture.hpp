#pragma once

#include "filter/stores/DataDirectory.hpp"
#include "platform/base/ManualDispatcher.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora::testing {

// A private data directory in a fresh temporary folder and a manual dispatcher.
struct StoreFixture {
    TempDirectory temp;
    ManualDispatcher dispatcher;
    DataDirectory directory = prepareDataDirectory(temp.file("VelmoraVPNFirewall"));

    std::string file(const std::string& name) const { return directory.path + "/" + name; }
};

}  // namespace velmora::testing

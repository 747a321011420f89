// The fwctl program: see tools/Fwctl.hpp.
#include <iostream>
#include <string>
#include <vector>

#include "tools/Fwctl.hpp"
#include "tools/FwctlPeerCheck.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return velmora::runFwctl(args, velmora::extensionPeerCheck(), std::cout, std::cerr);
}

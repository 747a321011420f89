// The fwctl program: see tools/Fwctl.hpp.
#include <iostream>
#include <string>
#include <vector>

#include "platform/channel/peercheck/TeamPeerCheck.hpp"
#include "tools/Fwctl.hpp"

int main(int argc, char** argv) {
    // Starting at argv + 1 drops the program name, so "fwctl register" passes the single element
    // "register".
    std::vector<std::string> args(argv + 1, argv + argc);
    return velmora::runFwctl(args, velmora::teamPeerCheck(), std::cout, std::cerr);
}

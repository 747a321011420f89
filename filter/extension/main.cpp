#include <cstdio>
#include <cstdlib>

#include "filter/extension/ExtensionProcess.hpp"

// The core's queues and timers live as long as the process: no static destructor may run
// while they still do, so the process ends without them once the stores are flushed.
int main(int argc, char** argv) {
    const int status = velmora::runExtension(argc, argv);
    std::fflush(nullptr);
    std::_Exit(status);
}

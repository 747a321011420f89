#include "filter/extension/ExtensionProcess.hpp"

int main(int argc, char** argv) { return velmora::runExtension(argc, argv); }

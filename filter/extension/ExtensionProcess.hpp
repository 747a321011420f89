#pragma once
// The VelmoraFilter process: the control-channel server (listener first), the one core, the
// content filter and the DNS proxy on the flow source this process may use, and a clean stop on
// SIGTERM or SIGINT.

namespace velmora {

/// Runs the extension until it is told to stop; returns the process's exit status.
int runExtension(int argc, char** argv);

}  // namespace velmora

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// Facts about the running process that the stores and the service need.
std::optional<std::string> environmentValue(const char* name);  // absent when unset or empty
bool runningAsRoot();
std::string homeDirectory();   // $HOME, else the password database's entry; may be empty
std::string executablePath();  // the running program's file, empty if unknown
// Raises the soft limit on open descriptors to the hard limit, or to `ceiling` when the hard
// limit is higher (a limit never goes down); returns the soft limit in force afterwards.
std::uint64_t raiseDescriptorLimit(std::uint64_t ceiling = 65536);

}  // namespace velmora

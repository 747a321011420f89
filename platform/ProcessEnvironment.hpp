#pragma once

#include <optional>
#include <string>

namespace velmora {

// Facts about the running process that the stores and the service need.
std::optional<std::string> environmentValue(const char* name);  // absent when unset or empty
bool runningAsRoot();
std::string homeDirectory();   // $HOME, else the password database's entry; may be empty
std::string executablePath();  // the running program's file, empty if unknown

}  // namespace velmora

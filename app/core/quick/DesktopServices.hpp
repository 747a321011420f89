#pragma once
// The Linux desktop behind the app model's services: applications found by their desktop
// entry in the XDG data folders and started through it, web pages opened in the default
// browser, and the physical network read from the kernel through the Linux dynamic store.

#include <optional>
#include <string>

#include "filter/identity/PhysicalNetwork.hpp"

namespace velmora {

// The path of "<appID>.desktop" in the applications folders, or nothing.
std::optional<std::string> findDesktopApplication(const std::string& appID);
// Starts the application of a desktop entry (through "gio launch", else "gtk-launch").
void openDesktopApplication(const std::string& desktopEntry);
void openWebPage(const std::string& url);
// The physical network in use, read now.
std::optional<PhysicalNetwork> currentPhysicalNetwork();

}  // namespace velmora

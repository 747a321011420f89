#pragma once
// Hears about changes to one file: its creation, replacement (an atomic rename over it), a write
// or its removal. On Linux an inotify watch on the file's folder, so that replacing the file
// keeps being heard; the callback runs on the watch's own thread.

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class FileWatch {
  public:
    virtual ~FileWatch() = default;  // after it returns the callback never runs again
};

// None, with the reason, when the folder cannot be watched.
std::unique_ptr<FileWatch> watchFile(const std::string& path, std::function<void()> changed,
                                     std::string* why);

}  // namespace velmora

#pragma once
// What the app reads of a desktop entry (a ".desktop" file): the program its Exec= line names
// and its name. The entry is only read: its command is never run or handed to a shell.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct DesktopEntry {
    std::optional<std::string> name;  // Name= of the [Desktop Entry] group
    std::optional<std::string> exec;  // Exec= of the same group, as written
};

DesktopEntry parseDesktopEntry(std::string_view text);

// The program of an Exec= value: its first word, unquoted; nothing when there is none.
std::optional<std::string> desktopExecProgram(std::string_view exec);

// The executable a program name stands for: an absolute path as it is, a bare name looked up
// in the directories of `searchPath` (PATH's form); symbolic links resolved, as the running
// process would show it. Nothing for a relative path, or no regular executable file.
std::optional<std::string> resolveProgram(std::string_view program, std::string_view searchPath);

// The executable that opening an application from its entry starts: the Exec= program,
// resolved as above. The program is started directly, without a shell and without the
// entry's arguments; nothing when the entry names no program that exists.
std::optional<std::string> desktopEntryExecutable(std::string_view entryText,
                                                  std::string_view searchPath);

}  // namespace velmora

// The user's recycle bin: the freedesktop.org trash.
#pragma once
#include <string>

namespace platform {

// Throws the file at path (UTF-8) away as the current backend does: into the user's trash
// (MoveToDesktopTrash), or deleted when the backend has no trash (the headless one). True when
// the file has left its folder.
bool MoveToTrash(const std::string& path);

// Moves the file into the trash under $XDG_DATA_HOME/Trash (else ~/.local/share/Trash): the file
// goes to "files" under a name not taken there, and a ".trashinfo" beside it in "info" records
// its absolute path and the time. A file on another file system than the trash is deleted
// instead. True when the file has left its folder.
bool MoveToDesktopTrash(const std::string& path);

}  // namespace platform

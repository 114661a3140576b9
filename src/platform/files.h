// File-system helpers of the platform layer. Paths given here are already UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Writes bytes to a temporary file beside path, checks every write and the close, then renames
// it over path, so a crash or a full disk never leaves a half-written file or loses the old one.
// On failure the old file is untouched and the temporary file removed; returns false. The folder
// is synced after the rename so that the new name survives a power loss; a failed sync also
// returns false (the new file is in place then).
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

// Removes the temporary files WriteFileAtomically left in the folder that holds path when its
// process died mid-write: "<name>.tmp<pid>" whose process is gone, where <name> has path's
// extension (writing "save/data001.sav" clears the leftovers of every ".sav" file there). Those
// of running processes stay, and so does every other file, whatever it is called: a user's
// "notes.tmp123" is not ours to delete. A path without an extension clears nothing.
void RemoveStaleTemporariesBeside(const std::string& path);

// Reads a whole regular file (a folder or a missing file fails). max_size guards against
// enormous inputs; returns false when the file is larger.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out,
                   std::size_t max_size = std::size_t(1) << 31);

// What a read of a file that need not exist found.
enum class FileRead {
  READ,
  ABSENT,      // no file at the path: nothing, a folder or the like, or a path through a plain file
  UNREADABLE,  // a file that may be there but cannot be read: no permission, an input error,
               // larger than max_size
};
// ReadWholeFile, telling a file that is not there from one that is there but cannot be read.
FileRead ReadFileIfPresent(const std::string& path, std::vector<std::uint8_t>& out, std::size_t max_size);

// Renames from to to, unless something is at to already; false (nothing moved) then and on any
// failure. The folder is synced afterwards, so the new name survives a power loss.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

bool IsRegularFile(const std::string& path);

}  // namespace platform

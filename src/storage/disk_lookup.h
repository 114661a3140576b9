// Finds the entries of a path on disk one component at a time, the way the data expects: the
// game's files were named on a file system that ignores case, so a component matches an entry
// whose name differs only in case (by the archive's own rule, ArchiveUpperCaseName, so loose
// folders and archives agree). Wildcard characters are ordinary characters.
//
// Names arrive as Shift-JIS and become UTF-8 only here, at the file system. What a folder holds
// is listed once and kept until the folder's change time moves, so resolving many files of one
// folder lists it once (a folder changed in the last two seconds is listed at each lookup, as
// its times may not move for a change that soon); an exact-case name needs no listing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class DiskEntry { ABSENT, FILE, DIRECTORY, OTHER };

// A path being walked, in the encoding of each side.
struct DiskPath {
  std::string utf8;  // for the file system; empty is the current folder
  std::string sjis;  // for the system's own file streams
};

class DiskLookup {
 public:
  // Looks name (one component, Shift-JIS) up inside path and appends the entry's real name to
  // path; when there is no such entry (or path is no folder) appends name as given. An empty
  // name at the start of a path, or one that begins with a separator, stands for the root.
  DiskEntry Step(DiskPath& path, std::string_view name);

 private:
  struct Listing {
    // The folder as it was listed: the same folder (the current one may change) and unchanged.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    // Changed long enough before it was listed that any later change moves its times; an
    // unsettled listing is taken again at the next lookup.
    bool settled = false;
    // Folded Shift-JIS name and real UTF-8 name, sorted: a name is found by binary search, and
    // among names differing only in case the first real name in byte order is always chosen.
    std::vector<std::pair<std::string, std::string>> names;
  };
  // The listing of folder (UTF-8; "" is the current folder), refreshed when it changed; null
  // when it cannot be read.
  const Listing* List(const std::string& folder);

  std::unordered_map<std::string, Listing> listings_;
};

#include "storage/disk_lookup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "platform/sjis.h"
#include "storage/archive_name.h"

namespace {

// The coarsest step in which a file system keeps a folder's times (FAT's two seconds).
constexpr std::int64_t kTimeGrainNs = 2'000'000'000;

std::int64_t Ns(const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

DiskEntry Kind(const std::string& utf8) {
  struct stat st;
  if (::stat(utf8.empty() ? "." : utf8.c_str(), &st) != 0) return DiskEntry::ABSENT;
  if (S_ISREG(st.st_mode)) return DiskEntry::FILE;
  if (S_ISDIR(st.st_mode)) return DiskEntry::DIRECTORY;
  return DiskEntry::OTHER;
}

}  // namespace

DiskEntry DiskLookup::Step(DiskPath& path, std::string_view name) {
  if (path.utf8.empty() && path.sjis.empty() && (name.empty() || name.front() == '/')) {
    // The root: "" from a lone leading separator, "//host" from a doubled one.
    std::size_t slashes = 0;
    while (slashes < name.size() && name[slashes] == '/') ++slashes;
    path.utf8 = path.sjis = std::string(std::max<std::size_t>(slashes, 1), '/');
    name.remove_prefix(slashes);
    if (name.empty()) return DiskEntry::DIRECTORY;
  }

  const std::string& folder = path.utf8;
  const std::string exact = Join(folder, platform::ToUtf8(name));
  DiskEntry kind = Kind(exact);
  if (kind == DiskEntry::ABSENT && !name.empty()) {
    if (const Listing* listing = List(folder)) {
      const std::string folded = ArchiveUpperCaseName(name);
      const auto it = std::lower_bound(
          listing->names.begin(), listing->names.end(), folded,
          [](const auto& entry, const std::string& key) { return entry.first < key; });
      if (it != listing->names.end() && it->first == folded) {
        std::string found = Join(folder, it->second);
        kind = Kind(found);
        if (kind != DiskEntry::ABSENT) {  // else gone since the listing
          path.utf8 = std::move(found);
          path.sjis = Join(path.sjis, platform::ToSjis(it->second));
          return kind;
        }
      }
    }
  }
  path.utf8 = exact;
  path.sjis = Join(path.sjis, std::string(name));
  return kind;
}

const DiskLookup::Listing* DiskLookup::List(const std::string& folder) {
  const char* at = folder.empty() ? "." : folder.c_str();
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct stat st;
  if (::stat(at, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  const std::int64_t mtime = Ns(st.st_mtim);
  const std::int64_t ctime = Ns(st.st_ctim);
  auto it = listings_.find(folder);
  const auto device = static_cast<std::uint64_t>(st.st_dev);
  const auto inode = static_cast<std::uint64_t>(st.st_ino);
  if (it != listings_.end() && it->second.settled && it->second.device == device &&
      it->second.inode == inode && it->second.mtime_ns == mtime && it->second.ctime_ns == ctime)
    return &it->second;

  DIR* dir = ::opendir(at);
  if (!dir) return nullptr;
  Listing listing;
  listing.device = device;
  listing.inode = inode;
  listing.mtime_ns = mtime;
  listing.ctime_ns = ctime;
  // The times are as coarse as the file system keeps them: a folder changed within that step
  // before the clock was read may change again without its times moving, so such a listing
  // serves this lookup only.
  listing.settled = std::max(mtime, ctime) < Ns(now) - kTimeGrainNs;
  while (const dirent* e = ::readdir(dir)) {
    std::string real = e->d_name;
    if (real == "." || real == "..") continue;
    // A name with characters Shift-JIS lacks cannot be asked for; leave it out rather than let
    // its '?' stand-ins match a literal '?'.
    const std::string sjis = platform::ToSjis(real);
    if (platform::ToUtf8(sjis) != real) continue;
    listing.names.emplace_back(ArchiveUpperCaseName(sjis), std::move(real));
  }
  ::closedir(dir);
  std::sort(listing.names.begin(), listing.names.end());
  return &(listings_[folder] = std::move(listing));
}

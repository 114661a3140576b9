/*
 * Gives the platform layer durable writes, careful reads and a rename that never replaces.
 * WriteFileAtomically writes a sibling named by TempPathFor, syncs it, renames it into place and
 * syncs the folder; RemoveStaleTemporariesBeside later finds such siblings through TempOwner and
 * deletes those whose process is gone.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// TempPathFor writes this mark and TempOwner looks for it; the two must agree or leftovers are
// never found.
constexpr const char kTempMark[] = ".tmp";

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is only durable once the folder that holds the new name is synced too.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// "save/data001.sav" written by process 4242 goes through "save/data001.sav.tmp4242", so two
// processes never share a temporary and its owner can be read back from the name.
std::string TempPathFor(const std::string& path) { return path + kTempMark + std::to_string(::getpid()); }

// The extension of a file name, dot included ("data001.sav" gives ".sav"), or empty.
std::string_view ExtensionOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return {};
  return name.substr(dot);
}

// The process id a name of TempPathFor's making carries when the file it stands for has the
// given extension ("<stem><extension>.tmp<pid>"), or 0.
pid_t TempOwner(std::string_view name, std::string_view extension) {
  // Worked through: "data001.sav.tmp4242" with ".sav" has target "data001.sav" and gives 4242;
  // "notes.tmp4242" lacks ".sav" and ".sav.tmp4242" has nothing before the extension, so both give
  // 0.
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == 0 || mark == std::string_view::npos) return 0;
  const std::string_view target = name.substr(0, mark);
  if (extension.empty() || target.size() <= extension.size() ||
      target.substr(target.size() - extension.size()) != extension)
    return 0;
  const std::string_view digits = name.substr(mark + sizeof kTempMark - 1);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return static_cast<pid_t>(std::atol(std::string(digits).c_str()));
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  const std::string tmp = TempPathFor(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  auto* p = static_cast<const char*>(data);
  std::size_t left = size;
  bool ok = true;
  // write may take fewer bytes than asked, so the loop resumes where it stopped; EINTR is retried
  // and a zero count ends it as a failure.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data are synced before the rename, so the name never points at unsynced bytes; a failed
  // close also counts.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  return SyncFolder(FolderOf(path));
}

void RemoveStaleTemporariesBeside(const std::string& path) {
  const std::string folder = FolderOf(path);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const pid_t self = ::getpid();
  const std::string_view extension = ExtensionOf(path);
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TempOwner(entry->d_name, extension);
    // kill with signal 0 only probes: success or EPERM (another user's process) keeps the file,
    // and only ESRCH, no such process, lets it go.
    if (owner <= 0 || owner == self) continue;
    // A process that still runs may be writing it; one of another user's counts as running.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string stale = folder + "/" + entry->d_name;
    // Only regular files are unlinked, so a folder with a matching name stays.
    if (IsRegularFile(stale)) ::unlink(stale.c_str());
  }
  ::closedir(dir);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::size_t max_size) {
  return ReadFileIfPresent(path, out, max_size) == FileRead::READ;
}

FileRead ReadFileIfPresent(const std::string& path, std::vector<std::uint8_t>& out, std::size_t max_size) {
  out.clear();
  struct stat st;
  // ENOTDIR is a path through a plain file, as "plain/below"; other failures such as no permission
  // give UNREADABLE.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::ABSENT : FileRead::UNREADABLE;
  if (!S_ISREG(st.st_mode)) return FileRead::ABSENT;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return FileRead::UNREADABLE;
  bool ok = true;
  std::uint8_t buf[65536];
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) break;
    // Checked before appending, so out never grows past max_size: a 3-byte file with max_size 2
    // fails on the first read of 3.
    if (out.size() + n > max_size) {
      ok = false;
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (!ok) out.clear();
  return ok ? FileRead::READ : FileRead::UNREADABLE;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // A file system without the flag: a second name, then the first one let go.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // link fails when to already exists, so this fallback never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
  }
  // The sync's result is not checked; once the name has moved the call reports success.
  SyncFolder(FolderOf(to));
  return true;
}

}  // namespace platform

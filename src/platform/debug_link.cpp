/*
 * Carries one message per Unix stream connection, prefixed by a 4-byte little-endian length.
 * DebugLinkFrame collects the bytes read from a connection and moves from INCOMPLETE to COMPLETE
 * or BAD. DebugLinkServer listens on a non-blocking socket created with owner-only permissions.
 * Each Poll accepts only peers running as the same effective user, up to a connection limit, then
 * reads every connection until its frame ends or no data waits, turning each finished connection
 * into one event and closing it. DebugLinkSend frames and sends a single message, and
 * DebugLinkDefaultPath picks where the socket lives.
 */
#include "platform/debug_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// sun_path must also hold the terminating zero that the earlier zeroing supplies, hence the >=
// test, and an embedded NUL would cut the path short.
bool MakeAddress(const std::string& path, sockaddr_un* address, std::string* error) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address->sun_path) || path.find('\0') != std::string::npos)
    return SetError(error, "the socket path is empty or too long: " + path);
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

}  // namespace

// Clearing the message means a BAD frame never exposes part of a transmission, and every later Add
// or Close returns BAD.
DebugLinkFrame::State DebugLinkFrame::Fail(const char* why) {
  state_ = BAD;
  error_ = why;
  message_.clear();
  return state_;
}

DebugLinkFrame::State DebugLinkFrame::Add(const void* bytes, std::size_t size) {
  // An empty Add on a COMPLETE frame changes nothing.
  if (state_ == COMPLETE && size > 0) return Fail("bytes follow the transmission");
  if (state_ != INCOMPLETE) return state_;
  const auto* p = static_cast<const char*>(bytes);
  // The header may arrive split over several calls, so its bytes are taken one at a time until
  // four are held.
  while (size > 0 && header_.size() < 4) {
    header_ += *p++;
    --size;
    if (header_.size() == 4) {
      const auto* h = reinterpret_cast<const unsigned char*>(header_.data());
      // Bytes 2C 01 00 00 give 300. The top byte is widened first so that shifting it by 24 does
      // not overflow a signed int.
      size_ = h[0] | h[1] << 8 | h[2] << 16 | static_cast<std::uint32_t>(h[3]) << 24;
      if (size_ > kDebugLinkMaxMessage) return Fail("the transmission is too long");
      message_.reserve(size_);
    }
  }
  // With a zero length the frame turns COMPLETE in the same call as its last header byte.
  if (header_.size() < 4) return state_;
  const std::size_t wanted = size_ - message_.size();
  // Any byte beyond the announced length spoils the whole frame rather than being kept for later.
  if (size > wanted) return Fail("bytes follow the transmission");
  message_.append(p, size);
  if (message_.size() == size_) state_ = COMPLETE;
  return state_;
}

DebugLinkFrame::State DebugLinkFrame::Close() {
  // The peer closing before the announced length was reached makes the frame BAD.
  if (state_ == INCOMPLETE) return Fail("the transmission is cut short");
  return state_;
}

std::string FrameDebugLinkMessage(const std::string& message) {
  std::string out;
  const auto n = static_cast<std::uint32_t>(message.size());
  // Writes the length low byte first, matching the reader.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((n >> shift) & 0xFF);
  return out + message;
}

bool DebugLinkServer::Open(const std::string& path, std::string* error) {
  Close();
  sockaddr_un address;
  if (!MakeAddress(path, &address, error)) return false;
  struct stat st;
  // lstat does not follow links, so a symbolic link at the path fails the socket test and is not
  // removed.
  if (::lstat(path.c_str(), &st) == 0) {
    // Only a socket of ours left by a run that ended without closing it is replaced.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
      return SetError(error, path + " exists and is not a socket of this user");
    if (::unlink(path.c_str()) != 0) return SetError(error, Errno("cannot remove " + path));
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return SetError(error, Errno("socket"));
  // The file is made with mode 0600 from the start: no other user can ever connect to it.
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int saved = errno;
  ::umask(old_mask);
  errno = saved;
  // The lstat after binding records the inode, which Close later uses to recognise the file.
  if (bound != 0 || ::listen(fd, 4) != 0 || ::lstat(path.c_str(), &st) != 0) {
    const std::string why = Errno("cannot listen at " + path);
    ::close(fd);
    return SetError(error, why);
  }
  listen_fd_ = fd;
  path_ = path;
  inode_ = st.st_ino;
  return true;
}

void DebugLinkServer::Close() {
  // Connections still being read are dropped along with the listening socket.
  for (Connection& c : connections_) ::close(c.fd);
  connections_.clear();
  if (listen_fd_ < 0) return;
  ::close(listen_fd_);
  listen_fd_ = -1;
  // Removed only while it is still the socket this server made.
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_) ::unlink(path_.c_str());
  path_.clear();
}

std::vector<DebugLinkServer::Event> DebugLinkServer::Poll() {
  std::vector<Event> events;
  if (listen_fd_ < 0) return events;
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // On the non-blocking socket, accept fails once no connection is pending, and any other
    // failure also ends this loop.
    if (fd < 0) break;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The credentials come from the kernel, so a peer cannot claim another user id.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
      events.push_back({false, {}, "refused a connection whose sender cannot be told"});
      ::close(fd);
    } else if (peer.uid != ::geteuid()) {
      events.push_back({false, {}, "refused a connection of user id " + std::to_string(peer.uid)});
      ::close(fd);
    } else if (connections_.size() >= kDebugLinkMaxConnections) {
      events.push_back({false, {}, "refused a connection: too many at once"});
      ::close(fd);
    } else {
      connections_.push_back({fd, {}});
    }
  }
  for (auto it = connections_.begin(); it != connections_.end();) {
    char buffer[65536];
    DebugLinkFrame::State state = it->frame.GetState();
    // Reads until the frame leaves INCOMPLETE or the socket has nothing more for now. EINTR
    // retries, and other read errors are treated like a close, which reports the transmission as
    // cut short.
    while (state == DebugLinkFrame::INCOMPLETE) {
      const ssize_t n = ::read(it->fd, buffer, sizeof buffer);
      if (n > 0) {
        state = it->frame.Add(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        state = it->frame.Close();
      } else if (errno == EINTR) {
        continue;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        break;
      } else {
        state = it->frame.Close();
      }
    }
    // A connection still waiting keeps its partial frame for the next Poll, and erase supplies the
    // next iterator for finished ones.
    if (state == DebugLinkFrame::INCOMPLETE) {
      ++it;
      continue;
    }
    if (state == DebugLinkFrame::COMPLETE) {
      events.push_back({true, it->frame.Message(), {}});
    } else {
      events.push_back({false, {}, it->frame.Error()});
    }
    ::close(it->fd);
    it = connections_.erase(it);
  }
  return events;
}

bool DebugLinkSend(const std::string& path, const std::string& message, std::string* error) {
  // Uses the same limit the receiving frame enforces, so an oversized message fails here before
  // any connection is made.
  if (message.size() > kDebugLinkMaxMessage) return SetError(error, "the transmission is too long");
  sockaddr_un address;
  if (!MakeAddress(path, &address, error)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SetError(error, Errno("socket"));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const std::string why = Errno("cannot connect to " + path);
    ::close(fd);
    return SetError(error, why);
  }
  const std::string framed = FrameDebugLinkMessage(message);
  std::size_t sent = 0;
  while (sent < framed.size()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return instead of SIGPIPE, and the
    // loop resends whatever part a short send left.
    const ssize_t n = ::send(fd, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A zero return also counts as failure, so the loop cannot spin without progress.
    if (n <= 0) {
      const std::string why = Errno("cannot send to " + path);
      ::close(fd);
      return SetError(error, why);
    }
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

std::string DebugLinkDefaultPath(std::string* error) {
  // A non-empty runtime folder is used as it is.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/vesk-debug-link";
  std::error_code ec;
  // Otherwise a folder under the temporary directory, named with the effective user id.
  const std::string folder = (std::filesystem::temp_directory_path(ec) / ("vesk-" + std::to_string(::geteuid()))).string();
  if (ec) {
    SetError(error, "no temporary folder");
    return {};
  }
  // An existing folder is accepted here, and the lstat check below decides whether it may be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, Errno("cannot make " + folder));
    return {};
  }
  struct stat st;
  // It must be a real directory (not a link) owned by this user, with no group or other permission
  // bits: a mode of 0755 leaves 055 and is refused.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    SetError(error, folder + " is not a private folder of this user");
    return {};
  }
  return folder + "/debug-link";
}

}  // namespace platform

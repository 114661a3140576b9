// The debugging link's transport: a Unix-domain stream socket through which a scenario editor
// of the same user hands one transmission per connection to the running game. The socket file
// has mode 0600 in a folder only the user can enter, and every accepted peer's user id is
// checked with SO_PEERCRED, so no other user's program can make the game run rows.
//
// On the socket a transmission is framed: a 32-bit little-endian byte count, then the bytes.
// Main thread only; nothing here blocks except DebugLinkSend.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Longer transmissions are dropped unread.
inline constexpr std::uint32_t kDebugLinkMaxMessage = 16u << 20;
// Connections served at once; more are refused.
inline constexpr std::size_t kDebugLinkMaxConnections = 8;

// One connection's bytes as they arrive, cut into its transmission.
class DebugLinkFrame {
 public:
  enum State { INCOMPLETE, COMPLETE, BAD };
  // Takes more bytes; the state after them. Bytes after a complete transmission make it BAD.
  State Add(const void* bytes, std::size_t size);
  // The sender closed its end: INCOMPLETE becomes BAD (cut short).
  State Close();
  State GetState() const { return state_; }
  // The transmission once COMPLETE; why the bytes were dropped once BAD.
  const std::string& Message() const { return message_; }
  const std::string& Error() const { return error_; }

 private:
  State Fail(const char* why);
  State state_ = INCOMPLETE;
  std::string header_;
  std::uint32_t size_ = 0;
  std::string message_;
  std::string error_;
};

// The framed form of a transmission.
std::string FrameDebugLinkMessage(const std::string& message);

class DebugLinkServer {
 public:
  // What Poll found: a complete transmission, or a connection or transmission dropped and why.
  struct Event {
    bool ok = false;
    std::string message;
    std::string error;
  };

  DebugLinkServer() = default;
  DebugLinkServer(const DebugLinkServer&) = delete;
  DebugLinkServer& operator=(const DebugLinkServer&) = delete;
  ~DebugLinkServer() { Close(); }

  // Listens at path. A socket file of this user left behind by an earlier run is replaced; any
  // other file there is left alone and the link does not open. False with the reason.
  bool Open(const std::string& path, std::string* error);
  // Stops listening, closes every connection and removes the socket file.
  void Close();
  bool IsOpen() const { return listen_fd_ >= 0; }

  // Accepts waiting connections, refusing those of other users, and reads what has arrived.
  std::vector<Event> Poll();

 private:
  struct Connection {
    int fd = -1;
    DebugLinkFrame frame;
  };
  int listen_fd_ = -1;
  std::string path_;
  std::uint64_t inode_ = 0;
  std::vector<Connection> connections_;
};

// Connects to the socket at path and sends one transmission. False with the reason.
bool DebugLinkSend(const std::string& path, const std::string& message, std::string* error);

// "$XDG_RUNTIME_DIR/vesk-debug-link" when that folder is set, else "debug-link" in a folder
// "vesk-<user id>" of the temporary folder that is made (mode 0700) when missing. Empty with
// the reason when that folder exists but is not the user's own private folder.
std::string DebugLinkDefaultPath(std::string* error);

}  // namespace platform

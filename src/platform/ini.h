// Reader and writer of INI settings files ("config.cfg"), with the semantics the engine's keys
// were made for:
//  - "[section]" lines open sections; "key=value" lines inside a section hold values; lines
//    before the first section, lines without '=' and lines whose first non-blank byte is ';'
//    are skipped. Line ends are LF or CRLF.
//  - Section and key names compare without regard to ASCII case (Shift-JIS double-byte
//    characters compare exactly); blanks (space, tab) around names and values are dropped, and
//    one pair of matching outer quotes (" or ') around a value is removed.
//  - The first matching section, and in it the first matching key, wins.
//  - Bytes are never converted: names and values are Shift-JIS as they stand in the file.
//  - Writing replaces the first matching value in place (keeping the key as spelled in the
//    file), else adds the key at the end of the first matching section, else adds the section at
//    the end. Every line is then ended with CRLF and the file replaced atomically, so a crash
//    never leaves a half-written file; a missing file is created.
// Paths are the file system's (UTF-8).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Files larger than this are not settings files: they read as empty, and are never rewritten.
constexpr std::size_t kMaxIniFileSize = std::size_t(1) << 20;

// The value, or nullopt when the section or the key is missing.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                         std::string_view key);

// The text with the value set (see above), every line ended with CRLF.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// The value from the file, or fallback when the file, section or key is missing, or the file is
// unreadable or too large. At most max_bytes - 1 bytes are returned (as a Windows profile
// buffer of max_bytes would hold), never ending in the first half of a double-byte character.
std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view fallback = {}, std::size_t max_bytes = 1024);

// Sets the value in the file. Fails, leaving the file untouched, when a name or the value holds
// a line break (or the key an '=', the section a ']' or a cut-off double-byte character at its
// end), when the file exists but cannot be read or is too large, or when writing fails.
bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);

}  // namespace platform

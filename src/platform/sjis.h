// Shift-JIS (code page 932) is the system's one text encoding. Sources are UTF-8: a system text
// is converted once, here, and text leaves the system (file names, message boxes, platform logs)
// as UTF-8 through here too.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 to CP932. Characters CP932 lacks become '?'.
std::string ToSjis(std::string_view utf8);

// CP932 to UTF-8. Undecodable bytes become U+FFFD.
std::string ToUtf8(std::string_view sjis);

// The CP932 form of a UTF-8 text, converted on first use and kept, by content, for the life of
// the process: meant for the system's fixed texts, never for texts read at run time. Thread-safe.
const std::string& SjisText(const char* utf8);

// True for a Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC), which always moves with the next byte.
constexpr bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Equality of names that ignore case: ASCII letters fold; a double-byte character (whose second
// byte may look like a letter) compares exactly.
bool SjisEqualNoCase(std::string_view a, std::string_view b);

// True for a byte that can follow a lead byte (0x40-0x7E, 0x80-0xFC).
constexpr bool IsSjisTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The Unicode character of a Shift-JIS character code (a single byte as its value, a double-byte
// character as lead byte * 256 + trail byte), or 0 when CP932 maps it to nothing.
char32_t SjisCodeToUnicode(std::uint16_t code);

// The code points of a UTF-8 text. False for a malformed or overlong sequence, a surrogate or a
// value beyond U+10FFFF (out then holds the characters before it).
bool DecodeUtf8(std::string_view utf8, std::u32string* out);

// The UTF-8 bytes of one code point (at most U+10FFFF).
std::string EncodeUtf8(char32_t code_point);

// The CP932 bytes of one character: one or two bytes, empty when CP932 has no form of it (as for
// U+0000).
std::string UnicodeToSjis(char32_t code_point);

}  // namespace platform

// Shorthand for a system text in CP932: SJ("エラー"). Only a string literal compiles.
#define SJ(utf8_literal) (::platform::SjisText("" utf8_literal).c_str())

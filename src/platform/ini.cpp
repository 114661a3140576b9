/*
 * Reads and rewrites INI text that may hold Shift-JIS double-byte characters. Each call splits the
 * whole text into Line records that point into it. FindSection and SectionEnd then bound the first
 * matching section, and the caller scans inside that range for the first matching key. SetIniValue
 * rebuilds the text from the raw lines and changes or adds one line. ReadIniString and
 * WriteIniString add the file I/O, the size cap, value truncation and checks on what may be
 * written.
 */
#include "platform/ini.h"

#include <unistd.h>

#include <vector>

#include "platform/files.h"
#include "platform/sjis.h"

namespace platform {
namespace {

constexpr std::string_view kBlanks = " \t";

// Returns an empty view when s is all blanks. For example " \ta b " gives "a b".
std::string_view Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

// The first c that is a character of its own, not the second byte of a double-byte character
// (which may be ']'), or npos.
std::size_t FindSingleByte(std::string_view s, char c) {
  // A lead byte makes the loop skip the byte after it, so a double-byte character whose second
  // byte equals c is not reported. A lead byte that is the last byte steps i past the end and ends
  // the loop.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c) return i;
    if (IsSjisLead(static_cast<unsigned char>(s[i]))) ++i;
  }
  return std::string_view::npos;
}

// True when the text ends inside a double-byte character: as a section name it would swallow
// the closing ']'.
bool EndsMidCharacter(std::string_view s) {
  // Steps by character width, so a lead byte in the last position pushes i one past size. For a
  // two-byte text whose second byte is a lead byte, i goes 0, 1, then 3, and 3 > 2 gives true.
  std::size_t i = 0;
  while (i < s.size()) i += IsSjisLead(static_cast<unsigned char>(s[i])) ? 2 : 1;
  return i > s.size();
}

// kOther covers blank lines, ';' comments and lines without '='.
enum class Kind { kOther, kSection, kPair };

// Every view points into the text given to SplitLines, so a Line is usable only while that text
// lives.
struct Line {
  std::string_view raw;   // without its line end
  Kind kind = Kind::kOther;
  std::string_view name;  // section or key name, trimmed
  std::string_view value; // trimmed, quotes still on
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view raw = text.substr(at, end - at);
    // Dropping a trailing CR makes CRLF and LF lines read alike.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    Line line;
    line.raw = raw;
    std::string_view t = Trim(raw);
    // On a header line the name runs from after '[' to the first single-byte ']', or to the end of
    // the line when there is none. Anything after ']' is ignored.
    if (!t.empty() && t.front() == '[') {
      line.kind = Kind::kSection;
      std::size_t close = FindSingleByte(t, ']');
      // close - 1 is the length between the brackets: for "[ab]", close is 3 and the name is
      // substr(1, 2) = "ab".
      line.name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (!t.empty() && t.front() != ';') {
      std::size_t eq = t.find('=');
      if (eq != std::string_view::npos) {
        line.kind = Kind::kPair;
        line.name = Trim(t.substr(0, eq));
        line.value = Trim(t.substr(eq + 1));
      }
    }
    lines.push_back(line);
    // When the text ends with '\n', at lands exactly on size and no empty last line is added.
    // Without a final '\n', at passes size.
    at = end + 1;
  }
  return lines;
}

// Index of the first header of the section, or lines.size().
std::size_t FindSection(const std::vector<Line>& lines, std::string_view section) {
  // Only header lines can match, so pairs above the first header are never found.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == Kind::kSection && SjisEqualNoCase(lines[i].name, section)) return i;
  return lines.size();
}

// One past the last line of the section that starts at header.
std::size_t SectionEnd(const std::vector<Line>& lines, std::size_t header) {
  // The section ends at the next header of any name, or at the end of the text.
  std::size_t i = header + 1;
  while (i < lines.size() && lines[i].kind != Kind::kSection) ++i;
  return i;
}

// Quotes are removed only when the first and last bytes are the same quote character. A lone
// quote, or "'x\"", stays as it is.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  // An empty or blank name still has to equal a header's trimmed name, so pairs before any header
  // stay unreachable.
  std::vector<Line> lines = SplitLines(text);
  std::size_t header = FindSection(lines, section);
  if (header == lines.size()) return std::nullopt;
  std::size_t end = SectionEnd(lines, header);
  for (std::size_t i = header + 1; i < end; ++i)
    if (lines[i].kind == Kind::kPair && SjisEqualNoCase(lines[i].name, key))
      return std::string(Unquote(lines[i].value));
  return std::nullopt;
}

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::vector<Line> lines = SplitLines(text);
  std::vector<std::string> out;
  out.reserve(lines.size() + 2);
  // out starts as a one-to-one copy of the raw lines, so the indices found in lines also address
  // out. Untouched lines keep their bytes; only their line ends change.
  for (const Line& l : lines) out.emplace_back(l.raw);

  std::size_t header = FindSection(lines, section);
  if (header == lines.size()) {
    // A missing section is appended after every existing line.
    out.push_back(std::string("[").append(section).append("]"));
    out.push_back(std::string(key) + "=" + std::string(value));
  } else {
    std::size_t end = SectionEnd(lines, header);
    std::size_t found = end;
    for (std::size_t i = header + 1; i < end; ++i) {
      if (lines[i].kind == Kind::kPair && SjisEqualNoCase(lines[i].name, key)) {
        found = i;
        break;
      }
    }
    if (found != end) {
      // The key keeps the file's spelling but loses its surrounding blanks. Any old quotes and
      // trailing text of the value are replaced.
      out[found] = std::string(lines[found].name) + "=" + std::string(value);
    } else {
      // After the section's last non-blank line, so blank lines between sections stay.
      std::size_t insert = header + 1;
      for (std::size_t i = header + 1; i < end; ++i)
        if (!Trim(lines[i].raw).empty()) insert = i + 1;
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(insert),
                 std::string(key) + "=" + std::string(value));
    }
  }
  std::string result;
  for (const std::string& l : out) {
    result += l;
    // The last line gets CRLF too, even when the input had none.
    result += "\r\n";
  }
  return result;
}

std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view fallback, std::size_t max_bytes) {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> value;
  // A missing, unreadable or oversized file leaves value empty, so the fallback is used.
  if (ReadWholeFile(path, bytes, kMaxIniFileSize)) {
    value = FindIniValue(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                         section, key);
  }
  std::string result = value ? std::move(*value) : std::string(fallback);
  // max_bytes - 1 leaves room for a terminator the way a fixed buffer would. A max_bytes of 0
  // gives an empty result.
  std::size_t limit = max_bytes > 0 ? max_bytes - 1 : 0;
  if (result.size() > limit) {
    // Cut on a character boundary.
    std::size_t keep = 0;
    while (keep < limit) {
      std::size_t step = IsSjisLead(static_cast<unsigned char>(result[keep])) ? 2 : 1;
      // A double-byte character that would cross the limit is dropped whole. With the limit at
      // 1023 and a lead byte at 1022, keep stops at 1022.
      if (keep + step > limit) break;
      keep += step;
    }
    result.resize(keep);
  }
  return result;
}

bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
  // A line break in any part would start a new line, and that line could read as a header or a
  // pair of its own.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  // Reading splits at the first '=', so an '=' inside the key would move the split.
  if (key.find('=') != std::string_view::npos) return false;
  // A ']' would close the header early. A trailing lead byte would pair with the closing ']' when
  // the file is read back.
  if (FindSingleByte(section, ']') != std::string_view::npos || EndsMidCharacter(section)) return false;
  std::vector<std::uint8_t> bytes;
  // A missing file leaves bytes empty and starts a new text. A file that exists but cannot be read
  // fails before anything is written.
  if (Exists(path) && !ReadWholeFile(path, bytes, kMaxIniFileSize)) return false;
  std::string text = SetIniValue(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), section, key, value);
  return WriteFileAtomically(path, text.data(), text.size());
}

}  // namespace platform

/*
 * Accepts, reads and builds the texts of the debugging link. TakeLinkTransmission checks received
 * bytes for the begin marker and a later end marker and keeps the text. ParseLinkCommand turns
 * such a text into an exec_this table or an exec_from file and row, reading only what comes before
 * the end marker. MakeExecThis and MakeExecFrom build texts in the same layout. The marker scan
 * and the table copy step over Shift-JIS characters whole, so a trail byte is not taken as the
 * start of a marker.
 */
#include "scenario/debug_link_message.h"

#include <cstring>

#include "platform/sjis.h"
#include "storage/csv_read.h"

namespace {

// at may equal the text's size; the empty remainder then compares unequal to a nonempty prefix.
bool StartsWith(const std::string& text, std::size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// The position of the first end marker at or after from, moving a character at a time.
std::size_t FindEndMarker(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size();) {
    if (StartsWith(text, i, kLinkEndMarker)) return i;
    // A lead byte takes its trail byte with it, so the marker matches only where a character
    // starts; a lead byte in the last position steps past the end and ends the loop.
    i += platform::IsSjisLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
  }
  return std::string::npos;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// "end" in any letter case, then CR LF, at i.
bool IsEndLine(const std::string& text, std::size_t i) {
  if (i + 5 > text.size()) return false;
  for (int k = 0; k < 3; ++k)
    if ((text[i + k] | 0x20) != "end"[k]) return false;
  return text[i + 3] == '\r' && text[i + 4] == '\n';
}

}  // namespace

bool TakeLinkTransmission(const void* bytes, std::size_t size, std::string* out) {
  if (!bytes) return false;
  const auto* p = static_cast<const char*>(bytes);
  // The text stops at the first NUL or after size bytes, whichever comes first.
  std::string text(p, strnlen(p, size));
  const std::size_t begin = std::strlen(kLinkBeginMarker);
  // The text must be longer than the begin marker alone.
  if (text.size() <= begin || !StartsWith(text, 0, kLinkBeginMarker)) return false;
  if (FindEndMarker(text, begin) == std::string::npos) return false;
  *out = std::move(text);
  return true;
}

ScLinkCommand ParseLinkCommand(const std::string& whole) {
  ScLinkCommand command;
  const std::string opening = std::string(kLinkBeginMarker) + "\r\n";
  // Without the marker and CR LF, the kind stays SC_LINK_BAD_DATA.
  if (!StartsWith(whole, 0, opening.c_str())) return command;
  const std::size_t end_marker = FindEndMarker(whole, opening.size());
  // When there is no end marker, npos keeps the whole text.
  const std::string text = whole.substr(0, end_marker);
  std::size_t i = opening.size();

  if (StartsWith(text, i, "exec_this\r\n")) {
    i += std::strlen("exec_this\r\n");
    if (!StartsWith(text, i, "begin\r\n")) {
      command.kind = SC_LINK_NO_BEGIN;
      return command;
    }
    i += std::strlen("begin\r\n");
    bool line_start = true;
    while (i < text.size()) {
      // end counts only at the start of a line and only with CR LF after it; anywhere else its
      // letters are copied as table text.
      if (line_start && IsEndLine(text, i)) {
        command.kind = SC_LINK_EXEC_THIS;
        return command;
      }
      if (IsLineBreak(text[i])) {
        // A run of line breaks is one: empty lines vanish.
        while (i < text.size() && IsLineBreak(text[i])) ++i;
        // Each run of breaks, even a single LF, becomes one CR LF, so every copied line ends in CR
        // LF.
        command.rows += "\r\n";
        line_start = true;
        continue;
      }
      // A lead byte is copied together with its trail byte; a lead byte in the last position is
      // copied alone.
      const std::size_t n = platform::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
      command.rows.append(text, i, n);
      i += n;
      line_start = false;
    }
    command.kind = SC_LINK_NO_END;
    // An unfinished table returns no rows.
    command.rows.clear();
    return command;
  }

  if (StartsWith(text, i, "exec_from,")) {
    i += std::strlen("exec_from,");
    const std::size_t comma = text.find(',', i);
    command.kind = SC_LINK_EXEC_FROM;
    // The file name runs to the next comma, or to the end of the cut text when there is no comma,
    // and row then stays 0.
    command.file = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    if (comma != std::string::npos) command.row = CsvDecimal(text.substr(comma + 1).c_str());
    return command;
  }
  command.kind = SC_LINK_UNKNOWN;
  return command;
}

std::string MakeExecThis(const std::string& rows) {
  std::string out = std::string(kLinkBeginMarker) + "\r\nexec_this\r\nbegin\r\n" + rows;
  // CR LF is added only when the rows do not already end in a line break, so end always starts a
  // line; empty rows put end directly after begin.
  if (!rows.empty() && rows.back() != '\n' && rows.back() != '\r') out += "\r\n";
  return out + "end\r\n" + kLinkEndMarker;
}

std::string MakeExecFrom(const std::string& file, std::int32_t row) {
  return std::string(kLinkBeginMarker) + "\r\nexec_from," + file + "," + std::to_string(row) + "\r\n" +
         kLinkEndMarker;
}

// Transmissions of the debugging link: what a scenario editor sends to make the waiting game run
// rows or start at a row of a scenario file, and how the game reads them. Texts are Shift-JIS.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char kLinkBeginMarker[] = "###AVG_DEBUG_EXCEL_DATA_BEGIN###";
inline constexpr char kLinkEndMarker[] = "###AVG_DEBUG_EXCEL_DATA_END###";

// The copy-data check of the window hook: the bytes (up to a NUL) starting with the begin
// marker and holding the end marker somewhere after it, scanned a character at a time. The
// whole text into out (markers included), or false.
bool TakeLinkTransmission(const void* bytes, std::size_t size, std::string* out);

enum SC_LINK_COMMAND : std::int32_t {
  SC_LINK_BAD_DATA = 0,         // no begin marker and CR LF at the start: "異常データ"
  SC_LINK_NO_BEGIN = 1,         // exec_this without "begin": "コマンドエラー(0)"
  SC_LINK_NO_END = 2,           // rows without "end": "コマンドエラー(1)"
  SC_LINK_UNKNOWN = 3,          // any other command: "異常コマンド"
  SC_LINK_EXEC_THIS = 4,        // rows: the scenario table to run
  SC_LINK_EXEC_FROM = 5,        // file and row: where to start
};

struct ScLinkCommand {
  SC_LINK_COMMAND kind = SC_LINK_BAD_DATA;
  std::string rows;  // exec_this: the table text, each line ending in CR LF
  std::string file;  // exec_from
  std::int32_t row = 0;  // exec_from, as sent: the sender counts the header as row 1
  // The table row exec_from starts at: the sent row less one, 0 for any row below 1 (there is
  // nothing before row 1 to walk back over, whatever the number).
  std::int32_t TableRow() const { return row > 0 ? row - 1 : 0; }
};

// Reads a transmission that TakeLinkTransmission accepted. Nothing after the end marker counts.
ScLinkCommand ParseLinkCommand(const std::string& text);

// The transmissions a sender builds: the table text (header row first) to run, or a start
// position.
std::string MakeExecThis(const std::string& rows);
std::string MakeExecFrom(const std::string& file, std::int32_t row);

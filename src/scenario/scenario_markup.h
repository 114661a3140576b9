// The small parsers that give scenario cells their structure, and the feeder that puts a page's
// text into a text sprite. All texts are Shift-JIS; no parser takes the second byte of a
// double-byte character for a delimiter.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/result.h"

class VeskScenario;
struct IGScPlayer;

// A malformed command row or effect cell (after its report).
inline constexpr HRESULT VESK_E_SC_FORMAT = static_cast<HRESULT>(0x80020001u);

// A command name and each parameter hold at most this many bytes; longer ones are cut.
inline constexpr std::size_t kScCommandFieldMax = 1023;

struct ScCommandLine {
  std::string command;  // "$" included
  std::vector<std::string> params;
};

struct ScTextTag {
  std::string name;
  std::map<std::string, std::string> attributes;  // byte order
};

// Cuts a "$" row into its name and parameters: E_FAIL when it does not begin with "$"; on a
// format error "書式エラー [row]" goes to reporter (when given) and VESK_E_SC_FORMAT is returned
// with the parameters found so far.
HRESULT SplitCommandLine(const char* text, ScCommandLine& out, VeskScenario* reporter);

// Reads a sequence of <name attr=value ...> tags. On a format error the numbered message goes
// to reporter (when given), the completed tags stay, and VESK_E_SC_FORMAT is returned.
HRESULT ParseTextTags(const char* text, std::vector<ScTextTag>& out, VeskScenario* reporter);

// The emotion markers "（驚）" .. "（俯）" and "――" become the fonts' private picture codes.
void ReplaceEmotionMarkers(std::string& text);

// Where AddScenarioText puts its pieces: the text sprite's AddText(piece, ruby or null, 0).
struct IGScTextTarget {
  virtual ~IGScTextTarget() = default;
  virtual HRESULT AddText(const char* text, const char* ruby, std::int32_t flags) = 0;
};

// Feeds the scenario text markup (escapes, ruby, emphasis dots, the hero's name from player's
// local "namemod" settings when player is given) into target. E_FAIL for a trailing backslash
// or an unclosed "＜" or "≪"; what was added before stays.
HRESULT AddScenarioText(IGScTextTarget* target, const char* text, IGScPlayer* player);

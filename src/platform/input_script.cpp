/*
 * Turns an input script into a list of ScriptEvent values. ParseInputScript cuts the text into
 * lines and skips blank and '#' lines. It hands the blank-separated fields of each remaining line
 * to ParseLine, which checks the field count and ranges for the event kind and fills one event.
 * The outer loop also rejects times that go back and prefixes errors with the line number. A
 * file-wide probe pointer, set and read through SetScriptProbe and GetScriptProbe, is kept here
 * for the wait, click and dump lines.
 */
#include "platform/input_script.h"

#include <charconv>

#include "platform/sjis.h"
#include "platform/virtual_keys.h"

namespace platform {
namespace {

// Beyond these the 16-bit fields of the mouse messages cannot carry a value.
constexpr int kCoordinateLimit = 32767;
// Integer division gives 273: 273 notches of 120 is 32760, while 274 would exceed 32767.
constexpr int kWheelLimit = 32767 / 120;

// Runs of blanks act as one separator, and leading or trailing blanks add no empty fields. The
// fields are views into line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// The whole field must parse, so "12x" and "+5" fail. On failure *out is left unchanged.
bool Number(std::string_view s, long long lo, long long hi, long long* out) {
  long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The index matches the button codes kept in ScriptEvent::a.
int Button(std::string_view s) {
  if (s == "left") return 0;
  if (s == "right") return 1;
  if (s == "middle") return 2;
  return -1;
}

// Parses one line with at least one field; returns the error text or empty.
std::string ParseLine(std::string_view line, const std::vector<std::string_view>& f, ScriptEvent* e) {
  long long v = 0;
  // The lower bound 0 rejects "-1", and INT32_MAX rejects "99999999999".
  if (!Number(f[0], 0, INT32_MAX, &v)) return "bad time '" + std::string(f[0]) + "'";
  e->time = static_cast<std::uint32_t>(v);
  if (f.size() < 2) return "missing event";
  std::string_view what = f[1];
  // Counts must match exactly, so extra fields such as "quit now" are errors.
  auto want = [&](std::size_t n) { return f.size() == n; };
  if (what == "key") {
    if (!want(4) || (f[2] != "down" && f[2] != "up")) return "expected 'key down|up <name>'";
    auto vk = KeyFromName(f[3]);
    if (!vk) return "unknown key '" + std::string(f[3]) + "'";
    e->kind = f[2] == "down" ? ScriptEvent::KEY_DOWN : ScriptEvent::KEY_UP;
    e->a = *vk;
  } else if (what == "move") {
    long long x = 0, y = 0;
    if (!want(4) || !Number(f[2], -kCoordinateLimit, kCoordinateLimit, &x) ||
        !Number(f[3], -kCoordinateLimit, kCoordinateLimit, &y))
      return "expected 'move <x> <y>' within +-32767";
    e->kind = ScriptEvent::MOVE;
    e->a = static_cast<int>(x);
    e->b = static_cast<int>(y);
  } else if (what == "press" || what == "release" || what == "double") {
    if (!want(3) || Button(f[2]) < 0) return "expected '" + std::string(what) + " left|right|middle'";
    e->kind = what == "press" ? ScriptEvent::PRESS : what == "release" ? ScriptEvent::RELEASE : ScriptEvent::DOUBLE;
    e->a = Button(f[2]);
  } else if (what == "wheel") {
    if (!want(3) || !Number(f[2], -kWheelLimit, kWheelLimit, &v) || v == 0)
      return "expected 'wheel <notches>', not 0, within +-" + std::to_string(kWheelLimit);
    e->kind = ScriptEvent::WHEEL;
    e->a = static_cast<int>(v);
  } else if (what == "wait" || what == "click" || what == "dump") {
    // The target is the remaining fields joined by single spaces, so runs of blanks in the line
    // read as one.
    if (f.size() < 3) return "expected '" + std::string(what) + " <" + (what == "dump" ? "label" : "what") + ">'";
    e->kind = what == "wait" ? ScriptEvent::WAIT : what == "click" ? ScriptEvent::CLICK : ScriptEvent::DUMP;
    for (std::size_t i = 2; i < f.size(); ++i) {
      if (i > 2) e->target += ' ';
      e->target += f[i];
    }
  } else if (what == "text" || what == "compose") {
    // f[1] is a view into line, so its end pointer minus line.data() is the offset just past the
    // event word. Taking the raw rest keeps inner blanks: "5 text  山田 太郎\t" gives "山田 太郎".
    std::string_view rest = line.substr(static_cast<std::size_t>(f[1].data() + f[1].size() - line.data()));
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    // An empty compose is allowed and clears the composition; an empty text is not.
    if (rest.empty() && what == "text") return "expected 'text <characters>'";
    if (!DecodeUtf8(rest, &e->text)) return std::string(what) + " is not UTF-8";
    e->kind = what == "text" ? ScriptEvent::TEXT : ScriptEvent::COMPOSE;
  } else if (what == "quit") {
    if (!want(2)) return "expected 'quit' alone";
    e->kind = ScriptEvent::QUIT;
  } else {
    return "unknown event '" + std::string(what) + "'";
  }
  return {};
}

ScriptProbe* g_probe = nullptr;

}  // namespace

void SetScriptProbe(ScriptProbe* probe) { g_probe = probe; }
ScriptProbe* GetScriptProbe() { return g_probe; }

bool ParseInputScript(std::string_view text, std::vector<ScriptEvent>* out, std::string* error) {
  out->clear();
  std::size_t pos = 0;
  int line_no = 0;
  // line_no counts blank and comment lines too, so the numbers match the text's own lines.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // When there is no newline, pos goes past size and the loop ends after this line.
    pos = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fields = Fields(line);
    // Only a first field starting with '#' makes a comment; a '#' later in the line is ordinary
    // text. A kept field is never empty, so [0] is in range.
    if (fields.empty() || fields[0][0] == '#') continue;
    ScriptEvent e;
    std::string problem = ParseLine(line, fields, &e);
    // Equal times are allowed; only a decrease fails.
    if (problem.empty() && !out->empty() && e.time < out->back().time) problem = "time goes back";
    if (!problem.empty()) {
      *error = "line " + std::to_string(line_no) + ": " + problem;
      // The events of earlier lines stay in *out.
      return false;
    }
    out->push_back(e);
  }
  return true;
}

}  // namespace platform

/*
 * Parses three kinds of scenario markup and feeds page text to a sprite, all over Shift-JIS bytes.
 * SplitCommandLine walks a "$" row by raw pointer, and ParseTextTags walks an effect cell through
 * VeskTextScanner. Both report format errors to the optional VeskScenario before returning.
 * AddScenarioText first runs ReplaceEmotionMarkers over a copy of the text, then groups its
 * characters into pieces that reach the target one AddText call at a time, using the player's
 * local DB for name substitution. CharLen and FindSjis step a whole character at a time, so a
 * trail byte is never taken for a delimiter or a match start.
 */
#include "scenario/scenario_markup.h"

#include <cstring>

#include "core/data.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/scenario.h"
#include "storage/text_scanner.h"

namespace {

// Two bytes for a lead byte followed by a real byte; a lead byte just before the terminator counts
// as one, so callers never step past the NUL.
std::size_t CharLen(const char* p) {
  return platform::IsSjisLead(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1;
}

// Appends the character at p to field unless that would pass the field limit.
void AppendCapped(std::string& field, const char* p, std::size_t n) {
  // The test is per character: with 1022 bytes held, a two-byte character is dropped but a later
  // one-byte character still fills the last byte, so a field never passes kScCommandFieldMax and
  // never ends in half a character.
  if (field.size() + n <= kScCommandFieldMax) field.append(p, n);
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The first position at or after from where needle starts on a character boundary of text.
std::size_t FindSjis(const std::string& text, const std::string& needle, std::size_t from = 0) {
  // An empty needle would compare equal at from at once; it is treated as no match instead.
  if (needle.empty()) return std::string::npos;
  // Stepping by CharLen means a needle whose bytes appear starting on a trail byte is not found.
  for (std::size_t i = from; i < text.size(); i += CharLen(text.c_str() + i)) {
    if (text.compare(i, needle.size(), needle) == 0) return i;
  }
  return std::string::npos;
}

}  // namespace

// The name is every byte up to the first space, '$' included; a tab does not end it, so "$go\tx"
// gives the name "$go\tx" and no parameters.
HRESULT SplitCommandLine(const char* text, ScCommandLine& out, VeskScenario* reporter) {
  if (!text || text[0] != '$') return E_FAIL;
  // Reset first so a reused line keeps nothing from an earlier call, and so the parameters pushed
  // before a format error are exactly the ones handed back.
  out = ScCommandLine();
  const char* p = text;
  while (*p && *p != ' ') {
    const std::size_t n = CharLen(p);
    AppendCapped(out.command, p, n);
    p += n;
  }
  while (IsSpaceOrTab(*p)) ++p;

  auto format_error = [&]() {
    if (reporter) reporter->ReportAtLine(SJ("書式エラー [%s]"), text);
    return VESK_E_SC_FORMAT;
  };
  // Copies the character at p into param, a backslash making the next one literal; false for a
  // backslash at the end.
  auto copy_char = [&p](std::string& param) {
    // Two-byte characters are copied whole by CharLen, so a trail byte equal to '\\' inside one is
    // never seen here as an escape.
    if (*p == '\\') {
      ++p;
      if (*p == '\0') return false;
    }
    const std::size_t n = CharLen(p);
    AppendCapped(param, p, n);
    p += n;
    return true;
  };
  // Each pass reads one parameter. A quoted one ends at its closing quote and then only blanks are
  // skipped, so a following comma starts an empty unquoted parameter: "\"a\",\"b\"" yields a, ""
  // and b, while "\"a\" \"b\"" yields a and b.
  while (true) {
    while (IsSpaceOrTab(*p)) ++p;
    if (*p == '\0') return S_OK;
    std::string param;
    if (*p == '"') {
      ++p;
      // Reaching the end before the closing quote, or a backslash as the last byte, is a format
      // error.
      while (*p != '"') {
        if (*p == '\0' || !copy_char(param)) return format_error();
      }
      ++p;
      out.params.push_back(std::move(param));
      while (IsSpaceOrTab(*p)) ++p;
      continue;
    }
    // Blanks inside a parameter and before its comma are kept ("a b ,c" gives "a b " and "c"); a
    // bare '"' in an unquoted parameter is a format error.
    while (*p != ',' && *p != '\0') {
      if (*p == '"' || !copy_char(param)) return format_error();
    }
    out.params.push_back(std::move(param));
    if (*p == '\0') return S_OK;
    // Steps over the comma; the blanks after it do not belong to the next parameter.
    ++p;
    while (IsSpaceOrTab(*p)) ++p;
    // A trailing comma leaves a last, empty parameter.
    if (*p == '\0') {
      out.params.emplace_back();
      return S_OK;
    }
  }
}

// Each tag is pushed only after its closing '>', so when a numbered failure is returned, out holds
// just the tags completed before it.
HRESULT ParseTextTags(const char* text, std::vector<ScTextTag>& out, VeskScenario* reporter) {
  VeskTextScanner s(text ? text : "", false);
  auto fail = [&](int n) {
    if (reporter) reporter->ReportAtLine(SJ("コマンド書式エラー(%d)"), n);
    return VESK_E_SC_FORMAT;
  };
  // Characters up to one of the stops (not consumed); false when the text ends first.
  auto read_until = [&](std::string& value, const char* stops) {
    while (!s.IsEnd()) {
      const std::uint32_t c = s.PeekChar();
      // Only single-byte characters are compared with the stops, so no double-byte character can
      // end a name or value.
      if (c < 0x80 && std::strchr(stops, static_cast<int>(c))) return true;
      value += s.GetChar();
      s.Advance();
    }
    return false;
  };
  // A value with backslash escapes up to the closing character; stop_consumed tells whether the
  // closing character belongs to the value's syntax (quotes) or to what follows (blank, ">").
  auto read_value = [&](std::string& value, const char* stops, bool consume_stop, int end_error,
                        int escape_error) -> HRESULT {
    while (true) {
      if (s.IsEnd()) return fail(end_error);
      const std::uint32_t c = s.PeekChar();
      if (c < 0x80 && std::strchr(stops, static_cast<int>(c))) {
        if (consume_stop) s.Advance();
        return S_OK;
      }
      if (c == '\\') {
        s.Advance();
        if (s.IsEnd()) return fail(escape_error);
      }
      value += s.GetChar();
      s.Advance();
    }
  };

  while (true) {
    // A failing SkipSpace marks the end of the text: running out between tags, including on empty
    // or blank text, is success.
    if (FAILED(s.SkipSpace())) return S_OK;
    // Anything other than '<' between tags is error 0, so "<a> b" keeps <a> and then fails.
    if (s.PeekChar() != '<') return fail(0);
    s.Advance();
    s.SkipSpace();
    if (s.PeekChar() == '>') return fail(1);
    ScTextTag tag;
    // The tag name ends at a space or '>' but not at a tab; running out of text first is error 2.
    if (!read_until(tag.name, " >")) return fail(2);
    while (true) {
      s.SkipSpace();
      if (s.PeekChar() == '>') {
        s.Advance();
        break;
      }
      std::string name;
      // An attribute name ends at '=', a space or '>'; "<a b" ends inside it (error 4), and "<a b
      // " ends right after it (error 12).
      if (!read_until(name, "= >")) return fail(4);
      if (FAILED(s.SkipSpace())) return fail(12);
      // An attribute without '=' gets the value "true", so "<shake loop>" stores loop=true.
      std::string value = "true";
      if (s.PeekChar() == '=') {
        s.Advance();
        s.SkipSpace();
        value.clear();
        HRESULT r;
        if (s.PeekChar() == '"') {
          s.Advance();
          r = read_value(value, "\"", true, 6, 7);
        } else if (s.PeekChar() == '\'') {
          s.Advance();
          r = read_value(value, "'", true, 8, 9);
        } else {
          r = read_value(value, " >", false, 10, 11);
        }
        if (FAILED(r)) return r;
      }
      // A repeated attribute keeps its last value: "<a x=1 x=2>" stores x=2.
      tag.attributes[name] = value;
    }
    out.push_back(std::move(tag));
  }
}

// Walks the text a character at a time, so a marker is recognized only on a character boundary.
// The result is built in a fresh string that replaces text at the end.
void ReplaceEmotionMarkers(std::string& text) {
  static const char* const kEndings[] = {"驚）", "怒）", "汗）", "泣）", "照）", "笑）", "俯）"};
  const std::string open = SJ("（");
  const std::string bars = SJ("――");
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, open.size(), open) == 0) {
      bool matched = false;
      // Each of the seven endings maps by its index k to the bytes 0x98 and 0x80 + k: the first
      // ending gives 0x98 0x80, the last 0x98 0x86.
      for (int k = 0; k < 7 && !matched; ++k) {
        const std::string& ending = platform::SjisText(kEndings[k]);
        if (text.compare(i + open.size(), ending.size(), ending) == 0) {
          out += static_cast<char>(0x98);
          out += static_cast<char>(0x80 + k);
          i += open.size() + ending.size();
          matched = true;
        }
      }
      // An unmatched '（' falls through and is copied as an ordinary character, so "（（怒）" keeps the
      // first and converts the second.
      if (matched) continue;
    } else if (text.compare(i, bars.size(), bars) == 0) {
      // The doubled dash takes the code after the seven endings, 0x98 0x87.
      out += static_cast<char>(0x98);
      out += static_cast<char>(0x87);
      i += bars.size();
      continue;
    }
    const std::size_t n = CharLen(text.c_str() + i);
    out.append(text, i, n);
    i += n;
  }
  text = std::move(out);
}

namespace {

// The segment being collected: done holds text whose names were substituted already and is
// never searched again, open is still searched.
struct Segment {
  std::string done;
  std::string open;
  std::string Text() const { return done + open; }
  bool Empty() const { return done.empty() && open.empty(); }
  void Clear() {
    done.clear();
    open.clear();
  }
  // Replaces only the first match in open and moves everything up to and including the replacement
  // into done. A current name that contains the default name is therefore not matched again on the
  // next call.
  void Substitute(const std::string& from, const std::string& to) {
    const std::size_t at = FindSjis(open, from);
    if (at == std::string::npos) return;
    done += open.substr(0, at) + to;
    open.erase(0, at + from.size());
  }
};

// True only for a two-byte character whose big-endian code is above 0x889E; single bytes never
// count.
bool IsKanji(const std::string& c) {
  return c.size() == 2 && (static_cast<unsigned char>(c[0]) << 8 | static_cast<unsigned char>(c[1])) > 0x889E;
}

}  // namespace

// Characters are grouped into a segment that holds either one run of consecutive kanji or a single
// other character; starting a new segment moves the old one into finished. Pieces reach the target
// only at ruby, name and emphasis markers and at the end, so "こんにちは" arrives as "こんにち" and "は".
HRESULT AddScenarioText(IGScTextTarget* target, const char* text, IGScPlayer* player) {
  if (!target) return E_FAIL;
  std::string copy = text ? text : "";
  ReplaceEmotionMarkers(copy);

  std::string default_first, default_last, current_first, current_last;
  // Substitution needs a local DB, a nonzero namemod/enable, and a current name that differs from
  // the default in either part.
  bool substitute = false;
  if (IGCDBNode* local = player ? player->GetLocalDB() : nullptr) {
    default_first = ReadDbString(local, "namemod/default/first");
    default_last = ReadDbString(local, "namemod/default/last");
    current_first = ReadDbString(local, "namemod/current/first");
    current_last = ReadDbString(local, "namemod/current/last");
    substitute = ReadDbLong(local, "namemod/enable") != 0 &&
                 (default_first != current_first || default_last != current_last);
  }

  auto add = [target](const std::string& piece, const char* ruby = nullptr) {
    target->AddText(piece.c_str(), ruby, 0);
  };
  std::string finished;
  Segment segment;
  bool kanji_run = false;
  const std::string lt = SJ("＜"), gt = SJ("＞"), eq = SJ("＝"), at = SJ("＠");
  const std::string open_dots = SJ("≪"), close_dots = SJ("≫");
  const std::string family = SJ("姓"), given = SJ("名");

  VeskTextScanner s(copy.c_str(), false);
  while (!s.IsEnd()) {
    const std::string c = s.GetChar();
    s.Advance();
    // A backslash ends the current run and starts a new segment holding the escaped character, or
    // "\n" for n; a backslash as the last character returns E_FAIL, keeping what was added before.
    if (c == "\\") {
      if (s.IsEnd()) return E_FAIL;
      finished += segment.Text();
      segment.Clear();
      segment.open = s.PeekChar() == 'n' ? "\n" : s.GetChar();
      s.Advance();
      kanji_run = false;
    } else if (c == lt) {
      if (!finished.empty()) add(finished);
      finished.clear();
      std::string inner;
      if (FAILED(s.ReadUntil(gt.c_str(), inner, true))) return E_FAIL;
      s.Advance();
      if (const std::size_t e = FindSjis(inner, eq); e != std::string::npos) {
        if (!segment.Empty()) add(segment.Text());
        segment.Clear();
        const std::string ruby = inner.substr(e + eq.size());
        add(inner.substr(0, e), ruby.c_str());
      } else if (const std::size_t a = FindSjis(inner, at); a != std::string::npos) {
        if (!segment.Empty()) add(segment.Text());
        segment.Clear();
        // Without substitution only the text before ＠ is shown. With it, each 姓 after ＠ becomes
        // the current family name and each 名 the current given name, one piece per character,
        // other characters kept.
        if (!substitute) {
          add(inner.substr(0, a));
        } else {
          VeskTextScanner name(inner.c_str() + a + at.size(), false);
          for (; !name.IsEnd(); name.Advance()) {
            const std::string n = name.GetChar();
            add(n == family ? current_last : n == given ? current_first : n);
          }
        }
      } else {
        add(segment.Text(), inner.c_str());
        segment.Clear();
      }
      kanji_run = false;
    } else if (c == open_dots) {
      if (!finished.empty()) add(finished);
      if (!segment.Empty()) add(segment.Text());
      finished.clear();
      segment.Clear();
      std::string inner;
      if (FAILED(s.ReadUntil(close_dots.c_str(), inner, true))) return E_FAIL;
      s.Advance();
      VeskTextScanner dots(inner.c_str(), false);
      // Each enclosed character becomes its own piece with ● as its ruby.
      for (; !dots.IsEnd(); dots.Advance()) add(dots.GetChar(), SJ("●"));
      kanji_run = false;
    } else {
      // A kanji joins the open segment only while it holds a kanji run; any other case finishes
      // the old segment and starts a new one with this character.
      const bool kanji = IsKanji(c);
      if (kanji && kanji_run) {
        segment.open += c;
      } else {
        finished += segment.Text();
        segment.Clear();
        segment.open = c;
        kanji_run = kanji;
      }
      // An empty default name would match everywhere: it substitutes nothing.
      if (substitute) {
        if (!default_first.empty()) segment.Substitute(default_first, current_first);
        if (!default_last.empty()) segment.Substitute(default_last, current_last);
      }
    }
  }
  // Finished text goes before the open segment, keeping text order.
  if (!finished.empty()) add(finished);
  if (!segment.Empty()) add(segment.Text());
  return S_OK;
}

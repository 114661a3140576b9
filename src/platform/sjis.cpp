/*
 * Converts between UTF-8 and CP932 with iconv, and holds the helpers built on it: code point
 * decoding and encoding, a per-code lookup table, a cache of converted fixed texts and a compare
 * that knows double-byte characters. Convert is the shared loop behind ToSjis and ToUtf8; it opens
 * a converter per call and replaces bad input instead of failing. Each function that opens a
 * converter throws std::runtime_error when iconv cannot open it. SjisCodeToUnicode fills its table
 * once, on first use, and SjisText's cache sits behind a mutex and is never emptied.
 */
#include "platform/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

// Converts through iconv, replacing what cannot be converted and going on.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view bad,
                    bool sjis_input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv lacks CP932");
  std::string out;
  // Starts at four output bytes per input byte plus 16, so a 10-byte input gets 56. The E2BIG
  // branch doubles the buffer when that is not enough.
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  while (src_left > 0) {
    // A result other than -1 means iconv took all remaining input, so the loop ends.
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      // The write offset is saved before resize, which may move the buffer, and dst is rebuilt
      // from it.
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL (a cut-off sequence): emit the replacement and skip input.
    if (dst_left < bad.size()) {
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2 + bad.size());
      dst = out.data() + used;
      dst_left = out.size() - used;
    }
    for (char c : bad) *dst++ = c;
    dst_left -= bad.size();
    // Skip the bad character: its lead byte and the following bytes that can belong to it, so
    // that the text after a broken character survives.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(src[i]); };
    std::size_t skip = 1;
    if (!sjis_input) {
      // The length a UTF-8 lead byte announces, of which only continuation bytes (10xxxxxx) inside
      // the input are skipped. For E3 81 followed by 'A', skip becomes 2 and 'A' is converted
      // next.
      std::size_t length = byte(0) >= 0xF0 ? 4 : byte(0) >= 0xE0 ? 3 : byte(0) >= 0xC0 ? 2 : 1;
      while (skip < length && skip < src_left && (byte(skip) & 0xC0) == 0x80) ++skip;
    } else if (IsSjisLead(byte(0)) && src_left > 1 && byte(1) >= 0x40 && byte(1) <= 0xFC &&
               byte(1) != 0x7F) {
      // Only a lead byte with a valid trail is skipped as a pair. A lone or badly trailed lead
      // byte goes alone, so the byte after it is read again as a character of its own.
      skip = 2;
    }
    src += skip;
    src_left -= skip;
    // Resets the converter's shift state before going on from the new position.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  // Cuts the buffer to the bytes actually written.
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

}  // namespace

std::string ToSjis(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8, "?", false); }

std::string ToUtf8(std::string_view sjis) { return Convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD", true); }

bool DecodeUtf8(std::string_view s, std::u32string* out) {
  out->clear();
  // The smallest value each sequence length may carry; anything below it is overlong. For example,
  // C0 80 decodes to 0 and is rejected.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // Fewer than extra bytes left after the lead means a cut-off sequence.
    if (extra < 0 || s.size() - i <= static_cast<std::size_t>(extra)) return false;
    // The lead keeps 0x3F >> extra bits: 0x1F, 0x0F or 0x07. For C3 A9 this gives 0x03, then 0x03
    // << 6 | 0x29 = 0xE9.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out->push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// The branch is chosen by value alone. For example, U+3042 gives E3 81 82.
std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string UnicodeToSjis(char32_t code_point) {
  // Code point 0 is refused before iconv, so a result is never a NUL byte.
  if (code_point == 0 || code_point > 0x10FFFF) return {};
  iconv_t cd = iconv_open("CP932", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv lacks CP932");
  // UTF-32LE input: the three low bytes go in little-endian order, and the fourth is always 0
  // since the value is at most 0x10FFFF.
  char in[4] = {static_cast<char>(code_point & 0xFF), static_cast<char>(code_point >> 8 & 0xFF),
                static_cast<char>(code_point >> 16 & 0xFF), 0};
  char out[8];
  char* src = in;
  char* dst = out;
  std::size_t src_left = sizeof in, dst_left = sizeof out;
  // Only a conversion that takes all four input bytes counts.
  const bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) && src_left == 0;
  iconv_close(cd);
  if (!ok) return {};
  return std::string(out, sizeof out - dst_left);
}

char32_t SjisCodeToUnicode(std::uint16_t code) {
  // Every code once through one converter: a glyph lookup is then a table read.
  static const std::vector<char32_t>* table = [] {
    auto* t = new std::vector<char32_t>(65536, 0);  // lives to exit
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv lacks CP932");
    auto convert = [&](std::uint16_t c, const char* bytes, std::size_t n) {
      char in[2] = {bytes[0], n > 1 ? bytes[1] : '\0'};
      char out[8];
      char* src = in;
      char* dst = out;
      std::size_t src_left = n, dst_left = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // A code is kept only when it converts fully to exactly one UTF-32 character, which is four
      // output bytes. Otherwise its entry stays 0.
      if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) ||
          src_left != 0 || dst_left != sizeof out - 4)
        return;
      (*t)[c] = static_cast<char32_t>(static_cast<unsigned char>(out[0]) |
                                      static_cast<unsigned char>(out[1]) << 8 |
                                      static_cast<unsigned char>(out[2]) << 16);
    };
    // Single-byte codes start from 1, so entry 0 stays 0, and leave out lead bytes, which need a
    // trail.
    for (unsigned c = 1; c < 256; ++c) {
      if (IsSjisLead(static_cast<unsigned char>(c))) continue;
      char b = static_cast<char>(c);
      convert(static_cast<std::uint16_t>(c), &b, 1);
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsSjisLead(static_cast<unsigned char>(lead))) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        if (!IsSjisTrail(static_cast<unsigned char>(trail))) continue;
        char b[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        // The table index is lead * 256 + trail; for example, 0x82 0xA0 goes to 0x82A0.
        convert(static_cast<std::uint16_t>(lead << 8 | trail), b, 2);
      }
    }
    iconv_close(cd);
    return t;
  }();
  return (*table)[code];
}

const std::string& SjisText(const char* utf8) {
  // Keyed by the text itself, looked up without copying it.
  struct Hash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<>, this lets find take the string_view key
    // directly.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  static std::mutex mutex;
  using Cache = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;
  static auto* cache = new Cache();  // lives to exit
  const std::string_view key(utf8);
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache->find(key);
  // The conversion runs under the lock; if ToSjis throws, nothing is stored.
  if (it == cache->end()) it = cache->emplace(key, ToSjis(key)).first;
  // Elements of an unordered_map keep their address across rehashing, so this reference outlives
  // later inserts.
  return it->second;
}

bool SjisEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only ASCII A-Z folds; every other byte compares as it is.
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (IsSjisLead(ca)) {
      if (ca != cb) return false;
      // The trail byte compares exactly, so 0x41 and 0x61 differ here. A lead byte that ends the
      // text compares alone.
      if (i + 1 < a.size() && a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (fold(ca) != fold(cb)) return false;
  }
  return true;
}

}  // namespace platform

#include "storage/archive_name.h"

#include "platform/sjis.h"

namespace {

// The capital of a double-byte small letter as its trail byte, or 0 when (lead, trail) is not
// one. Small and capital letters share the lead byte in these three rows.
unsigned char CapitalTrail(unsigned char lead, unsigned char trail) {
  if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) return static_cast<unsigned char>(trail - 0x21);  // ａ-ｚ
  if (lead == 0x83 && trail >= 0xBF && trail <= 0xD6) return static_cast<unsigned char>(trail - 0x20);  // α-ω
  if (lead == 0x84) {  // а-я: 0x7F is no trail byte, so the small letters skip it
    if (trail >= 0x70 && trail <= 0x7E) return static_cast<unsigned char>(0x40 + (trail - 0x70));
    if (trail >= 0x80 && trail <= 0x91) return static_cast<unsigned char>(0x40 + 15 + (trail - 0x80));
  }
  return 0;
}

}  // namespace

std::string ArchiveUpperCaseName(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (platform::IsSjisLead(c)) {
      if (i + 1 >= out.size()) break;
      if (unsigned char cap = CapitalTrail(c, static_cast<unsigned char>(out[i + 1])))
        out[i + 1] = static_cast<char>(cap);
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

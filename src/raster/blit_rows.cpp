/*
 * Portable per-row blend kernels for blits, gathered with a rectangle-wide over-alpha variant into
 * a BlitRowOps table. ActiveBlitRowOps picks the AVX2, SSE2 or portable table by the ISA level
 * that PixelLibraryIsa reports. RowTable reads per-alpha source and destination weights.
 * BlitWeightTables::Prepare derives those weights from two packed colours c1 and c2 and keeps them
 * until either colour changes.
 */
#include "raster/blit_rows.h"

#include "raster/pixel_kernels.h"
#include "raster/surface.h"

namespace {

using pixel_op::Ch;

void RowOpacity(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                std::int32_t opacity) {
  const auto w = static_cast<std::uint32_t>(opacity);
  for (std::int32_t i = 0; i < count; ++i) dst[i] = pixel_op::PackedLerpPixel(dst[i], src[i], w);
}

void RowAlpha(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t s = src[i], a = s >> 24;
    // A transparent source leaves the destination as it is. An opaque source copies its colour
    // with alpha byte 0. The blended case also writes alpha 0, since its loop covers only the
    // colour bytes. Example a = 128, s = 200, d = 100: 100 + 50 = 150.
    if (a == 0) continue;
    if (a == 255) {
      dst[i] = s & 0x00FFFFFFu;
      continue;
    }
    std::uint32_t out = 0;
    for (int k = 0; k < 3; ++k) out |= ((Ch(s, k) * a >> 8) + (Ch(dst[i], k) * (256 - a) >> 8)) << (8 * k);
    dst[i] = out;
  }
}

void RowTable(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
              const BlitWeightTables& t) {
  const std::uint32_t* ws = t.ws;
  const std::uint32_t* wd = t.wd;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t s = src[i], a = s >> 24;
    if (a == 0) continue;
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
      // Each byte sums the source scaled by ws[a] and the destination scaled by wd[a], clamped to
      // 255.
      std::uint32_t v = (Ch(s, k) * Ch(ws[a], k) >> 8) + (Ch(dst[i], k) * Ch(wd[a], k) >> 8);
      out |= (v > 255 ? 255 : v) << (8 * k);
    }
    dst[i] = out;
  }
}

void RowWeighted(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                 std::uint32_t c1, std::uint32_t c2) {
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
      // The weights do not depend on source alpha: the c2 bytes scale the source and the c1 bytes
      // scale the destination.
      std::uint32_t v = (Ch(src[i], k) * Ch(c2, k) >> 8) + (Ch(dst[i], k) * Ch(c1, k) >> 8);
      out |= (v > 255 ? 255 : v) << (8 * k);
    }
    dst[i] = out;
  }
}

void RowOverAlpha(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) BlendPixelOverAlpha(dst + i, src + i);
}

}  // namespace

const BlitRowOps& PortableBlitRowOps() {
  static const BlitRowOps ops = {RowOpacity,   RowAlpha, RowTable, RowWeighted, RowOverAlpha,
                                 ForRectRows<RowOverAlpha>};
  return ops;
}

const BlitRowOps& ActiveBlitRowOps() {
  const IsaLevel isa = PixelLibraryIsa();
  return isa >= IsaLevel::AVX2   ? Avx2BlitRowOps()
         : isa >= IsaLevel::SSE2 ? Sse2BlitRowOps()
                                 : PortableBlitRowOps();
}

void BlitWeightTables::Prepare(std::uint32_t newC1, std::uint32_t newC2) {
  // The same colours as last time keep the cached tables.
  if (newC1 == c1 && newC2 == c2) return;
  c1 = newC1;
  c2 = newC2;
  for (std::uint32_t a = 0; a < 256; ++a) {
    std::uint32_t s = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t c2k = Ch(c2, k), inv = 255 - Ch(c1, k);
      // The extra term at a = 255 makes the weight exact: 200·255 + 200 = 200·256, which shifts
      // down to 200. The destination weight falls from 255 at a = 0 to the c1 byte at a = 255.
      // Byte 3 of both entries stays 0.
      s |= ((a * c2k + (a == 255 ? c2k : 0)) >> 8) << (8 * k);
      d |= (255 - ((a * inv + (a == 255 ? inv : 0)) >> 8)) << (8 * k);
    }
    ws[a] = s;
    wd[a] = d;
  }
}

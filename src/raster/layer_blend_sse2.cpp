// SSE2 kernels of the Mmx result class of the layer modes 16..23: two pixels per register in
// 16-bit lanes, all four bytes mixed alike, exactly the pixels of the scalar Mmx kernels.
#include <emmintrin.h>

#include "raster/layer_blend.h"
#include "raster/layer_blend_ops.h"

namespace {

// Blends 16-bit lanes that hold bytes 0..255. Sums cannot overflow a lane, and d * s is at most
// 65025, so the logical shifts of mullo's low 16 bits give the scalar MmxBlend values.
template <int kMode>
inline __m128i Blend(__m128i d, __m128i s) {
  const __m128i c255 = _mm_set1_epi16(255);
  switch (kMode) {
    case 16: return s;
    case 17: return _mm_min_epi16(_mm_add_epi16(d, s), c255);
    case 18: return _mm_max_epi16(_mm_sub_epi16(_mm_add_epi16(d, s), c255), _mm_setzero_si128());
    case 19: return _mm_srli_epi16(_mm_mullo_epi16(d, s), 8);
    case 20: return _mm_sub_epi16(_mm_add_epi16(d, s), _mm_srli_epi16(_mm_mullo_epi16(d, s), 8));
    case 21:
    case 22: {
      const __m128i sd = _mm_srli_epi16(_mm_mullo_epi16(d, s), 7);
      const __m128i high = _mm_sub_epi16(
          _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(s, s), _mm_add_epi16(d, d)), sd), c255);
      // Overlay compares the destination with 128 and hard light the source. The all-ones mask
      // picks the low product, and otherwise the 2s + 2d - sd - 255 branch is used.
      const __m128i low = _mm_cmplt_epi16(kMode == 21 ? d : s, _mm_set1_epi16(128));
      return _mm_or_si128(_mm_and_si128(low, sd), _mm_andnot_si128(low, high));
    }
    default: {  // soft light: the table for the colour bytes, the source alpha for alpha
      alignas(16) std::int16_t dv[8], sv[8], out[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(dv), d);
      _mm_store_si128(reinterpret_cast<__m128i*>(sv), s);
      // Alpha bytes sit in lanes 3 and 7, one per pixel, and take the source alpha as
      // MmxBlendAlpha does; colour lanes are looked up in the table one at a time.
      for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::int16_t>(
            (i & 3) == 3 ? sv[i] : SoftLightTable()[sv[i] * 256 + dv[i]]);
      return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
    }
  }
}

// Broadcasts each pixel's alpha lane (3 or 7) over its four lanes and halves it, giving w7 0..127;
// the Keep mask zeroes the weight of the alpha lanes so their destination value returns. Since
// |diff| is at most 257, |diff * w| is at most 32639 and fits a signed lane, so srai by 7 rounds
// down as the scalar shift does.
template <int kMode, bool kKeep, bool kOpa>
inline __m128i MixPair(__m128i d, __m128i s, __m128i opacity) {
  __m128i w = _mm_srli_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF), 1);
  if (kOpa) w = _mm_srli_epi16(_mm_mullo_epi16(w, opacity), 8);
  if (kKeep) w = _mm_and_si128(w, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1));
  const __m128i diff = _mm_sub_epi16(Blend<kMode>(d, s), d);
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(diff, w), 7));
}

// Handles four pixels per pass: the low and high unpacks carry pixels 0–1 and 2–3, and packus
// clamps lanes to 0..255 like the scalar clamp. Each group is loaded before its store, so src may
// be dst. Leftover pixels go singly through the low lanes, and counts of 0 or less skip both
// loops.
template <int kMode, bool kKeep, bool kOpa>
void Row(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count, std::int32_t opacity) {
  const __m128i z = _mm_setzero_si128();
  const __m128i o = _mm_set1_epi16(static_cast<short>(opacity));
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i lo = MixPair<kMode, kKeep, kOpa>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), o);
    const __m128i hi = MixPair<kMode, kKeep, kOpa>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), o);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < count; ++i) {
    const __m128i d = _mm_cvtsi32_si128(static_cast<int>(dst[i]));
    const __m128i s = _mm_cvtsi32_si128(static_cast<int>(src[i]));
    const __m128i v = MixPair<kMode, kKeep, kOpa>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), o);
    dst[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  }
}

}  // namespace

// Four SSE2 forms per mode; forms without opacity pass 255, which is unread when kOpa is false.
#define VESK_LAYER_SSE2(Name, Mode)                                                             \
  void BlendRowLayer##Name##Sse2(std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {    \
    Row<Mode, false, false>(d, s, n, 255);                                                      \
  }                                                                                             \
  void BlendRowLayer##Name##OpaSse2(std::uint32_t* d, const std::uint32_t* s, std::int32_t n,   \
                                    std::int32_t o) {                                           \
    Row<Mode, false, true>(d, s, n, o);                                                         \
  }                                                                                             \
  void BlendRowLayer##Name##KeepSse2(std::uint32_t* d, const std::uint32_t* s, std::int32_t n) { \
    Row<Mode, true, false>(d, s, n, 255);                                                       \
  }                                                                                             \
  void BlendRowLayer##Name##KeepOpaSse2(std::uint32_t* d, const std::uint32_t* s,              \
                                        std::int32_t n, std::int32_t o) {                       \
    Row<Mode, true, true>(d, s, n, o);                                                          \
  }

// Modes 16..23 only, in the order Sse2LayerKernels lists them.
VESK_LAYER_SSE2(Normal, 16)
VESK_LAYER_SSE2(Add, 17)
VESK_LAYER_SSE2(Sub, 18)
VESK_LAYER_SSE2(Mul, 19)
VESK_LAYER_SSE2(Screen, 20)
VESK_LAYER_SSE2(Overlay, 21)
VESK_LAYER_SSE2(HardLight, 22)
VESK_LAYER_SSE2(SoftLight, 23)
#undef VESK_LAYER_SSE2

/*
 * Probes the processor's features once, lets the environment override the feature word and cap the
 * instruction-set level, and then fills the global kernel slots. Filling installs the defaults and
 * builds the alpha and blend tables; selection then applies the feature word and level to the same
 * slots. InitPixelLibrary must run before PixelKernels, PixelLibraryFeatures, PixelLibraryIsa or
 * ReadTimeStampCounter are relied on, because the globals they read are written only there.
 */
#include "raster/pixel_kernels.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "raster/blend_tables.h"

namespace {

// These globals are written only inside InitPixelLibrary's call_once; until then they keep these
// start values.
PixelKernelSlots g_slots{};
std::uint32_t g_word = 0;
IsaLevel g_isa = IsaLevel::SCALAR;
std::once_flag g_once;

// tail is matched against the last four of the twelve vendor bytes; code is ORed into the feature
// word on a match.
struct VendorCode {
  const char tail[5];
  std::uint32_t code;
};
constexpr VendorCode kVendors[] = {{"ntel", 0x10}, {"cAMD", 0x20}, {"TTER", 0x20},
                                   {"auls", 0x30}, {"tead", 0x40}, {"iven", 0x50},
                                   {"Rise", 0x60}, {"UMC ", 0x70}, {"Mx86", 0x80}};

// Reads a number written in hex with 0x or in decimal; false when it is not one.
bool ParseWord(const char* text, std::uint32_t* out) {
  char* end = nullptr;
  // Base 0 lets strtoul accept a 0x prefix as well as plain digits.
  unsigned long value = std::strtoul(text, &end, 0);
  // Rejects empty text, trailing characters and values above 32 bits; on failure *out keeps its
  // earlier value.
  if (!*text || *end || value > 0xFFFFFFFFul) return false;
  *out = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

CpuidAnswers QueryCpuid() {
  // On x86-64 the FPU test, the ID-flag test and the SSE trial always pass.
  CpuidAnswers a;
  unsigned eax, ebx, ecx, edx;
  __cpuid(0, eax, ebx, ecx, edx);
  // The twelve vendor bytes are taken from ebx, edx and ecx, in that order.
  std::memcpy(a.vendor, &ebx, 4);
  std::memcpy(a.vendor + 4, &edx, 4);
  std::memcpy(a.vendor + 8, &ecx, 4);
  __cpuid(1, eax, ebx, ecx, edx);
  a.leaf1Eax = eax;
  a.leaf1Ebx = ebx;
  a.leaf1Edx = edx;
  __cpuid(0x80000000u, eax, ebx, ecx, edx);
  a.maxExtLeaf = eax;
  // The extended fields and the brand are filled only when the highest extended leaf reports them.
  if (a.maxExtLeaf >= 0x80000001u) {
    __cpuid(0x80000001u, eax, ebx, ecx, edx);
    a.ext1Edx = edx;
  }
  if (a.maxExtLeaf >= 0x80000004u) {
    // Three leaves of 16 bytes each make the 48-byte brand string.
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned r[4];
      __cpuid(0x80000002u + leaf, r[0], r[1], r[2], r[3]);
      std::memcpy(a.brand + 16 * leaf, r, 16);
    }
  }
  return a;
}

std::uint32_t DetectCpuFeatures(const CpuidAnswers& a, CpuDetectionRecord* record) {
  CpuDetectionRecord rec;
  std::uint32_t word = 0;
  // Every return goes through finish, so the caller's record always receives the final word.
  auto finish = [&]() {
    rec.word = word;
    if (record) *record = rec;
    return word;
  };
  // Without a working FPU the word stays 0.
  if (!a.fpuOk) return finish();
  word |= CPU_FPU;
  if (!a.hasCpuid) {
    word |= (a.divLeavesFlags ? 0x40u : 0x10u) | 4u;
    return finish();
  }
  std::memcpy(rec.vendor, a.vendor, 12);
  // Only the first matching tail adds its code.
  for (const VendorCode& v : kVendors)
    if (std::memcmp(a.vendor + 8, v.tail, 4) == 0) {
      word |= v.code;
      break;
    }
  rec.leaf1Eax = a.leaf1Eax;
  rec.leaf1Ebx = a.leaf1Ebx;
  // The family comes from bits 8..11 of leaf 1 eax and lands in the low four bits of the word;
  // family 4 stops with only the FPU, vendor and family bits set.
  const std::uint32_t family = (a.leaf1Eax >> 8) & 0xF;
  word |= family;
  if (family == 4) return finish();
  if (a.maxExtLeaf >= 0x80000001u) {
    if (a.ext1Edx & (1u << 31)) word |= CPU_3DNOW;
    if (a.ext1Edx & (1u << 15)) word |= CPU_CMOV;
    if (a.ext1Edx & (1u << 30)) word |= CPU_3DNOW_EXT;
    if (a.ext1Edx & (1u << 22)) word |= CPU_MMX_EXT;
  }
  if (a.leaf1Edx & (1u << 23)) word |= CPU_MMX;
  if (a.leaf1Edx & (1u << 15)) word |= CPU_CMOV;
  // CMOV and MMX_EXT can be set from either leaf; the SSE bit also sets MMX_EXT.
  if (a.leaf1Edx & (1u << 25)) word |= CPU_SSE | CPU_MMX_EXT;
  if (a.leaf1Edx & (1u << 26)) word |= CPU_SSE2;
  if (a.leaf1Edx & (1u << 4)) word |= CPU_TSC;
  if (a.maxExtLeaf >= 0x80000004u) std::memcpy(rec.brand, a.brand, 48);
  return finish();
}

std::uint32_t ProbeCpuFeatures(bool sseRuns) {
  std::uint32_t word = DetectCpuFeatures(QueryCpuid(), nullptr);
  // When SSE is reported but sseRuns is false, this mask clears a fixed set of bits from the word.
  if ((word & CPU_SSE) && !sseRuns) word &= 0xFF77FFFFu;
  return word;
}

IsaLevel HardwareIsa() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return IsaLevel::AVX2;
  return IsaLevel::SSE2;  // every x86-64 processor has SSE2
}

void InitPixelKernels(PixelKernelSlots& slots) {
  slots = PixelKernelSlots{};
  FillBasicBlendSlots(slots);
  FillLayerBlendSlots(slots);
  FillStretchSlots(slots);
  FillBoxBlurSlots(slots);
  // Affine rows, mask colour maps and fills, format conversion.
  FillAffineSlots(slots);
  FillMaskAndFillSlots(slots);
  FillConversionSlots(slots);
  // Transitions, alpha masks and doubling, block-predictive decoding.
  FillTransitionSlots(slots);
  FillAlphaMaskSlots(slots);
  FillDecoderSlots(slots);
  FillShadeBlurSlots(slots);
  static std::once_flag tables;
  // The once_flag is static, so repeated InitPixelKernels calls refill the slots but build the
  // tables only once.
  std::call_once(tables, [] {
    BuildAlphaTables();
    BuildBlendTables();
  });
}

// InitPixelLibrary runs this on the same slots right after InitPixelKernels.
void SelectSimdKernels(PixelKernelSlots& slots, const KernelSelection& selection) {
  SelectBasicBlendSlots(slots, selection);
  SelectLayerBlendSlots(slots, selection);
  SelectStretchSlots(slots, selection);
  SelectBoxBlurSlots(slots, selection);
  // Affine rows, mask colour maps and fills, format conversion.
  SelectAffineSlots(slots, selection);
  SelectMaskAndFillSlots(slots, selection);
  SelectConversionSlots(slots, selection);
  // Transitions, alpha masks and doubling, block-predictive decoding.
  SelectTransitionSlots(slots, selection);
  SelectDecoderSlots(slots, selection);
  SelectShadeBlurSlots(slots, selection);
}

void InitPixelLibrary() {
  std::call_once(g_once, [] {
    std::uint32_t word = ProbeCpuFeatures();
    // A value that parses replaces the probed word entirely; one that does not leaves the probed
    // word.
    if (const char* forced = std::getenv("VESK_CPU_FEATURES")) ParseWord(forced, &word);
    IsaLevel isa = HardwareIsa();
    if (const char* cap = std::getenv("VESK_RASTER_ISA")) {
      const std::string c = cap;
      // An unknown name means the hardware level, and the next line only ever lowers the level,
      // never raises it.
      IsaLevel want = c == "scalar" ? IsaLevel::SCALAR : c == "sse2" ? IsaLevel::SSE2 : isa;
      if (want < isa) isa = want;
    }
    g_word = word;
    g_isa = isa;
    InitPixelKernels(g_slots);
    SelectSimdKernels(g_slots, KernelSelection{g_word, g_isa});
  });
}

const PixelKernelSlots& PixelKernels() { return g_slots; }
std::uint32_t PixelLibraryFeatures() { return g_word; }
IsaLevel PixelLibraryIsa() { return g_isa; }

// Before InitPixelLibrary, g_word is 0, so this returns 0 without executing rdtsc.
std::uint64_t ReadTimeStampCounter() { return (g_word & CPU_TSC) ? __rdtsc() : 0; }

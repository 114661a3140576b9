// The kernel dispatch of the pixel library: processor features, the table of kernel slots and
// the one-time start-up that fills it.
//
// Every row kernel is reached through a slot. A slot first receives the portable kernel; the
// selection then replaces it by the version of the result class the feature word asks for
// (the "Mmx" class where the word has MMX, which every x86-64 processor reports), and that
// version is the SSE2 or AVX2 implementation when the instruction set allows, else its plain
// scalar implementation. The classes may differ in their pixels (each kernel's header says
// where); the implementations of one class never do.
//
// Two switches, read once by InitPixelLibrary from the environment, serve the tests:
//   VESK_CPU_FEATURES=<word>        the feature word to use instead of the detected one (hex
//                                   with 0x, or decimal);
//   VESK_RASTER_ISA=scalar|sse2|avx2  the highest instruction set the kernels may use (never
//                                   above what the processor has).
#pragma once
#include <cstdint>

#include "raster/affine_rows.h"
#include "raster/blur.h"
#include "raster/convert_rows.h"
#include "raster/fill_rows.h"
#include "raster/stretch_kernels.h"
// Transitions, alpha masks and doubling, block-predictive decoding.
#include "raster/alpha_mask.h"
#include "raster/predictive_decoder.h"
#include "raster/shade_blur.h"
#include "raster/transition.h"

// Bits of the feature word.
enum CpuFeatureFlags : std::uint32_t {
  CPU_FAMILY_MASK = 0x0000000F,
  CPU_VENDOR_MASK = 0x000000F0,
  CPU_FPU = 0x00010000,
  CPU_MMX = 0x00020000,
  CPU_3DNOW = 0x00040000,
  CPU_SSE = 0x00080000,
  CPU_CMOV = 0x00100000,
  CPU_3DNOW_EXT = 0x00200000,
  CPU_MMX_EXT = 0x00400000,
  CPU_SSE2 = 0x00800000,
  CPU_TSC = 0x01000000,
};

// What the kernels may use, in increasing order.
enum class IsaLevel : std::int32_t { SCALAR = 0, SSE2 = 1, AVX2 = 2 };

// What the raw processor queries answered; DetectCpuFeatures works on this so that its rules
// can be tested with made-up answers. leaf1Eax..: CPUID leaf 1; ext*: leaf 0x80000001.
struct CpuidAnswers {
  bool fpuOk = true;    // the FPU status and control word test passed
  bool hasCpuid = true; // the ID flag could be toggled
  bool divLeavesFlags = false;  // without CPUID: the 8-bit division changed no flag
  char vendor[13] = {};
  std::uint32_t leaf1Eax = 0, leaf1Ebx = 0, leaf1Edx = 0;
  std::uint32_t maxExtLeaf = 0;
  std::uint32_t ext1Edx = 0;
  char brand[49] = {};
};

struct CpuDetectionRecord {
  std::uint32_t word = 0;
  std::uint32_t leaf1Eax = 0, leaf1Ebx = 0;
  char vendor[16] = {};
  char brand[52] = {};
};

// The answers of this processor.
CpuidAnswers QueryCpuid();
// The feature word for the answers; fills the record.
std::uint32_t DetectCpuFeatures(const CpuidAnswers& answers, CpuDetectionRecord* record);
// Detection on this processor, then the SSE trial: sseRuns false clears SSE and SSE2.
std::uint32_t ProbeCpuFeatures(bool sseRuns = true);
// The instruction set this processor offers to the kernels.
IsaLevel HardwareIsa();

// Row kernels of the blend modes (dst, src, count[, opacity]). A count of 0 or less does
// nothing; the rows may be the same row, never otherwise overlapping.
using BlendRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count);
using BlendRowOpaFn = void (*)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                               std::int32_t opacity);
// In-place row operations (pixels, count) and the constant-colour flattening.
using PixelRowFn = void (*)(std::uint32_t* pixels, std::int32_t count);
using ConstColorRowFn = void (*)(std::uint32_t* pixels, std::uint32_t colour, std::int32_t count);


// One slot per kernel and variant. Blend modes are indexed by mode number; an index whose
// variant does not exist (mode 13, the Keep forms of modes 1, 3, 12, 14, 15, the opaque and
// Keep forms of 15, the opaque form of 0) stays null: RasterView::Blt never reads it.
struct PixelKernelSlots {
  BlendRowFn blend[32];
  BlendRowFn blendKeep[32];
  BlendRowOpaFn blendOpa[32];
  BlendRowOpaFn blendKeepOpa[32];
  ConstColorRowFn constColorBlendRow;
  PixelRowFn unpremultiplyRow;
  PixelRowFn premultiplyRow;
  BlendRowFn copyAlphaPlaneRow;
  StretchRowSlots stretch;
  BoxBlurKernels boxBlur;

  // Affine rows, mask colour maps and fills, format conversion.
  AffineRowSlots affine;
  MaskColorMapSlots maskColorMap;
  FillRowSlots fill;
  ConversionSlots conversion;

  // Transitions, alpha masks and row doubling, block-predictive decoding.
  TransitionKernels transition;
  AlphaMaskKernels alphaMask;
  DecoderKernels decoder;
  ShadeBlurKernels shadeBlur;
};

// What the selection reads: the feature word and the instruction-set cap.
struct KernelSelection {
  std::uint32_t word;
  IsaLevel isa;
  bool Mmx() const { return (word & CPU_MMX) != 0; }
  bool MmxExt() const { return Mmx() && (word & CPU_MMX_EXT) != 0; }
  bool Sse() const { return (word & CPU_SSE) != 0; }
  bool Cmov() const { return (word & CPU_CMOV) != 0; }
};

// Every slot := its portable kernel (the whole table is overwritten).
void InitPixelKernels(PixelKernelSlots& slots);
// Replaces slots by the versions the selection asks for; callable on a scratch table.
void SelectSimdKernels(PixelKernelSlots& slots, const KernelSelection& selection);

// Per-family parts of the two above, each defined beside its family's kernels.
void FillBasicBlendSlots(PixelKernelSlots& slots);
void SelectBasicBlendSlots(PixelKernelSlots& slots, const KernelSelection& selection);
void FillLayerBlendSlots(PixelKernelSlots& slots);
void SelectLayerBlendSlots(PixelKernelSlots& slots, const KernelSelection& selection);
void FillStretchSlots(PixelKernelSlots& slots);
void SelectStretchSlots(PixelKernelSlots& slots, const KernelSelection& selection);
void FillBoxBlurSlots(PixelKernelSlots& slots);
void SelectBoxBlurSlots(PixelKernelSlots& slots, const KernelSelection& selection);
// Transitions, alpha masks and doubling, block-predictive decoding.
void FillTransitionSlots(PixelKernelSlots& slots);
void SelectTransitionSlots(PixelKernelSlots& slots, const KernelSelection& selection);
void FillAlphaMaskSlots(PixelKernelSlots& slots);
void FillDecoderSlots(PixelKernelSlots& slots);
void SelectDecoderSlots(PixelKernelSlots& slots, const KernelSelection& selection);
void FillShadeBlurSlots(PixelKernelSlots& slots);
void SelectShadeBlurSlots(PixelKernelSlots& slots, const KernelSelection& selection);

void FillAffineSlots(PixelKernelSlots& slots);
void SelectAffineSlots(PixelKernelSlots& slots, const KernelSelection& selection);
void FillMaskAndFillSlots(PixelKernelSlots& slots);
void SelectMaskAndFillSlots(PixelKernelSlots& slots, const KernelSelection& selection);
void FillConversionSlots(PixelKernelSlots& slots);
void SelectConversionSlots(PixelKernelSlots& slots, const KernelSelection& selection);

// The process's start-up: detection (or the forced word), portable kernels, the lookup tables,
// the selection. Runs once; later calls return at once.
void InitPixelLibrary();
// The table, the word and the cap in force; valid after InitPixelLibrary.
const PixelKernelSlots& PixelKernels();
std::uint32_t PixelLibraryFeatures();
IsaLevel PixelLibraryIsa();
// The time-stamp counter when the word has it, else 0.
std::uint64_t ReadTimeStampCounter();

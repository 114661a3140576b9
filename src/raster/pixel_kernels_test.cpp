/*
 * Tests of the processor detection and of the kernel selection. The detection cases feed made-up
 * CPUID answers to DetectCpuFeatures and compare both the returned word and the record's copy. The
 * selection cases build scratch tables through Selected, which runs InitPixelKernels and then
 * SelectSimdKernels, and compare them byte for byte with the portable table or check single slots.
 * The last test runs the process start-up and checks that its live table equals a scratch
 * selection made from the word and cap the library reports.
 */
#include "raster/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstring>

#include "raster/basic_blend.h"

namespace {

// Answers of a processor with the given family in bits 8..11 of leaf 1 EAX, where CPUID reports
// it, and the given leaf-1 EDX bits; maxExtLeaf reaches 0x80000004, so the extended leaves count
// as present.
CpuidAnswers Intel(std::uint32_t family, std::uint32_t edx) {
  CpuidAnswers a;
  std::memcpy(a.vendor, "GenuineIntel", 12);
  a.leaf1Eax = family << 8;
  a.leaf1Edx = edx;
  a.maxExtLeaf = 0x80000004u;
  return a;
}

TEST(CpuFeatures, Detection) {
  // The CPUID leaf-1 EDX bit positions of MMX, SSE, SSE2, CMOV and TSC; the expected words use the
  // library's own flag values, which are laid out differently.
  constexpr std::uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26, kCmov = 1u << 15,
                          kTsc = 1u << 4;
  // The low byte of an expected word holds the family (CPU_FAMILY_MASK) and a vendor field
  // (CPU_VENDOR_MASK), so 0x1F is family 15 with vendor field 1.
  struct Case {
    const char* what;
    CpuidAnswers a;
    std::uint32_t want;
  } cases[] = {
      {"no fpu",
       [] {
         // A failed FPU test gives the word 0 even though leaf 1 reports MMX.
         CpuidAnswers a = Intel(6, kMmx);
         a.fpuOk = false;
         return a;
       }(),
       0},
      {"no cpuid, flags changed",
       [] {
         CpuidAnswers a;
         a.hasCpuid = false;
         return a;
       }(),
       0x00010014},
      {"no cpuid, flags kept",
       [] {
         // Differs from the case above only by divLeavesFlags, and the expected word differs only
         // in the vendor field, 0x40 instead of 0x10.
         CpuidAnswers a;
         a.hasCpuid = false;
         a.divLeavesFlags = true;
         return a;
       }(),
       0x00010044},
      {"family 4 ignores leaf 1", Intel(4, kMmx | kSse), 0x00010014},
      {"pentium 4", Intel(15, kMmx | kSse | kSse2 | kCmov | kTsc),
       CPU_FPU | CPU_MMX | CPU_SSE | CPU_MMX_EXT | CPU_SSE2 | CPU_CMOV | CPU_TSC | 0x1F},
      {"amd extended leaf",
       [] {
         // The extended leaf's bits 31, 30 and 22 are expected to add 3DNow!, its extension and
         // the MMX extension; the vendor field becomes 2.
         CpuidAnswers a = Intel(6, kMmx);
         std::memcpy(a.vendor, "AuthenticAMD", 12);
         a.ext1Edx = 1u << 31 | 1u << 30 | 1u << 22;
         return a;
       }(),
       CPU_FPU | CPU_MMX | CPU_3DNOW | CPU_3DNOW_EXT | CPU_MMX_EXT | 0x26},
      {"unknown vendor",
       [] {
         CpuidAnswers a = Intel(6, 0);
         std::memcpy(a.vendor, "SomethingNew", 12);
         return a;
       }(),
       CPU_FPU | 6},
  };
  for (const Case& c : cases) {
    CpuDetectionRecord rec;
    // The return value and record.word must agree in every case.
    EXPECT_EQ(DetectCpuFeatures(c.a, &rec), c.want) << c.what;
    EXPECT_EQ(rec.word, c.want) << c.what;
  }
}

TEST(CpuFeatures, ThisProcessor) {
  // Holds only on an x86-64 build machine, where FPU, MMX and SSE2 are part of the architecture.
  const std::uint32_t word = ProbeCpuFeatures();
  EXPECT_TRUE(word & CPU_FPU);
  EXPECT_TRUE(word & CPU_MMX);
  EXPECT_TRUE(word & CPU_SSE2);
  // A failed SSE trial clears SSE and SSE2 but keeps the MMX extensions.
  const std::uint32_t faulted = ProbeCpuFeatures(false);
  EXPECT_FALSE(faulted & (CPU_SSE | CPU_SSE2));
  EXPECT_TRUE(faulted & CPU_MMX_EXT);
}

// Scratch tables: the selection is a function of its word and cap alone.
PixelKernelSlots Selected(std::uint32_t word, IsaLevel isa) {
  // Needs no initialization: InitPixelKernels overwrites the whole table before the selection
  // reads it.
  PixelKernelSlots t;
  InitPixelKernels(t);
  SelectSimdKernels(t, KernelSelection{word, isa});
  return t;
}

TEST(KernelSelection, ByFeatureWord) {
  PixelKernelSlots portable;
  InitPixelKernels(portable);
  // Whatever the word, the byte form of the value decoder takes its scan version.
  portable.decoder.golombValues2 = GolombDecodeValuesScan2;
  // With only the FPU bit and the scalar cap the selection changes no slot but the one patched
  // above.
  const PixelKernelSlots fpuOnly = Selected(CPU_FPU, IsaLevel::SCALAR);
  EXPECT_EQ(0, std::memcmp(&fpuOnly, &portable, sizeof portable));
  // SSE and CMOV without MMX touch none of the blend slots: only the conditional-move fill.
  const PixelKernelSlots sseCmov = Selected(CPU_FPU | CPU_SSE | CPU_CMOV, IsaLevel::SCALAR);
  PixelKernelSlots cmov = portable;
  cmov.fill.row5 = FillRowCmov;
  EXPECT_EQ(0, std::memcmp(&sseCmov, &cmov, sizeof portable));

  // Reading the rows: MMX_EXT changes nothing at the scalar cap, the SSE2 cap picks the Sse2
  // versions, the AVX2 cap picks Avx2 alpha while add stays at its Sse2 version, and without MMX
  // even the AVX2 cap keeps the portable kernels.
  struct Case {
    std::uint32_t word;
    IsaLevel isa;
    BlendRowFn alpha, add;
    BlendRowOpaFn alphaOpa;
  } cases[] = {
      {CPU_FPU | CPU_MMX, IsaLevel::SCALAR, BlendRowAlphaMmx, BlendRowAdd, BlendRowAlphaOpaMmx},
      {CPU_FPU | CPU_MMX | CPU_MMX_EXT, IsaLevel::SCALAR, BlendRowAlphaMmx, BlendRowAdd,
       BlendRowAlphaOpaMmx},
      {CPU_FPU | CPU_MMX, IsaLevel::SSE2, BlendRowAlphaMmxSse2, BlendRowAddSse2,
       BlendRowAlphaOpaMmxSse2},
      {CPU_FPU | CPU_MMX, IsaLevel::AVX2, BlendRowAlphaMmxAvx2, BlendRowAddSse2,
       BlendRowAlphaOpaMmxAvx2},
      {CPU_FPU, IsaLevel::AVX2, BlendRowAlpha, BlendRowAdd, BlendRowAlphaOpa},
  };
  for (const Case& c : cases) {
    const PixelKernelSlots t = Selected(c.word, c.isa);
    EXPECT_EQ(t.blend[2], c.alpha) << std::hex << c.word;
    EXPECT_EQ(t.blend[4], c.add) << std::hex << c.word;
    EXPECT_EQ(t.blendOpa[2], c.alphaOpa) << std::hex << c.word;
    if (c.word & CPU_MMX) {
      EXPECT_EQ(t.blendKeepOpa[4], t.blendOpa[4]);  // the Mmx Opa add keeps alpha
    }
  }
  // Kernels without Mmx versions stay portable under MMX.
  const PixelKernelSlots mmx = Selected(CPU_FPU | CPU_MMX | CPU_MMX_EXT, IsaLevel::SCALAR);
  EXPECT_EQ(mmx.blend[7], BlendRowDodge);
  EXPECT_EQ(mmx.blend[1], BlendRowCopyOpaque);
  EXPECT_EQ(mmx.blendOpa[14], BlendRowAlphaOnPremulOpa);
  EXPECT_EQ(mmx.blendOpa[8], BlendRowDarkenOpa);
}

TEST(KernelSelection, LibraryFollowsItsSwitches) {
  // Start-up runs once, so a call here after another test's call only returns; the word and cap
  // read below are those of that first run.
  InitPixelLibrary();
  // The live table must equal a scratch selection from the same word and cap, so start-up makes no
  // choice beyond SelectSimdKernels.
  const PixelKernelSlots expect = Selected(PixelLibraryFeatures(), PixelLibraryIsa());
  EXPECT_EQ(0, std::memcmp(&expect, &PixelKernels(), sizeof expect));
  // Only the scalar and sse2 settings are checked; the sse2 expectation holds only on a processor
  // that offers SSE2, since the cap never exceeds the hardware.
  const char* cap = std::getenv("VESK_RASTER_ISA");
  if (cap && std::strcmp(cap, "scalar") == 0) {
    EXPECT_EQ(PixelLibraryIsa(), IsaLevel::SCALAR);
  }
  if (cap && std::strcmp(cap, "sse2") == 0) {
    EXPECT_EQ(PixelLibraryIsa(), IsaLevel::SSE2);
  }
}

}  // namespace

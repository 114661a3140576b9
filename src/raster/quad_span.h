// The quadrilateral scan converter's plain copy of one span: pixel i of dst takes the source
// sample at ((v - i dv) >> 19, (u - i du) >> 19), every sample known to lie inside the source,
// whose rows lie pitch pixels apart from base. The per-frame distortion grid draws its cells
// this way, so the span has an AVX2 version besides the portable loop; both give the same pixels.
#pragma once
#include <cstddef>
#include <cstdint>

void QuadCopySpan(std::uint32_t* dst, const std::uint32_t* base, std::ptrdiff_t pitch, std::int32_t u,
                  std::int32_t v, std::int32_t du, std::int32_t dv, std::int32_t count);
void QuadCopySpanAvx2(std::uint32_t* dst, const std::uint32_t* base, std::ptrdiff_t pitch, std::int32_t u,
                      std::int32_t v, std::int32_t du, std::int32_t dv, std::int32_t count);

// One span of a batch; the batch's spans share the pitch.
struct QuadCopySpanJob {
  std::uint32_t* dst;
  const std::uint32_t* base;
  std::int32_t u, v, du, dv, count;
};

// The spans of a small cell are short, so a quad's spans go to the kernel together: one call and
// one set-up for all of them. The spans must not overlap the source.
using QuadCopySpansFn = void (*)(const QuadCopySpanJob* jobs, std::int32_t count, std::ptrdiff_t pitch);
void QuadCopySpans(const QuadCopySpanJob* jobs, std::int32_t count, std::ptrdiff_t pitch);
void QuadCopySpansAvx2(const QuadCopySpanJob* jobs, std::int32_t count, std::ptrdiff_t pitch);
// The best of the two for the pixel library's instruction set.
QuadCopySpansFn ActiveQuadCopySpans();

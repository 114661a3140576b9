#include "presentation/fade/shading_off_fade.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "presentation/sprite/easing.h"
#include "raster/pixel_kernels.h"

namespace {

constexpr int kSteps = 3;

// Padded buffers of finished fades, kept for the next preparation: fresh memory costs more to
// fault in than the blur passes themselves. At most the four that one set of steps needs, all of
// one size; main thread only, like every fade.
std::vector<ref_ptr<IGBg>>& Spares() {
  static std::vector<ref_ptr<IGBg>> spares;
  return spares;
}
constexpr std::size_t kMaxSpares = 4;

bool IsPaddedFor(IGBg* bg, int w, int h) {
  std::int32_t bw = 0, bh = 0;
  bg->GetSize(&bw, &bh);
  return bw == w + kShadePad && bh == h + kShadePad;
}

// A new padded buffer for a picture of w × h, no alpha, not a platform bitmap, every pixel 0
// (written, so its memory is faulted in).
ref_ptr<IGBg> CreatePadded(int w, int h) {
  ref_ptr<IGBg> bg;
  if (FAILED(CreateByClassId(CLSID_VeskBg, bg)) || !bg || FAILED(bg->Create(w + kShadePad, h + kShadePad, false, false)))
    return ref_ptr<IGBg>();
  return bg;
}

// A padded buffer for a picture of w × h, every pixel 0: a spare cleared, or a new one.
ref_ptr<IGBg> NewPadded(int w, int h) {
  std::vector<ref_ptr<IGBg>>& spares = Spares();
  for (auto it = spares.begin(); it != spares.end(); ++it) {
    if (!IsPaddedFor(it->get(), w, h)) continue;
    ref_ptr<IGBg> bg = std::move(*it);
    spares.erase(it);
    bg->Fill(0, nullptr);
    return bg;
  }
  return CreatePadded(w, h);
}

// Keeps the buffer as a spare when nobody else holds it; spares of another size go.
void GiveBack(ref_ptr<IGBg> bg) {
  if (!bg || !bg->GetPixels() || bg.StrongCount() != 1) return;
  bg->AddRef();
  if (bg->Release() != 1) return;  // held elsewhere too
  std::vector<ref_ptr<IGBg>>& spares = Spares();
  const BgRect& size = *bg->GetRect();
  std::erase_if(spares, [&](ref_ptr<IGBg>& s) {
    return s->GetRect()->right != size.right || s->GetRect()->bottom != size.bottom;
  });
  if (spares.size() < kMaxSpares) spares.push_back(std::move(bg));
}

// The picture's size inside a padded buffer.
void PictureSize(IGBg* padded, int* w, int* h) {
  padded->GetSize(w, h);
  *w -= kShadePad;
  *h -= kShadePad;
}

// Microseconds of the preparation, for the developer trace.
class PrepareTimer {
 public:
  ~PrepareTimer() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_);
    g_DebugTrace.Printf("%s %d", SJ("バッファ作成"), static_cast<int>(us.count()));
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

void ReserveShadingOffBuffers(int width, int height) {
  if (width <= 0 || height <= 0) return;
  std::vector<ref_ptr<IGBg>>& spares = Spares();
  std::erase_if(spares, [&](ref_ptr<IGBg>& s) { return !IsPaddedFor(s.get(), width, height); });
  while (spares.size() < kMaxSpares) {
    ref_ptr<IGBg> bg = CreatePadded(width, height);
    if (!bg) return;
    spares.push_back(std::move(bg));
  }
}

void ReleaseShadingOffBuffers() { Spares().clear(); }

int ShadingOffBuffersKept(int width, int height) {
  return static_cast<int>(
      std::count_if(Spares().begin(), Spares().end(), [&](ref_ptr<IGBg>& s) { return IsPaddedFor(s.get(), width, height); }));
}

void PadEdges(IGBg* buffer) {
  if (!buffer || !buffer->GetPixels()) return;
  int w = 0, h = 0;
  PictureSize(buffer, &w, &h);
  if (w <= 0 || h <= 0) return;
  std::uint32_t* const* rows = buffer->GetRowTable();
  const int left = kShadePadBefore, right = kShadePadBefore + w;  // picture columns [left, right)
  const int top = kShadePadBefore, bottom = kShadePadBefore + h;
  for (int y = top; y < bottom; ++y) {
    std::fill(rows[y], rows[y] + left, rows[y][left]);
    std::fill(rows[y] + right, rows[y] + w + kShadePad, rows[y][right - 1]);
  }
  for (int y = 0; y < top; ++y) std::copy(rows[top], rows[top] + w + kShadePad, rows[y]);
  for (int y = bottom; y < h + kShadePad; ++y) std::copy(rows[bottom - 1], rows[bottom - 1] + w + kShadePad, rows[y]);
}

void ShadeBoxBlur(IGBg* destination, IGBg* source) {
  if (!destination || !source || !destination->GetPixels() || !source->GetPixels()) return;
  int w = 0, h = 0;
  PictureSize(source, &w, &h);
  int dw = 0, dh = 0;
  PictureSize(destination, &dw, &dh);
  if (w <= 0 || h <= 0 || dw != w || dh != h) return;
  const int bytes = (w + kShadePad) * 4;
  const auto* const* src = reinterpret_cast<const std::uint8_t* const*>(source->GetRowTable());
  std::uint8_t* const* dst = reinterpret_cast<std::uint8_t* const*>(destination->GetRowTable());
  const ShadeBlurKernels& kernels = PixelKernels().shadeBlur;
  // Per byte, the sum of the 11 source rows (at most 2805, 16 bits), moved down a row at a time;
  // each output byte then sums 11 of those, four bytes apart.
  std::vector<std::uint16_t> column(static_cast<std::size_t>(bytes), 0);
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(bytes), 0);
  for (int y = 0; y < kShadePad; ++y) kernels.columnStep(column.data(), src[y], zeros.data(), bytes);
  for (int y = 0; y < h; ++y) {
    if (y > 0) kernels.columnStep(column.data(), src[y + kShadePad - 1], src[y - 1], bytes);
    kernels.windowRow(dst[y + kShadePadBefore] + kShadePadBefore * 4, column.data(), w * 4);
  }
}

void SfShadingOffFade::BuildSteps(IGBg* picture) {
  PrepareTimer timer;
  int w = 0, h = 0;
  picture->GetSize(&w, &h);
  // The steps are the picture blurred 3, 11 and 19 times. Even passes go to the scratch buffer,
  // odd ones to the step being built, so that each step's border ends as the padding of the same
  // pass as ever (the border is never shown, but the buffers stay exactly alike).
  ref_ptr<IGBg> scratch = NewPadded(w, h);
  ref_ptr<IGBg> steps[kSteps] = {NewPadded(w, h), NewPadded(w, h), NewPadded(w, h)};
  if (!scratch || !steps[0] || !steps[1] || !steps[2]) return;
  scratch->Blt(picture, kShadePadBefore, kShadePadBefore, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
  IGBg* from = scratch.get();
  for (int pass = 1; pass <= 19; ++pass) {
    IGBg* to = pass % 2 == 0 ? scratch.get() : steps[pass <= 3 ? 0 : pass <= 11 ? 1 : 2].get();
    PadEdges(from);
    ShadeBoxBlur(to, from);
    from = to;
  }
  steps_.assign(std::begin(steps), std::end(steps));
  GiveBack(std::move(scratch));
}

void SfShadingOffFade::BuildBuffers(IGBg* new_picture, IGBg* old_picture) {
  BuildSteps(new_picture);
  std::vector<ref_ptr<IGBg>> blurred_new = std::move(steps_);
  steps_.clear();
  PrepareTimer timer;
  int w = 0, h = 0;
  old_picture->GetSize(&w, &h);
  ref_ptr<IGBg> y = NewPadded(w, h), z = NewPadded(w, h);
  if (!y || !z || blurred_new.size() < kSteps) return;
  y->Blt(old_picture, kShadePadBefore, kShadePadBefore, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
  for (int e = 0; e < kSteps; ++e) {
    ref_ptr<IGBg> out = NewPadded(w, h);
    if (!out) return;
    // 1, 2 and 6 blurs, alternating between z and out, ending in out.
    const int passes = e == 0 ? 1 : e == 1 ? 2 : 6;
    IGBg* from = y.get();
    for (int i = 0; i < passes; ++i) {
      IGBg* to = (passes - i) % 2 == 1 ? out.get() : z.get();
      PadEdges(from);
      ShadeBoxBlur(to, from);
      from = to;
    }
    out->Blt(blurred_new[static_cast<std::size_t>(kSteps - 1 - e)].get(), 0, 0, (e + 1) * 255 / 4, nullptr, nullptr,
             nullptr, BG_BLEND_NORMAL);
    steps_.push_back(out);
    if (e == 0) GiveBack(std::move(y));
    y = out;
  }
  GiveBack(std::move(z));
  for (ref_ptr<IGBg>& step : blurred_new) GiveBack(std::move(step));
}

SfShadingOffFade::~SfShadingOffFade() { ReleaseSteps(); }

void SfShadingOffFade::ReleaseSteps() {
  for (ref_ptr<IGBg>& step : steps_) GiveBack(std::move(step));
  steps_.clear();
}

void SfShadingOffFade::Prepare(std::uint32_t, IGBg* old_picture, IGBg* new_picture) {
  old_ = ref_ptr<IGBg>(old_picture);
  ReleaseSteps();
  if (!old_picture || !new_picture) return;
  if (mode_ == 0)
    BuildSteps(old_picture);
  else if (mode_ == 1)
    BuildSteps(new_picture);
  else
    BuildBuffers(new_picture, old_picture);
}

void SfShadingOffFade::Update(std::uint32_t duration, std::uint32_t elapsed, IGBg*) {
  const auto d = static_cast<std::int32_t>(duration), t = static_cast<std::int32_t>(elapsed);
  const int parts = mode_ == 2 ? 4 : 3;
  const std::uint32_t length = duration / static_cast<std::uint32_t>(parts);
  if (length == 0) {
    // Too short to have phases: the final phase at once, the new picture at full weight.
    phase_ = kSteps + 1;
    fraction_ = 0;
    if (mode_ != 2) level_ = 255;
    return;
  }
  const int curve = mode_ == 0 ? 3 : mode_ == 1 ? 1 : 4;
  const std::uint32_t e = InterpolateValue(curve, d, t, 0, duration);
  phase_ = static_cast<int>(e / length);
  fraction_ = static_cast<int>((e % length) * 255 / length);
  if (mode_ == 2) return;
  if (t >= d) {
    level_ = 255;
  } else if (t < 0) {
    level_ = 0;
  } else {
    const float p = static_cast<float>(t) / static_cast<float>(d);
    level_ = mode_ == 0 ? static_cast<int>(255.0f * (std::cos(kPi - kPi * p) + 1.0f) / 2.0f)
                        : static_cast<int>(255.0f * (1.0f - (p - 1.0f) * (p - 1.0f)));
  }
}

void SfShadingOffFade::End() {
  old_.Reset();
  ReleaseSteps();
}

void SfShadingOffFade::Draw(IGBg* destination, const BgRect*, IGBg* new_picture) {
  if (!destination) return;
  const int n = static_cast<int>(steps_.size());
  auto blit = [&](IGBg* source, int at, int opacity) {
    if (source) destination->Blt(source, at, at, opacity, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
  };
  auto step = [&](int i, int opacity) {
    if (i >= 0 && i < n) blit(steps_[static_cast<std::size_t>(i)].get(), -kShadePadBefore, opacity);
  };
  if (mode_ == 0) {
    // Short fades end past the last phase; it is drawn as the last.
    const int phase = std::min(phase_, kSteps);
    if (phase == 0) {
      blit(old_.get(), 0, 255);
      step(0, fraction_);
    } else if (phase < kSteps) {
      step(phase - 1, 255);
      step(phase, fraction_);
    }
    blit(new_picture, 0, level_);
  } else if (mode_ == 1) {
    if (phase_ < n - 1) {
      step(n - 1 - phase_, 255);
      step(n - 2 - phase_, fraction_);
    } else if (phase_ == n - 1) {
      step(0, 255);
      blit(new_picture, 0, fraction_);
    } else {
      blit(new_picture, 0, 255);
    }
    blit(old_.get(), 0, 255 - level_);
  } else {
    if (phase_ == 0) {
      blit(old_.get(), 0, 255);
      step(0, fraction_);
    } else if (phase_ < n) {
      step(phase_ - 1, 255);
      step(phase_, fraction_);
    } else if (phase_ == n) {
      step(n - 1, 255);
      blit(new_picture, 0, fraction_);
    } else {
      blit(new_picture, 0, 255);
    }
  }
}

#include "presentation/fade/shading_off_fade.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/diagnostics.h"
#include "platform/sjis.h"
#include "presentation/sprite/easing.h"
#include "raster/pixel_kernels.h"

namespace {

constexpr int kSteps = 3;
// The blur's square reaches 5 pixels before a pixel and 5 after; the sums of the columns it
// passes beyond the picture's edges are kept beside the picture's own: 5 before, 6 after.
constexpr int kReach = 5;
constexpr int kOutside = 2 * kReach + 1;

// Step buffers of finished fades, kept for the next preparation: fresh memory costs more to
// fault in than the blur passes themselves. At most four, all of one size; main thread only,
// like every fade.
std::vector<ref_ptr<IGBg>>& Spares() {
  static std::vector<ref_ptr<IGBg>> spares;
  return spares;
}
constexpr std::size_t kMaxSpares = 4;

bool IsSized(IGBg* bg, int w, int h) {
  std::int32_t bw = 0, bh = 0;
  bg->GetSize(&bw, &bh);
  return bw == w && bh == h;
}

// Whether the handle is the only one on its image.
bool SoleHolder(ref_ptr<IGBg>& bg) {
  if (!bg || !bg->GetPixels() || bg.StrongCount() != 1) return false;
  bg->AddRef();
  return bg->Release() == 1;
}

// A step buffer for a picture of w × h, no alpha, every pixel 0: a spare cleared, or a new one
// (not a platform bitmap).
ref_ptr<IGBg> NewStep(int w, int h) {
  std::vector<ref_ptr<IGBg>>& spares = Spares();
  for (auto it = spares.begin(); it != spares.end(); ++it) {
    if (!IsSized(it->get(), w, h)) continue;
    ref_ptr<IGBg> bg = std::move(*it);
    spares.erase(it);
    bg->Fill(0, nullptr);
    return bg;
  }
  ref_ptr<IGBg> bg = CreateBlankBg(w, h, false, false);
  if (!bg || !bg->GetPixels()) return ref_ptr<IGBg>();
  return bg;
}

// Keeps the buffer as a spare when nobody else holds it; spares of another size go.
void GiveBack(ref_ptr<IGBg> bg) {
  if (!SoleHolder(bg)) return;
  std::vector<ref_ptr<IGBg>>& spares = Spares();
  const BgRect& size = *bg->GetRect();
  std::erase_if(spares, [&](ref_ptr<IGBg>& s) { return !IsSized(s.get(), size.right, size.bottom); });
  if (spares.size() < kMaxSpares) spares.push_back(std::move(bg));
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

void ReleaseShadingOffBuffers() { Spares().clear(); }

int ShadingOffBuffersKept(int width, int height) {
  return static_cast<int>(
      std::count_if(Spares().begin(), Spares().end(), [&](ref_ptr<IGBg>& s) { return IsSized(s.get(), width, height); }));
}

void ShadeBoxBlur(IGBg* picture) {
  if (!picture || !picture->GetPixels()) return;
  int w = 0, h = 0;
  picture->GetSize(&w, &h);
  if (w <= 0 || h <= 0) return;
  const int bytes = w * 4;
  std::uint8_t* const* rows = reinterpret_cast<std::uint8_t* const*>(picture->GetRowTable());
  const ShadeBlurKernels& kernels = PixelKernels().shadeBlur;
  auto row = [&](int y) { return rows[std::clamp(y, 0, h - 1)]; };
  // Output row y replaces a row that leaves the window six rows later (or row 0, which the
  // window repeats above the picture until then): the last seven rows replaced are kept.
  constexpr int kKept = 7;
  std::vector<std::uint8_t> kept(static_cast<std::size_t>(kKept * bytes));
  auto keptRow = [&](int y) { return kept.data() + static_cast<std::size_t>(y % kKept) * static_cast<std::size_t>(bytes); };
  // Per byte, the sum of the 11 rows of its column (at most 2805, 16 bits), moved down a row at
  // a time; the columns outside the picture repeat its edge columns, so their sums are the edge
  // columns' sums. Each output byte then sums 11 of those, four bytes apart.
  std::vector<std::uint16_t> sums(static_cast<std::size_t>((w + kOutside) * 4), 0);
  std::uint16_t* const inside = sums.data() + kReach * 4;
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(bytes), 0);
  for (int y = -kReach; y <= kReach; ++y) kernels.columnStep(inside, row(y), zeros.data(), bytes);
  for (int y = 0; y < h; ++y) {
    if (y > 0) kernels.columnStep(inside, row(y + kReach), keptRow(std::max(y - kReach - 1, 0)), bytes);
    for (int x = 0; x < kReach; ++x) std::copy(inside, inside + 4, sums.data() + x * 4);
    for (int x = 0; x <= kReach; ++x) std::copy(inside + bytes - 4, inside + bytes, inside + bytes + x * 4);
    std::copy(rows[y], rows[y] + bytes, keptRow(y));
    kernels.windowRow(rows[y], sums.data(), bytes);
  }
}

namespace {

// Blurs the picture passes times.
void BlurSteps(IGBg* picture, int passes) {
  for (int pass = 0; pass < passes; ++pass) ShadeBoxBlur(picture);
}

// Blur passes from one step to the next: the steps are the picture blurred 3, 11 and 19 times.
constexpr int kPassesToStep[kSteps] = {3, 8, 8};

// The step before blurred passes more times, in the buffer given or, without one, a new one.
ref_ptr<IGBg> BlurredFurther(IGBg* before, int passes, ref_ptr<IGBg> buffer) {
  if (!buffer) {
    int w = 0, h = 0;
    before->GetSize(&w, &h);
    buffer = NewStep(w, h);
    if (!buffer) return buffer;
  }
  buffer->CopyFrom(before);
  BlurSteps(buffer.get(), passes);
  return buffer;
}

}  // namespace

void SfShadingOffFade::BuildSteps(IGBg* picture, std::size_t count) {
  count = std::min<std::size_t>(count, kSteps);
  if (steps_.size() >= count) return;
  PrepareTimer timer;
  if (steps_.empty()) {
    if (!picture) return;
    int w = 0, h = 0;
    picture->GetSize(&w, &h);
    ref_ptr<IGBg> first = NewStep(w, h);
    if (!first) return;
    first->Blt(picture, 0, 0, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
    BlurSteps(first.get(), kPassesToStep[0]);
    steps_.push_back(std::move(first));
  }
  while (steps_.size() < count) {
    // Normal mode never shows the old picture again once its phase 1 has come, nor step 0 once
    // phase 2 has: their memory serves the next step when nobody else holds it.
    ref_ptr<IGBg> reuse;
    if (mode_ == 0 && steps_.size() == 1 && phase_ >= 1 && SoleHolder(old_) &&
        IsSized(old_.get(), steps_[0]->GetRect()->right, steps_[0]->GetRect()->bottom))
      reuse = std::move(old_);
    else if (mode_ == 0 && steps_.size() == 2 && phase_ >= 2 && SoleHolder(steps_[0]))
      reuse = std::move(steps_[0]);
    ref_ptr<IGBg> next = BlurredFurther(steps_.back().get(), kPassesToStep[steps_.size()], std::move(reuse));
    if (!next) return;
    steps_.push_back(std::move(next));
  }
}

void SfShadingOffFade::BuildBuffers(IGBg* new_picture, IGBg* old_picture) {
  BuildSteps(new_picture, kSteps);
  std::vector<ref_ptr<IGBg>> blurred_new = std::move(steps_);
  steps_.clear();
  if (blurred_new.size() < kSteps) return;
  PrepareTimer timer;
  int w = 0, h = 0;
  old_picture->GetSize(&w, &h);
  // The old picture blurred 1, 2 and 6 more times, each time then covered by a blurred new step
  // at a quarter more opacity.
  ref_ptr<IGBg> out = NewStep(w, h);
  if (!out) return;
  out->Blt(old_picture, 0, 0, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
  BlurSteps(out.get(), 1);
  for (int e = 0; e < kSteps; ++e) {
    if (e > 0) out = BlurredFurther(steps_.back().get(), e == 1 ? 2 : 6, ref_ptr<IGBg>());
    if (!out) return;
    out->Blt(blurred_new[static_cast<std::size_t>(kSteps - 1 - e)].get(), 0, 0, (e + 1) * 255 / 4, nullptr, nullptr,
             nullptr, BG_BLEND_NORMAL);
    steps_.push_back(out);
  }
  for (ref_ptr<IGBg>& step : blurred_new) GiveBack(std::move(step));
}

SfShadingOffFade::~SfShadingOffFade() { ReleaseSteps(); }

std::vector<ref_ptr<IGBg>>& SfShadingOffFade::Steps() {
  if (mode_ == 0 && !steps_.empty()) BuildSteps(nullptr, kSteps);
  return steps_;
}

void SfShadingOffFade::ReleaseSteps() {
  for (ref_ptr<IGBg>& step : steps_) GiveBack(std::move(step));
  steps_.clear();
}

void SfShadingOffFade::Prepare(std::uint32_t, IGBg* old_picture, IGBg* new_picture) {
  old_ = ref_ptr<IGBg>(old_picture);
  ReleaseSteps();
  if (!old_picture || !new_picture) return;
  // Normal mode shows the steps one after the other, each phase the one before and the next:
  // each is made when its phase comes, so that no frame makes more than one.
  if (mode_ == 0)
    BuildSteps(old_picture, 1);
  else if (mode_ == 1)
    BuildSteps(new_picture, kSteps);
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
  // Normal mode draws steps up to its phase; past the last phase none.
  if (mode_ == 0 && phase_ < kSteps && !steps_.empty()) BuildSteps(nullptr, static_cast<std::size_t>(phase_) + 1);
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
    if (i >= 0 && i < n) blit(steps_[static_cast<std::size_t>(i)].get(), 0, opacity);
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

#include "presentation/fade/shading_off_fade.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "presentation/sprite/easing.h"

namespace {

constexpr int kSteps = 3;
constexpr float kPi = 3.141592f;

// A padded buffer for a picture of w × h: no alpha, not a platform bitmap.
ref_ptr<IGBg> NewPadded(int w, int h) {
  ref_ptr<IGBg> bg;
  if (FAILED(CreateByClassId(CLSID_VeskBg, bg)) || !bg || FAILED(bg->Create(w + kShadePad, h + kShadePad, false, false)))
    return ref_ptr<IGBg>();
  return bg;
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
  // Per byte, the sums of 11 source rows (at most 2805) and then of 11 of those sums (at most
  // 30855): both fit 16 bits, and the loops run straight over the bytes so that the compiler
  // can take many at a time.
  std::vector<std::uint16_t> column(static_cast<std::size_t>(bytes), 0);
  std::vector<std::uint16_t> row(static_cast<std::size_t>(w) * 4);
  for (int y = 0; y < kShadePad; ++y)
    for (int i = 0; i < bytes; ++i) column[i] = static_cast<std::uint16_t>(column[i] + src[y][i]);
  for (int y = 0; y < h; ++y) {
    if (y > 0) {
      const std::uint8_t* add = src[y + kShadePad - 1];
      const std::uint8_t* sub = src[y - 1];
      for (int i = 0; i < bytes; ++i) column[i] = static_cast<std::uint16_t>(column[i] + add[i] - sub[i]);
    }
    std::uint16_t* sum = row.data();
    std::copy(column.begin(), column.begin() + w * 4, row.begin());
    for (int k = 1; k < kShadePad; ++k) {
      const std::uint16_t* c = column.data() + k * 4;
      for (int i = 0; i < w * 4; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + c[i]);
    }
    std::uint8_t* out = dst[y + kShadePadBefore] + kShadePadBefore * 4;
    for (int i = 0; i < w * 4; ++i) out[i] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(sum[i]) * 541u) >> 16);
  }
}

void SfShadingOffFade::BuildSteps(IGBg* picture) {
  PrepareTimer timer;
  int w = 0, h = 0;
  picture->GetSize(&w, &h);
  ref_ptr<IGBg> a = NewPadded(w, h), b = NewPadded(w, h);
  if (!a || !b) return;
  a->Blt(picture, kShadePadBefore, kShadePadBefore, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
  for (int round = 0; round < 6; ++round) {
    PadEdges(a.get());
    ref_ptr<IGBg> c = NewPadded(w, h);
    if (!c) return;
    if (round == 0) {
      ShadeBoxBlur(c.get(), a.get());
    } else {
      ShadeBoxBlur(b.get(), a.get());
      PadEdges(b.get());
      ShadeBoxBlur(c.get(), b.get());
      if (round >= 2) {
        PadEdges(c.get());
        ShadeBoxBlur(b.get(), c.get());
        PadEdges(b.get());
        ShadeBoxBlur(c.get(), b.get());
      }
    }
    if (round % 2 == 1) steps_.push_back(c);
    a = c;
  }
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
    y = out;
  }
}

void SfShadingOffFade::Prepare(std::uint32_t, IGBg* old_picture, IGBg* new_picture) {
  old_ = ref_ptr<IGBg>(old_picture);
  steps_.clear();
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
  steps_.clear();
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

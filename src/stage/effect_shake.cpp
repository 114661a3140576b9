#include "stage/effect_shake.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/display.h"
#include "core/instance_mng.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/sprite_matrix.h"
#include "scenario/db_read.h"
#include "stage/effect_param.h"
#include "stage/sc_director.h"

void ScanIntList(const std::string& text, std::int32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = 0;
  const char* p = text.c_str();
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      if (*p != ',') return;
      ++p;
    }
    const char* q = p;
    while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
    if (*q == '+' || *q == '-') ++q;
    if (*q < '0' || *q > '9') return;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    out[i] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v);
    p = end;
  }
}

namespace {

IGDisplay* Display() { return VeskIfSingleton<IGDisplay>::Get(SID_Display); }

void SetView(std::int32_t dx, std::int32_t dy) {
  IGDisplay* display = Display();
  if (!display) return;
  int w = 0, h = 0;
  display->GetMode(&w, &h, nullptr, nullptr);
  const BgRect view{dx, dy, dx + w, dy + h};
  display->SetViewRect(&view);
}

}  // namespace

Effect_ShakeLayer::Effect_ShakeLayer() { clock_.Set(0, 0); }

std::vector<std::string> Effect_ShakeLayer::TargetNames() const {
  if (target_ != "st") return {target_};
  std::vector<std::string> names;
  for (char c = '0'; c <= '9'; ++c) names.push_back(std::string("st") + c);
  return names;
}

void Effect_ShakeLayer::Setup(IGCDBNode* entry, IGCDBNode* page) {
  if (!entry) {
    Leave();
    return;
  }
  std::int32_t time[3];
  ScanIntList(ReadDbString(entry, "param/time"), time, 3);
  duration_ = time[0];
  decayTime_ = time[1];
  decayCurve_ = time[2];
  if (decayTime_ != 0) duration_ = std::min(duration_, decayTime_);
  if (ReadDbLong(entry, "sys/lifetime") == 0 || (duration_ == 0 && clock_.GetMark() == 0)) {
    target_ = ReadDbString(entry, "param/target");
    // The command's default target: its check fills it into its own table, not into the line.
    if (target_.empty()) target_ = "sc";
    std::int32_t w[3];
    ScanIntList(ReadDbString(entry, "param/x"), w, 3);
    x_ = {w[0], w[1], w[2]};
    ScanIntList(ReadDbString(entry, "param/y"), w, 3);
    y_ = {w[0], w[1], w[2]};
    edge_ = ReadParamNumber(entry, "param/edge");
    if (ReadDbString(entry, "param/id").empty() && duration_ == 0) duration_ = kBlockingMs;
    if (target_ != "sc") {
      VeskScDirector* director = GetDirector();
      for (const std::string& name : TargetNames()) {
        VeskSprite* layer = director ? director->GetLayer(name.c_str()) : nullptr;
        if (!layer || rest_.count(name)) continue;
        const Vec3f* at = layer->GetPosition();
        rest_[name] = Vec3f{at->x, 0.0f, at->z};
      }
    }
    clock_.Set(0, 0);
  }
  if (page && target_ != "sc" && HasParent()) page->GetLong("page_setting/scene_fade/dynamic")->Set(1);
}

float Effect_ShakeLayer::Offset(const Wave& wave, std::int32_t edge, std::int32_t t, float factor) {
  if (wave.period == 0) return 0.0f;
  const float amplitude = static_cast<float>(wave.amplitude) * factor;
  // The sum wraps as a 32-bit sum does rather than overflow; a clock this large never occurs in play.
  const std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(wave.offset));
  if (edge == 0)
    return amplitude * std::sin(static_cast<float>(s) * 6.28318f / static_cast<float>(wave.period));
  const std::int32_t q = wave.period / 4;
  if (q == 0) return 0.0f;
  const float u = 1.570795f / (static_cast<float>(edge) * 5.0f);
  const float w = std::sin(u);
  const std::int32_t quadrant = (s / q) % 4;
  const float f = static_cast<float>(s % q) / static_cast<float>(q);
  switch (quadrant) {
    case 0: return std::sin(f * u) * amplitude / w;
    case 1: return std::sin((1.0f - f) * u) * amplitude / w;
    case 2: return -std::sin(f * u) * amplitude / w;
    case 3: return -std::sin((1.0f - f) * u) * amplitude / w;
    default: return 0.0f;  // a time before the wave's start
  }
}

float Effect_ShakeLayer::Factor(std::int32_t t) const {
  return decayTime_ != 0 ? EaseFloat(decayCurve_, decayTime_, t, 1.0f, 0.0f) : 1.0f;
}

std::int32_t Effect_ShakeLayer::NextChange(std::int32_t t, const std::vector<Vec3f>& rests) const {
  const auto placed = [](const Vec3f& rest, float dx, float dy) {
    return std::pair(static_cast<std::int32_t>(rest.x + dx), static_cast<std::int32_t>(rest.y + dy));
  };
  const float f = Factor(t), dx = Offset(x_, edge_, t, f), dy = Offset(y_, edge_, t, f);
  for (std::int32_t ahead = 1; ahead <= kLookAheadMs; ++ahead) {
    const auto u = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(ahead));
    if (duration_ != 0 && u > duration_) return u;
    const float uf = Factor(u), ux = Offset(x_, edge_, u, uf), uy = Offset(y_, edge_, u, uf);
    for (const Vec3f& rest : rests)
      if (placed(rest, ux, uy) != placed(rest, dx, dy)) return u;
  }
  return -1;
}

void Effect_ShakeLayer::Update() {
  if (clock_.GetMark() == 0) {
    clock_.Set(0, 1);
    NoteChangeIn(0);  // the wave sets out at the next frame
    return;
  }
  const std::int32_t t = clock_.GetTime();
  const float factor = Factor(t);
  VeskScDirector* director = GetDirector();
  IGScPlayer* player = director ? director->GetPlayer() : nullptr;
  const bool still = player && player->IsProcessingRequest();
  const float dx = still ? 0.0f : Offset(x_, edge_, t, factor);
  const float dy = still ? 0.0f : Offset(y_, edge_, t, factor);
  // Where each shaken thing rests; the view of the whole screen rests at 0, 0.
  std::vector<Vec3f> rests;
  for (const std::string& name : TargetNames()) {
    if (target_ == "sc") {
      SetView(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy));
      rests.push_back(Vec3f{0, 0, 0});
      continue;
    }
    VeskSprite* layer = director ? director->GetLayer(name.c_str()) : nullptr;
    if (!layer) continue;
    auto it = rest_.find(name);
    const Vec3f rest = it != rest_.end() ? it->second : Vec3f{0, 0, 0};
    layer->SetPosition(static_cast<std::int32_t>(rest.x + dx), static_cast<std::int32_t>(rest.y + dy), 0);
    VeskSpriteMatrix().Apply(layer);
    rests.push_back(rest);
  }
  if (duration_ != 0 && t > duration_) {
    Leave();
    return;
  }
  // A wave that creeps a pixel at a time, or has died down before its end, leaves frames that
  // draw nothing: the frame loop must hear when it moves or ends, or a still screen shows it late.
  // A dialog's request holds the layers at rest until input, which wakes the loop by itself.
  if (!still)
    if (const std::int32_t next = NextChange(t, rests); next >= 0) clock_.NoteChangeAt(next);
}

void Effect_ShakeLayer::Leave() {
  Detach();
  // The tree lets the shake go at the next frame, which puts back what it moved: that frame
  // must come at once, for a view put back draws no sprite.
  NoteChangeIn(0);
}

void Effect_ShakeLayer::OnLeaveRoot() {
  if (target_ == "sc") {
    SetView(0, 0);
    return;
  }
  VeskScDirector* director = GetDirector();
  for (const std::string& name : TargetNames()) {
    VeskSprite* layer = director ? director->GetLayer(name.c_str()) : nullptr;
    if (!layer) continue;
    auto it = rest_.find(name);
    const Vec3f rest = it != rest_.end() ? it->second : Vec3f{0, 0, 0};
    layer->SetPosition(static_cast<std::int32_t>(rest.x), static_cast<std::int32_t>(rest.y), 0);
    if (it != rest_.end()) rest_.erase(it);
  }
}

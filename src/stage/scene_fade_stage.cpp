/*
 * Turns a page's scene-fade settings into a fader plug-in and runs it on the display's fader.
 * PlanSceneFade reads the page's type, time and text parameters into a SceneFadePlan, and the
 * user's screen-effect setting can shorten or cancel it. VeskScDirector::SceneFade then builds the
 * plug-in that the plan names, loading a rule file or the zoom's two pictures when needed. It
 * either waits for the fade to end or starts it and goes on. LeadingInt and the file-local helpers
 * read text parameters leniently, so a malformed value falls back to a default instead of failing.
 */
#include "stage/scene_fade_stage.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <strings.h>

#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/shortcuts.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/fade/panel_fade.h"
#include "presentation/fade/shading_off_fade.h"
#include "presentation/fade/zoom_fade.h"
#include "presentation/image/load_bg.h"
#include "scenario/db_read.h"
#include "stage/picture_plane.h"
#include "stage/sc_director.h"
#include "storage/open_stream.h"

namespace {

// A parameter of the fade, or the default when the page has no text item of that name.
std::string Param(IGCDBNode* page, const char* name, const char* fallback) {
  // FindData, unlike the page's Get calls, creates nothing, so a missing parameter leaves the page
  // unchanged; an item of another type, such as a long, also yields the fallback.
  IGCDBData* item = page->FindData((std::string("page_setting/scene_fade/param/") + name).c_str());
  if (item && item->GetType() == CDB_TYPE_STRING) return static_cast<IGCDBDataString*>(item)->Get();
  return fallback;
}

// An empty text gives 0, so an empty parameter matches none of the letters the callers compare
// against.
char First(const std::string& text) { return static_cast<char>(std::tolower(static_cast<unsigned char>(text.empty() ? 0 : text[0]))); }

// One side of the zoom fade: where the page's event picture or background lies.
SfZoomPlane ZoomSide(VeskScDirector* director, IGCDBNode* plane_info) {
  // Zoom is in 4096ths, so a plane whose info leaves 4096 gets 1.0 below; a zoom item of 8192
  // gives 2.0.
  PlaneInfo info{0, 0, 255, 4096, 4096};
  director->ReadPlaneInfo(plane_info, &info);
  SfZoomPlane side;
  side.x = info.x;
  side.y = info.y;
  side.zoomX = static_cast<float>(info.zoomX) / 4096.0f;
  side.zoomY = static_cast<float>(info.zoomY) / 4096.0f;
  return side;
}

}  // namespace

std::int32_t LeadingInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  // Capping at 2^32 keeps the accumulator from overflowing on long digit runs while staying past
  // both 32-bit limits, so the clamp still saturates: "99999999999" caps at 4294967296 and ends as
  // INT32_MAX, its negation as INT32_MIN.
  for (; *p >= '0' && *p <= '9'; ++p) value = std::min<long long>(value * 10 + (*p - '0'), 1LL << 32);
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

SceneFadePlan PlanSceneFade(IGCDBNode* page, std::int32_t changes, const std::string& screen_effect) {
  SceneFadePlan plan;
  const std::string type = page->GetString("page_setting/scene_fade/type")->Get();
  plan.nonwait = page->GetLong("page_setting/scene_fade/nonwait")->Get() != 0;
  std::int32_t time = page->GetLong("page_setting/scene_fade/time")->Get();
  // A zero time takes a default from the plane changes: bit 0 or 1 gives 1200 ms, else bit 2 gives
  // 600, else 1000; changes 4 gives 600 and changes 8 gives 1000.
  if (time == 0) time = (changes & 3) ? 1200 : (changes & 4) ? 600 : 1000;
  // With effects off, the plan stays a 0 ms cross fade with curve 4 whatever the type, and no
  // parameter is read.
  if (screen_effect == "none") {
    plan.ms = 0;
    return plan;
  }
  // Halving comes after the default, so a zero time with changes 2 ends as 600 ms.
  if (screen_effect == "high") time /= 2;
  if (type == "cross") {
    const std::string file = Param(page, "file", "");
    plan.curve = LeadingInt(Param(page, "trans", "1").c_str());
    if (!file.empty()) {
      const std::int32_t range = LeadingInt(Param(page, "range", "32").c_str());
      plan.kind = SceneFadeKind::RULE;
      plan.rulePath = "pic/" + file;
      // The sign of "range" is the direction and its size is the softness; widening before
      // negating keeps INT32_MIN from overflowing. "-16" gives softness 16 with invert.
      plan.softness = static_cast<std::uint8_t>(range < 0 ? -static_cast<std::int64_t>(range) : range);
      plan.invert = range < 0;
    }
  } else if (type == "shadeoff") {
    plan.kind = SceneFadeKind::SHADE_OFF;
    const char mode = First(Param(page, "type", "normal"));
    // Only the first letter counts: "normal" gives 0, "Reverse" gives 1, and anything else, even
    // empty, gives 2.
    plan.mode = mode == 'n' ? 0 : mode == 'r' ? 1 : 2;
    // Any text other than "true" in some case, such as "yes", leaves flush off.
    plan.flush = strcasecmp(Param(page, "flush", "false").c_str(), "true") == 0;
  } else if (type == "rotate") {
    plan.kind = SceneFadeKind::ROTATE;
    const char zoom = First(Param(page, "zoom", "n"));
    // The zoom letter sets the 0x30 bits and the rotate letter sets the low two bits; the defaults
    // "n" and "n" give 0x11, and "big" with "p" gives 0x32.
    plan.flags = zoom == 'p' ? 0x20 : zoom == 'n' ? 0x10 : zoom == 'b' ? 0x30 : 0;
    const char rotate = First(Param(page, "rotate", "n"));
    plan.flags += rotate == 'p' ? 2 : rotate == 'n' ? 1 : rotate == 'b' ? 3 : 0;
    if (First(Param(page, "reverce", "f")) == 't') plan.flags += 4;
    if (First(Param(page, "interpol", "n")) == 'b') plan.flags += 0x40;
    const std::string round = Param(page, "round", "180");
    // Turns are degrees over 360, so "720" gives 2.0; an empty round keeps the 0.5 default.
    if (!round.empty()) plan.turns = static_cast<float>(std::strtod(round.c_str(), nullptr) / 360.0);
  } else if (type == "zoom") {
    plan.kind = SceneFadeKind::ZOOM;
  } else if (type == "panel") {
    plan.kind = SceneFadeKind::PANEL;
    plan.panel = LeadingInt(Param(page, "type", "0").c_str());
  } else if (time == 0) {
    time = 700;
  }
  // Negative page times end as 0 ms.
  plan.ms = static_cast<std::uint32_t>(std::max(time, 0));
  return plan;
}

IGSceneFader* DisplaySceneFader() {
  IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(SID_Display);
  return display ? display->GetSceneFader() : nullptr;
}

bool SceneFadeRunning() {
  IGSceneFader* fader = DisplaySceneFader();
  return fader && fader->IsRunning();
}

ref_ptr<IGAlphaMap> LoadAlphaMap(const char* path) {
  ref_ptr<IGAlphaMap> map;
  // A failed creation and a null result both give an empty map, and so do a stream that does not
  // open and a failing Load.
  if (FAILED(CreateByClassId(CLSID_VeskAlphaMap, map)) || !map) return {};
  ref_ptr<IGStream> stream = OpenStream(path);
  if (!stream || FAILED(map->Load(stream.get()))) return {};
  return map;
}

HRESULT VeskScDirector::SceneFade(IGCDBNode* page, std::int32_t changes) {
  // Every path returns 0; a null page starts no fade.
  if (!page) return 0;
  const std::string effect = ReadDbString(player_ ? player_->GetGlobalDB() : nullptr, "config/screen/screen_effect");
  const SceneFadePlan plan = PlanSceneFade(page, changes, effect);
  ref_ptr<IGFaderPlugin> plugin;
  switch (plan.kind) {
    case SceneFadeKind::CROSS:
      plugin = ref_ptr<IGFaderPlugin>(new SfCrossFade(plan.curve));
      break;
    case SceneFadeKind::RULE:
      // The rule path is tried as an alpha map first, then as a picture; when both fail, the fade
      // is a plain cross fade with curve 4, not the page's curve.
      if (ref_ptr<IGAlphaMap> map = LoadAlphaMap(plan.rulePath.c_str()))
        plugin = ref_ptr<IGFaderPlugin>(new SfCrossFade(map.get(), plan.softness, plan.invert, nullptr, plan.curve));
      else if (ref_ptr<IGBg> picture = LoadBg(plan.rulePath.c_str(), kPlanePictureFlags))
        plugin = ref_ptr<IGFaderPlugin>(new SfCrossFade(picture.get(), plan.softness, plan.invert, nullptr, plan.curve));
      else
        plugin = ref_ptr<IGFaderPlugin>(new SfCrossFade(4));
      break;
    case SceneFadeKind::SHADE_OFF:
      plugin = ref_ptr<IGFaderPlugin>(new SfShadingOffFade(plan.mode, plan.flush ? 1 : 0));
      break;
    case SceneFadeKind::ROTATE:
      plugin = ref_ptr<IGFaderPlugin>(new SfRotateFade(plan.flags, plan.turns));
      break;
    case SceneFadeKind::PANEL:
      plugin = ref_ptr<IGFaderPlugin>(new SfPanelFade(plan.panel));
      break;
    case SceneFadeKind::ZOOM: {
      // Without a previous page, the old side keeps its default-constructed value.
      IGCDBNode* previous = player_ ? player_->GetPrevPageNode() : nullptr;
      const std::int32_t cg = page->GetLong("plane/cg/no")->Get();
      const std::int32_t bg = page->GetLong("plane/bg/no")->Get();
      SfZoomPlane old_side;
      if (previous) {
        const std::int32_t old_cg = previous->GetLong("plane/cg/no")->Get();
        const std::int32_t old_bg = previous->GetLong("plane/bg/no")->Get();
        if (old_cg != 0) {
          old_side = ZoomSide(this, previous->GetNode("plane/cg/plane_info"));
          // A picture is loaded only when it differs from what the new page shows. The same event
          // picture, or the same background with no event picture over it, is left out of the old
          // side.
          if (old_cg != cg) old_side.picture = LoadCgPicture(old_cg, false, nullptr);
        } else {
          old_side = ZoomSide(this, previous->GetNode("plane/bg/plane_info"));
          if (old_bg != bg || cg != 0) old_side.picture = LoadBgPicture(old_bg);
        }
      }
      SfZoomPlane new_side;
      if (cg != 0) {
        new_side = ZoomSide(this, page->GetNode("plane/cg/plane_info"));
        new_side.picture = LoadCgPicture(cg, false, nullptr);
      } else {
        new_side = ZoomSide(this, page->GetNode("plane/bg/plane_info"));
        new_side.picture = LoadBgPicture(bg);
      }
      plugin = ref_ptr<IGFaderPlugin>(new SfZoomFade(old_side, new_side, 0));
      break;
    }
  }
  if (plan.nonwait) {
    StartSceneFade(plugin.get(), plan.ms);
    // A non-waiting shade-off fade gets three extra frames after it starts.
    if (plan.kind == SceneFadeKind::SHADE_OFF)
      for (int i = 0; i < 3; ++i) StepFrame();
  } else {
    RunSceneFade(plugin.get(), plan.ms);
  }
  return 0;
}

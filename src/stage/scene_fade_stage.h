// The choice of a page's scene fade, apart from the plug-in it becomes: the director's SceneFade
// reads it from the page and hands the plug-in it describes to the display's scene fader.
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "presentation/image/alpha_map.h"
#include "storage/cdb_node.h"

enum class SceneFadeKind { CROSS, RULE, SHADE_OFF, ROTATE, ZOOM, PANEL };

struct SceneFadePlan {
  SceneFadeKind kind = SceneFadeKind::CROSS;
  std::uint32_t ms = 0;
  bool nonwait = false;
  std::int32_t curve = 4;  // CROSS and RULE
  std::string rulePath;    // RULE: tried as an alpha map, then as a picture
  std::uint8_t softness = 0;
  bool invert = false;
  std::int32_t mode = 0;  // SHADE_OFF
  bool flush = false;
  std::uint32_t flags = 0;  // ROTATE
  float turns = 0.5f;
  std::int32_t panel = 0;  // PANEL
};

// The fade of the page's "page_setting/scene_fade" settings ("get" creates missing items, as the
// page is the interpreter's scratch node). changes are VESK_PLANE_CHANGE bits; screen_effect is
// the user's setting: "none" makes every fade a zero-time cross fade, "high" halves the time.
SceneFadePlan PlanSceneFade(IGCDBNode* page, std::int32_t changes, const std::string& screen_effect);

// The leading decimal number of a text (optional sign); 0 without digits, saturated at the
// 32-bit limits.
std::int32_t LeadingInt(const char* text);

// An alpha map loaded from the path; empty when the file does not open or is no alpha map.
ref_ptr<IGAlphaMap> LoadAlphaMap(const char* path);

struct IGSceneFader;
// The display's scene fader; null without a display. The fader changes with the screen size, so
// callers ask for it at each use.
IGSceneFader* DisplaySceneFader();
// Whether the display's scene fader shows a fade now.
bool SceneFadeRunning();

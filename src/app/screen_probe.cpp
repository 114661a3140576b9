/*
 * Reads the live job tree for input scripts. Walk visits jobs depth first, and its callback's
 * result decides whether a job's children are visited. ScreenBox turns a draw job's computed state
 * into a screen rectangle. DescribeJobTree prints one line per job. FindOnScreen matches jobs by
 * class name or text, counts only matches that ShownBox accepts, and returns the centre of the
 * chosen one. JobTreeProbe applies both functions to the root job that the interface manager
 * holds.
 */
#include "app/screen_probe.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/class_ids.h"
#include "core/draw_job.h"
#include "core/interface_mng.h"
#include "core/job.h"
#include "core/root_job.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "presentation/text/text_sprite.h"
#include "presentation/widget/button.h"
#include "presentation/widget/sc_window.h"

namespace {

// Demangles the job's dynamic type, and falls back to the raw name if demangling fails; the buffer
// is freed through std::free.
std::string ClassName(VeskJob* job) {
  const char* raw = typeid(*job).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : raw;
}

// The sprite's box on the screen from its computed state; false for a job that is no sprite or
// has not been drawn yet.
bool ScreenBox(VeskJob* job, BgRect* box, bool* shown) {
  // Jobs that are not draw jobs, or whose state has not been computed, give no box.
  IGDrawJob* draw = job->AsDrawJob();
  if (!draw) return false;
  const SpriteDrawState* s = draw->GetDrawState();
  if (!s || !s->computed) return false;
  // A transformed sprite's box is the bounding box of its corners, with each coordinate truncated
  // to an integer.
  if (s->hasMatrix) {
    float l = s->corners[0].x, t = s->corners[0].y, r = l, b = t;
    for (const Vec3f& c : s->corners) {
      l = std::min(l, c.x), t = std::min(t, c.y), r = std::max(r, c.x), b = std::max(b, c.y);
    }
    *box = {static_cast<std::int32_t>(l), static_cast<std::int32_t>(t), static_cast<std::int32_t>(r),
            static_cast<std::int32_t>(b)};
  } else {
    // An untransformed box starts at position minus offset; for example, position 120 with offset
    // 20 gives a left edge of 100.
    const std::int32_t x = static_cast<std::int32_t>(s->position.x - s->offset.x);
    const std::int32_t y = static_cast<std::int32_t>(s->position.y - s->offset.y);
    *box = {x, y, x + s->size.width, y + s->size.height};
  }
  *shown = s->visible && s->opacity > 0;
  return true;
}

// The text sprite's characters as UTF-8.
std::string TextOf(VeskTextSprite* text) {
  std::string sjis;
  for (const VeskTextCell& cell : text->Cells()) {
    // Cells with code 0 or below hold no character.
    if (cell.code <= 0) continue;
    // Two-byte codes go in high byte first, matching Shift_JIS byte order before conversion.
    if (cell.code > 0xFF) sjis += static_cast<char>(cell.code >> 8 & 0xFF);
    sjis += static_cast<char>(cell.code & 0xFF);
  }
  return platform::ToUtf8(sjis);
}

// A false result from visit skips only that job's children; its siblings are still visited, so
// callers that want to stop must also return false afterwards.
template <typename Visit>
void Walk(VeskJob* job, int depth, Visit&& visit) {
  if (!job) return;
  if (!visit(job, depth)) return;
  VeskJobEnum* children = job->BeginChildren();
  if (!children) return;
  while (VeskJob* child = job->NextChild(children)) Walk(child, depth + 1, visit);
  job->EndChildren(children);
}

VeskJob* RegisteredRoot() {
  IGInterfaceMng* mng = GetInterfaceMng();
  IUnknown* found = nullptr;
  if (!mng || FAILED(mng->GetInstance(SID_RootJob, &found)) || !found) return nullptr;
  VeskJob* root = static_cast<VeskRootJob*>(found);
  found->Release();  // the interface manager keeps it
  return root;
}

}  // namespace

std::string DescribeJobTree(VeskJob* root) {
  std::string out;
  Walk(root, 0, [&](VeskJob* job, int depth) {
    // Two spaces for each level of depth.
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += ClassName(job) + " order=" + std::to_string(job->GetOrder());
    BgRect box{};
    bool shown = false;
    if (ScreenBox(job, &box, &shown)) {
      const SpriteDrawState* s = job->AsDrawJob()->GetDrawState();
      // The box is written as left,top,widthxheight.
      line += " box=" + std::to_string(box.left) + "," + std::to_string(box.top) + "," +
              std::to_string(box.right - box.left) + "x" + std::to_string(box.bottom - box.top) +
              " visible=" + std::to_string(s->visible) + " opacity=" + std::to_string(s->opacity);
    }
    if (auto* window = dynamic_cast<VeskScWindow*>(job); window && window->IsEffectRunning())
      line += " effect=running";
    if (auto* button = dynamic_cast<VeskUIButton*>(job)) {
      char state[16];
      // The button state is written in hex, for example 0x12.
      std::snprintf(state, sizeof state, "0x%X", static_cast<unsigned>(button->GetButtonState()));
      line += std::string(" button=") + (button->IsOn() ? "on" : "off") + " state=" + state;
    }
    if (auto* text = dynamic_cast<VeskTextSprite*>(job)) line += " text=\"" + TextOf(text) + "\"";
    out += line + "\n";
    return true;
  });
  return out;
}

// Where a match shows: its own box, or for a container without a size of its own the union of
// its shown descendants' boxes; false when nothing of it has a size yet (a sprite made this frame
// whose picture is not set) or its centre lies off the screen (a bar parked below the edge), since
// a click there would reach nothing.
bool ShownBox(VeskJob* job, const BgSize* screen, BgRect* out) {
  BgRect own{};
  bool shown = false;
  // The job must be a sprite and shown itself before its children are considered.
  if (!ScreenBox(job, &own, &shown) || !shown) return false;
  BgRect box = own;
  // A zero-area box falls back to the union of the descendants' boxes.
  bool any = own.right > own.left && own.bottom > own.top;
  if (!any) {
    Walk(job, 0, [&](VeskJob* j, int depth) {
      if (depth == 0) return true;
      BgRect b{};
      bool s = false;
      const bool sprite = ScreenBox(j, &b, &s);
      // A hidden descendant prunes its own subtree; jobs that are not sprites pass through to
      // their children.
      if (sprite && !s) return false;
      if (sprite && b.right > b.left && b.bottom > b.top) {
        box = any ? BgRect{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                           std::max(box.bottom, b.bottom)}
                  : b;
        any = true;
      }
      return true;
    });
  }
  if (!any) return false;
  // Integer centre, for example left 100 and right 300 give 200.
  const std::int32_t x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
  // Without a root job's screen size the position is not checked.
  if (screen && (x < 0 || y < 0 || x >= screen->width || y >= screen->height)) return false;
  *out = box;
  return true;
}

bool FindOnScreen(VeskJob* root, const std::string& what, BgPoint* centre) {
  // rfind at position 0 is a prefix test.
  const bool byText = what.rfind("text:", 0) == 0;
  std::string name = byText ? what.substr(5) : what;
  int skip = 0;
  if (!byText) {
    const std::size_t hash = name.rfind('#');
    // "AvgTitleButton#2" gives the name AvgTitleButton and skips 2 matches; a trailing "#" stays
    // part of the name, and non-digits after "#" give 0.
    if (hash != std::string::npos && hash + 1 < name.size()) {
      skip = std::atoi(name.c_str() + hash + 1);
      name.resize(hash);
    }
  }
  auto* rootJob = dynamic_cast<VeskRootJob*>(root);
  const BgSize* screen = rootJob ? rootJob->GetScreenSize() : nullptr;
  bool found = false;
  Walk(root, 0, [&](VeskJob* job, int) {
    // Once found, every remaining subtree is pruned.
    if (found) return false;
    BgRect box{};
    bool shown = false;
    const bool sprite = ScreenBox(job, &box, &shown);
    if (sprite && !shown) return false;  // nothing under a hidden sprite shows either
    bool match = false;
    if (byText) {
      auto* text = dynamic_cast<VeskTextSprite*>(job);
      // A text match also needs computed draw state.
      match = text && sprite && TextOf(text).find(name) != std::string::npos;
    } else {
      match = sprite && ClassName(job) == name;
    }
    // The match's own box is replaced by where it actually shows, which may be a union of its
    // children.
    if (match && !ShownBox(job, screen, &box)) match = false;
    // Postfix: with skip at 0 the first shown match wins, and only shown matches use up the count.
    if (match && skip-- == 0) {
      *centre = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

bool JobTreeProbe::Find(const std::string& what, int* x, int* y) {
  BgPoint centre{};
  // A missing root job makes Walk return at once, so nothing is found.
  if (!FindOnScreen(RegisteredRoot(), what, &centre)) return false;
  *x = centre.x;
  *y = centre.y;
  return true;
}

void JobTreeProbe::Dump(const std::string& label) {
  const std::string tree = DescribeJobTree(RegisteredRoot());
  const char* folder = std::getenv("VESK_TREE_DUMP");
  // An unset or empty folder sends the tree to standard error under a "== label" header.
  if (!folder || !*folder) {
    std::fprintf(stderr, "== %s\n%s", label.c_str(), tree.c_str());
    return;
  }
  std::string name;
  for (char c : label) {
    // For example, "title/start 1" becomes "title_start_1.txt".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name += plain ? c : '_';
  }
  const std::string path = std::string(folder) + "/" + name + ".txt";
  // A failed write is only reported; the dump is dropped.
  if (!platform::WriteFileAtomically(path, tree.data(), tree.size()))
    std::fprintf(stderr, "VESK_TREE_DUMP: cannot write %s\n", path.c_str());
}

/*
 * Stages the picture plane of a text page into the director's named layers. ComparePlanes reports
 * as PLANE_* bits what would change between a page and the previous one, and UpdatePlane places
 * the event picture, background, stands and overlay and returns bits of the same kind. Both read
 * the page keys through PlanePair, so they agree on what counts as a change of event picture,
 * background or overlay. Pictures come from table rows ("cg/N", "bg/N", "stand/ID") under pic/ and
 * are placed by PlacePlanePicture. In zoom mode the background is blurred once per number and
 * level, and the result is kept in the image manager's cache.
 */
#include "stage/picture_plane.h"

#include <algorithm>
#include <cmath>

#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/instance_mng.h"
#include "platform/sjis.h"
#include "presentation/image/bg_mng.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/picture_builder.h"
#include "presentation/sprite/sprite_bg.h"
#include "scenario/db_read.h"
#include "stage/bg_filter.h"
#include "stage/sc_director.h"
#include "stage/sepia_sprite.h"
#include "stage/stand_mng.h"
#include "stage/stx_sprite.h"
#include "storage/text_scanner.h"

namespace {

// Truncation toward zero held to 32 bits: factors come from table data.
std::int32_t ToInt32(double v) {
  // NaN would make the cast undefined, so it reads 0; other values are clamped to the int32 range
  // and then truncated, e.g. 1e10 gives 2147483647 and -3.7 gives -3.
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Empty when the picture cannot be made or has no pixel memory, so callers only have to test for
// null.
ref_ptr<IGBg> NewPicture(std::int32_t w, std::int32_t h, bool alpha) {
  ref_ptr<IGBg> picture = CreateBlankBg(w, h, alpha, false);
  if (!picture || !picture->GetPixels()) return {};
  return picture;
}

// The keys of one page's plane that the comparison and the update share.
struct PlaneKeys {
  std::int32_t cg = 0;
  // Position, opacity and zoom of the event picture, compared as a whole with operator==.
  PlaneInfo cgInfo;
  // A view suffix such as "_b", inserted into the picture's file name before its extension.
  std::string cgSuffix;
  std::int32_t bg = 0;
  PlaneInfo bgInfo;
  // Either text for ParseOverlay or one of the names #sep, #mono and #obi.
  std::string overlay;
};

// Missing items read their defaults, so a plane without an event picture gives cg 0 and an empty
// suffix.
PlaneKeys ReadPlaneKeys(IGCDBNode* plane) {
  PlaneKeys k;
  k.cg = ReadDbLong(plane, "cg/no");
  ReadPlaneInfo(plane->FindNode("cg/plane_info"), &k.cgInfo);
  k.cgSuffix = ReadDbString(plane, "cg/view_postfix");
  k.bg = ReadDbLong(plane, "bg/no");
  ReadPlaneInfo(plane->FindNode("bg/plane_info"), &k.bgInfo);
  k.overlay = ReadDbString(plane, "overlap/name");
  return k;
}

// Both pages' planes, made where missing so that every key reads its default; the previous
// page's zoom mode is -1 without a previous page.
struct PlanePair {
  // previousZoom is -1 for a first page, so any zoom mode, 0 included, counts as a change and both
  // the background and the stands get staged.
  PlanePair(IGCDBNode* page, IGCDBNode* previous)
      : plane(page->GetNode("plane")),
        previousPlane(previous ? previous->GetNode("plane") : nullptr),
        now(ReadPlaneKeys(plane)),
        before(previousPlane ? ReadPlaneKeys(previousPlane) : PlaneKeys{}),
        zoom(ReadDbLong(page, "plane/zoom/mode")),
        previousZoom(previous ? ReadDbLong(previous, "plane/zoom/mode") : -1) {}

  // A first page always reports a change, even without an event picture. With the same nonzero
  // number on both pages, the placement and the view suffix decide; with cg 0 on both, the cg
  // placement keys are ignored.
  bool CgChanged() const {
    if (!previousPlane || now.cg != before.cg) return true;
    return now.cg != 0 && (!(now.cgInfo == before.cgInfo) || now.cgSuffix != before.cgSuffix);
  }
  bool BgChanged() const {
    // Leaving an event picture (before.cg nonzero) always restages the background, because
    // UpdatePlane empties the background layer while an event picture shows.
    if (!previousPlane || before.cg != 0 || now.bg != before.bg) return true;
    return now.bg != 0 && !(now.bgInfo == before.bgInfo);
  }
  // Compares the raw text, so "ov.png,10" and "ov.png, 10" count as different overlays.
  bool OverlayChanged() const { return now.overlay != before.overlay; }

  IGCDBNode* plane;
  IGCDBNode* previousPlane;
  PlaneKeys now, before;
  std::int32_t zoom, previousZoom;
};

// A table row's "defzoom" as atof reads it. A row that gives no factor (missing, empty, or a
// value that is not a positive number, as the table loader writes for an empty cell) keeps the
// picture's size instead of stretching it to nothing.
double DefaultZoom(IGCDBNode* row) {
  // atof reads a missing or empty item as 0, so "" gives 1.0, "-1" gives 1.0 and "0.5" gives 0.5.
  const double z = std::atof(ReadDbString(row, "defzoom").c_str());
  return std::isfinite(z) && z > 0.0 ? z : 1.0;
}

std::string Decimal(std::int32_t n) { return std::to_string(n); }

ref_ptr<VeskSprite> ImageSprite(IGBg* picture) {
  ref_ptr<VeskSpriteBg> sprite(new VeskSpriteBg());
  // A null picture still yields an empty image sprite, so a missing file gives a layer a blank
  // sprite rather than no content.
  if (picture) sprite->SetImage(picture);
  return ref_ptr<VeskSprite>(sprite.get());
}

}  // namespace

void PlacePlanePicture(VeskSprite* sprite, const PlaneInfo& info, double z, bool shift) {
  sprite->SetAlpha(static_cast<std::uint8_t>(info.alpha & 0xFF));
  const bool scaled = info.zoomX != 4096 || info.zoomY != 4096 || z != 1.0;
  if (!scaled && !(shift && (info.x != 0 || info.y != 0))) return;
  // 4096 is a factor of 1.0, so zoomX 8192 with z 1.5 gives sx 3.0.
  const double sx = info.zoomX * z / 4096.0, sy = info.zoomY * z / 4096.0;
  auto* image = dynamic_cast<VeskSpriteBg*>(sprite);
  // Other sprites are only scaled, with x and y ignored. Origin mode 0x22 makes the scale act
  // about the sprite's centre, which the box test checks as (50, 25) for a 100 × 50 box.
  if (!image) {
    sprite->SetOriginMode(0x22);
    sprite->GetTransform().SetScale(static_cast<float>(sx), static_cast<float>(sy));
    sprite->GetTransform().Apply(sprite);
    return;
  }
  // old holds the current picture for the redraw below, which replaces the sprite's image.
  ref_ptr<IGBg> old;
  {
    IGBg* out = nullptr;
    if (FAILED(image->GetImage(&out, nullptr)) || !out) return;
    old = ref_ptr<IGBg>(out);
    out->Release();
  }
  std::int32_t w = 0, h = 0;
  sprite->GetSize(&w, &h);
  // The target has the sprite's own size and starts blank, so whatever the stretched picture does
  // not cover reads as 0.
  ref_ptr<IGBg> redrawn = NewPicture(w, h, false);
  if (!redrawn) return;
  // An 800 × 600 picture at zoom 2048 gives W 400 and H 300.
  const std::int32_t W = ToInt32(w * sx), H = ToInt32(h * sy);
  const BgSize size{W, H};
  // Wrapping, as the placement arithmetic of 32-bit data does; never undefined.
  const auto at = [](std::int32_t centre, std::int32_t offset, std::int32_t extent) {
    // The corner is centre + offset - half the stretched extent: W 400 gives 400 + 0 - 200 = 200,
    // and W 800 with x 10 gives 10. The unsigned arithmetic lets overflow wrap.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(centre) + static_cast<std::uint32_t>(offset) -
                                     static_cast<std::uint32_t>(extent / 2));
  };
  // The old picture is stretched to W × H at that corner with smooth blending; parts outside the
  // target are not drawn.
  redrawn->Blt(old.get(), at(400, info.x, W), at(300, info.y, H), 255, nullptr, &size, nullptr, BG_BLEND_SMOOTH);
  image->SetImage(redrawn.get());
}

ref_ptr<IGBg> MakeBlurredPicture(IGBg* picture) {
  std::int32_t w = 0, h = 0;
  if (!picture) return {};
  picture->GetSize(&w, &h);
  // A side under 2 pixels would halve to 0, so a 1 × 40 picture gives nothing.
  if (w / 2 < 1 || h / 2 < 1) return {};
  // 0.23076922 × 0.5 is 3/26 of each side, so 80 × 60 gives margins of 9 and 6 (6.92 truncated).
  const std::int32_t mx = static_cast<std::int32_t>(w * 0.23076922 * 0.5);
  const std::int32_t my = static_cast<std::int32_t>(h * 0.23076922 * 0.5);
  ref_ptr<IGBg> half = NewPicture(w / 2, h / 2, false);
  ref_ptr<IGBg> blurred = NewPicture(w / 2, h / 2, false);
  if (!half || !blurred) return {};
  // The centre, (9, 6)-(71, 54) in that example, is shrunk into the half-size picture, so the
  // margins never reach the blur.
  const BgRect centre{mx, my, w - mx, h - my};
  const BgSize halfSize{w / 2, h / 2};
  half->Blt(picture, 0, 0, 255, &centre, &halfSize, nullptr, BG_BLEND_NORMAL);
  // The filter reads half and writes blurred, which MakeFrameImage then stretches back to the full
  // w × h.
  BgFocusOutFilter filter(half.get(), 7);
  if (FAILED(filter.Apply(blurred.get()))) return {};
  return MakeFrameImage(blurred.get(), nullptr, w, h, FrameBorders{0, 0, 0, 0}, true, true);
}

ref_ptr<IGBg> MakeLetterboxPicture() {
  // Made with alpha so that the middle rows stay clear; the tests read the filled rows 0-74 and
  // 525-599 as opaque black.
  ref_ptr<IGBg> bars = NewPicture(800, 600, true);
  if (!bars) return {};
  const BgRect top{0, 0, 800, 75}, bottom{0, 525, 800, 600};
  bars->FillRect(0, 255, &top, nullptr, BG_BLEND_NORMAL);
  bars->FillRect(0, 255, &bottom, nullptr, BG_BLEND_NORMAL);
  return bars;
}

PlaneOverlay ParseOverlay(const char* text) {
  PlaneOverlay overlay;
  VeskTextScanner scanner(text, true);
  // The next field, or false at the end of the text.
  const auto field = [&scanner](std::string& out) {
    // Reaching the end of the text stops the number loop early, so the remaining fields keep their
    // defaults, e.g. alpha 255 for "ov.png,1,2,".
    if (scanner.IsEnd()) return false;
    if (SUCCEEDED(scanner.ReadUntil(",", out, true))) {
      // Advance steps past the comma, and SkipSpace drops the blanks that follow it; blanks before
      // a comma stay in the field.
      scanner.Advance();
      scanner.SkipSpace();
      return true;
    }
    // With no comma left, the rest is taken one scanner character at a time, which kept the test's
    // double-byte name whole.
    out.clear();
    while (!scanner.IsEnd()) out += scanner.TakeAndAdvance().GetChar();
    return true;
  };
  std::string value;
  if (!field(overlay.file)) return overlay;
  // Only three numbers are read, so in "1,2,3,4" the 4 is ignored.
  for (std::int32_t* number : {&overlay.x, &overlay.y, &overlay.alpha}) {
    if (!field(value)) break;
    VeskTextScanner digits(value.c_str(), false);
    digits.ReadInt(*number);
  }
  return overlay;
}

std::string InsertViewSuffix(std::string_view file, std::string_view suffix) {
  // rfind takes the last dot, so "cg/ev.01.png" becomes "cg/ev.01_n.png".
  const std::size_t dot = file.rfind('.');
  std::string out(file);
  if (dot != std::string_view::npos) out.insert(dot, suffix);
  return out;
}

std::string LargeStandPath(std::string_view path) {
  std::size_t separator = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    // The byte after a lead byte is skipped, so it is never taken for a separator; a lead byte at
    // the very end is treated as an ordinary byte.
    if (platform::IsSjisLead(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '/' || c == '\\') separator = i;
  }
  // With no separator the prefix goes in front: "a.stx" becomes "l_a.stx".
  if (separator == std::string_view::npos) return "l_" + std::string(path);
  // The last separator is written as "/", so "pic\\st\\a.stx" becomes "pic\\st/l_a.stx". A path
  // ending in a separator gets just "l_" as its file name.
  return std::string(path.substr(0, separator)) + "/l_" + std::string(path.substr(separator + 1));
}

// Delegates to the free function of the same name.
HRESULT VeskScDirector::ReadPlaneInfo(IGCDBNode* node, PlaneInfo* out) { return ::ReadPlaneInfo(node, out); }

// As a side effect, the stand keys are read into the stand manager. The stand result therefore
// depends on what that manager already holds from staging the previous page.
std::int32_t VeskScDirector::ComparePlanes(IGCDBNode* page, IGCDBNode* previous) {
  if (!page) return 0;
  std::int32_t flags = 0;
  IGCDBNode* local = player_ ? player_->GetLocalDB() : nullptr;
  // Without a text window there is no visibility to change.
  if (ReadDbLong(local, "/system/history/active") != 1 && textWindow_) {
    // The flag is raised only when the window's visibility must change: hide 1 while visible, or
    // hide 0 while hidden.
    const bool hide = ReadDbLong(page, "page_setting/window/hide") != 0;
    if (hide == textWindow_->IsVisible()) flags |= PLANE_WINDOW;
  }
  const PlanePair planes(page, previous);
  if (planes.CgChanged()) flags |= PLANE_CG;
  // The background and the stands are compared only when no event picture covers them.
  if (planes.now.cg == 0) {
    if (planes.BgChanged() || planes.zoom != planes.previousZoom) flags |= PLANE_BG;
    if (standMng_) {
      standMng_->ClearUsed();
      // Slots 0 to 9 are read; a slot the page lacks passes a null node.
      for (std::int32_t i = 0; i < 10; ++i) standMng_->ReadStandKey(i, planes.plane->FindNode(("stand/" + Decimal(i)).c_str()));
      if (standMng_->HasSceneChange() || planes.zoom != planes.previousZoom) flags |= PLANE_STAND;
    }
  }
  // The overlay is compared whether or not an event picture shows.
  if (planes.OverlayChanged()) flags |= PLANE_OVERLAY;
  return flags;
}

// ms is the fade time given to every layer that gets new content. Returns PLANE_* bits of what was
// restaged; the overlay layer gets new content on every call, even when its bit is clear.
std::int32_t VeskScDirector::UpdatePlane(IGCDBNode* page, IGCDBNode* previous, std::int32_t ms) {
  if (!page) return 0;
  // Zoom mode forces the letterbox overlay into the page data itself, on both pages, before the
  // keys are read, so the overlay comparison sees it.
  if (ReadDbLong(page, "plane/zoom/mode") != 0) page->GetString("plane/overlap/name")->Set("#obi");
  if (previous && ReadDbLong(previous, "plane/zoom/mode") != 0) previous->GetString("plane/overlap/name")->Set("#obi");
  const PlanePair planes(page, previous);
  const PlaneKeys& now = planes.now;
  IGCDBNode* table = player_ ? player_->GetTableDB() : nullptr;
  // show skips layers the director does not have.
  const auto layer = [this](const char* name) { return dynamic_cast<VeskScLayer*>(GetLayer(name)); };
  const auto show = [&layer, ms](const char* name, VeskSprite* content) {
    if (VeskScLayer* l = layer(name)) l->SetContent(content, ms);
  };
  std::int32_t flags = 0;

  if (planes.CgChanged()) {
    // A changed page with cg 0 shows nothing here; the other branch below empties the cg layer.
    if (now.cg != 0) {
      // A missing row or factor keeps the scale at 1.0.
      const double z = DefaultZoom(table ? table->FindNode(("cg/" + Decimal(now.cg)).c_str()) : nullptr);
      // An empty suffix is passed as null so the table file name is used unchanged; the true
      // argument marks the picture seen in the global store.
      ref_ptr<VeskSprite> sprite = CreateCgSprite(now.cg, true, now.cgSuffix.empty() ? nullptr : now.cgSuffix.c_str());
      // Event pictures pass shift true, so an offset alone is enough to redraw them.
      if (sprite) PlacePlanePicture(sprite.get(), now.cgInfo, z, true);
      show("cg", sprite.get());
    }
    flags |= PLANE_CG;
  }

  // An event page empties the background layer and marks no stand as used, so CollectUnused below
  // queues every stand for removal; the test sees aki and mio queued.
  if (now.cg != 0) {
    show("bg", nullptr);
    if (standMng_) {
      standMng_->ShowAll(true);
      standMng_->ClearInUse();
    }
  } else {
    // The cg layer is emptied on every page without an event picture, not only when CgChanged.
    show("cg", nullptr);
    if (planes.BgChanged() || planes.zoom != planes.previousZoom) {
      ref_ptr<VeskSprite> sprite;
      if (now.bg != 0) {
        const double z = DefaultZoom(table ? table->FindNode(("bg/" + Decimal(now.bg)).c_str()) : nullptr);
        // The zoom mode is the blur level, and 0 gives the plain picture.
        sprite = GetBlurredBg(now.bg, planes.zoom);
        // Backgrounds pass shift false, so an offset moves them only when they are also scaled.
        if (sprite) PlacePlanePicture(sprite.get(), now.bgInfo, z, false);
      }
      // A bg number of 0 empties the layer.
      show("bg", sprite.get());
      flags |= PLANE_BG;
    }
    if (standMng_) {
      standMng_->ShowAll(false);
      standMng_->ClearInUse();
      for (std::int32_t i = 0; i < 10; ++i) {
        const std::string key = "stand/" + Decimal(i);
        IGCDBNode* n = planes.plane->FindNode(key.c_str());
        IGCDBNode* p = planes.previousPlane ? planes.previousPlane->FindNode(key.c_str()) : nullptr;
        // Slots absent from both pages are left alone.
        if (!n && !p) continue;
        // In zoom mode only slot 0 shows a stand.
        const bool shown = n && (planes.zoom == 0 || i == 0);
        const std::string name = shown ? ReadDbString(n, "name") : std::string();
        const std::string cloth = shown ? ReadDbString(n, "cloth") : std::string();
        const std::int32_t face = shown ? ReadDbLong(n, "face") : 0;
        // A slot present on only one page always counts as changed; with both present and a name
        // shown, the placement keys decide.
        bool changed = !n || !p || name != ReadDbString(p, "name") || cloth != ReadDbString(p, "cloth") ||
                       face != ReadDbLong(p, "face");
        if (!changed && !name.empty()) {
          PlaneInfo a, b;
          ::ReadPlaneInfo(n->FindNode("plane_info"), &a);
          ::ReadPlaneInfo(p->FindNode("plane_info"), &b);
          changed = !(a == b);
        }
        // A change of zoom mode remakes every shown stand, since the zoom decides whether the
        // large file is loaded. A slot whose stand left raises the flag but creates nothing.
        if (changed || planes.zoom != planes.previousZoom) {
          if (!name.empty()) {
            ref_ptr<VeskSprite> sprite = CreateStandSprite(name.c_str(), cloth.c_str(), face, planes.zoom, 0);
            standMng_->STAND_SET(sprite.get(), i, ms, n);
          }
          flags |= PLANE_STAND;
        }
        // Stands not marked here are left to CollectUnused.
        if (!name.empty()) standMng_->MarkUsed(name);
      }
    }
  }
  if (standMng_) standMng_->CollectUnused();

  if (planes.OverlayChanged()) flags |= PLANE_OVERLAY;
  if (VeskScLayer* ov = layer("ov")) {
    const std::string& name = now.overlay;
    ref_ptr<VeskSprite> content;
    // #sep and #mono each load their own tint picture into a full-screen 800 × 600 sepia sprite.
    if (name == "#sep" || name == "#mono") {
      ref_ptr<IGBg> tints = LoadBg(name == "#sep" ? "pic/sys/sep.pgx" : "pic/sys/mono.pgx", kPlanePictureFlags);
      ref_ptr<VeskScSepiaSprite> sepia(new VeskScSepiaSprite(tints.get()));
      sepia->SetSize(800, 600);
      content = ref_ptr<VeskSprite>(sepia.get());
    } else if (name == "#obi") {
      content = ImageSprite(MakeLetterboxPicture().get());
    } else if (!name.empty()) {
      const PlaneOverlay overlay = ParseOverlay(name.c_str());
      // A missing file still gives an empty image sprite, so the position below is computed from
      // that sprite's origin.
      content = ImageSprite(LoadBg(("pic/" + overlay.file).c_str(), kPlanePictureFlags).get());
      content->SetOriginMode(0x22);
      const Vec3f origin = *content->ResolveOrigin();
      // Centred on the screen centre moved by x and y: a 10 × 4 picture has origin (5, 2), so x 10
      // puts it at (405, 298).
      content->SetPosition(400 + overlay.x - static_cast<std::int32_t>(origin.x), 300 + overlay.y - static_cast<std::int32_t>(origin.y), 0);
      content->SetAlpha(static_cast<std::uint8_t>(overlay.alpha & 0xFF));
    }
    // An empty overlay clears the layer only outside zoom mode.
    if (!name.empty() || planes.zoom == 0) ov->SetContent(content.get(), ms);
  }
  return flags;
}

// Empty without a player, a table or a row "bg/N"; otherwise the file is loaded from pic/ with the
// plane cache tag.
ref_ptr<IGBg> VeskScDirector::LoadBgPicture(std::int32_t bg) {
  IGCDBNode* row = player_ && player_->GetTableDB() ? player_->GetTableDB()->FindNode(("bg/" + Decimal(bg)).c_str()) : nullptr;
  if (!row) return {};
  return LoadBg(("pic/" + ReadDbString(row, "filename")).c_str(), kPlanePictureFlags);
}

ref_ptr<IGBg> VeskScDirector::LoadCgPicture(std::int32_t cg, bool mark_seen, const char* suffix) {
  IGCDBNode* row = player_ && player_->GetTableDB() ? player_->GetTableDB()->FindNode(("cg/" + Decimal(cg)).c_str()) : nullptr;
  if (!row) return {};
  std::string file = ReadDbString(row, "filename");
  if (suffix) file = InsertViewSuffix(file, suffix);
  ref_ptr<IGBg> picture = LoadBg(("pic/" + file).c_str(), kPlanePictureFlags);
  // A row can only be found through player_, so player_ is non-null here. The cg is marked seen
  // even when its file fails to load.
  if (mark_seen)
    if (IGCDBNode* global = player_->GetGlobalDB()) global->GetLong(("/cg/" + Decimal(cg)).c_str())->Set(1);
  return picture;
}

ref_ptr<VeskSprite> VeskScDirector::GetBlurredBg(std::int32_t bg, std::int32_t level) {
  ref_ptr<IGBg> picture = LoadBgPicture(bg);
  // Level 0, or a background that fails to load, gives an unblurred and possibly empty sprite, and
  // nothing is cached.
  if (!picture || level == 0) return ImageSprite(picture.get());
  IGBgMng* images = VeskIfSingleton<IGBgMng>::Get(SID_BgMng);
  // Each number and level has its own cache entry, e.g. "boke_bg:1:1"; level 2 of the same
  // background is a separate entry.
  const std::string key = "boke_bg:" + Decimal(bg) + ":" + Decimal(level);
  IGBg* cached = nullptr;
  if (images && SUCCEEDED(images->FindInCache(key.c_str(), &cached)) && cached) {
    ref_ptr<VeskSprite> sprite = ImageSprite(cached);
    cached->Release();
    return sprite;
  }
  ref_ptr<IGBg> blurred = MakeBlurredPicture(picture.get());
  // A picture too small to blur is shown as it is.
  if (!blurred) return ImageSprite(picture.get());
  // Without an image manager the blur is made anew on every call.
  if (images) images->AddToCache(key.c_str(), blurred.get(), kPlanePictureFlags);
  return ImageSprite(blurred.get());
}

ref_ptr<VeskSprite> VeskScDirector::CreateCgSprite(std::int32_t cg, bool mark_seen, const char* suffix) {
  return ImageSprite(LoadCgPicture(cg, mark_seen, suffix).get());
}

ref_ptr<VeskSprite> VeskScDirector::CreateStandSprite(const char* id, const char* cloth, std::int32_t face,
                                                      std::int32_t zoom_mode, std::uint32_t tint) {
  // The sprite is made first so that a row without an stx item still yields an empty stand sprite.
  ref_ptr<VeskStxSprite> sprite(new VeskStxSprite());
  const std::string row = "stand/" + std::string(id ? id : "");
  IGCDBNode* table = player_ ? player_->GetTableDB() : nullptr;
  IGCDBNode* node = table ? table->FindNode(row.c_str()) : nullptr;
  const std::string stx = ReadDbString(node, "stx");
  if (!node || stx.empty()) return ref_ptr<VeskSprite>(sprite.get());
  const std::string path = "pic/" + stx;
  ref_ptr<VeskStxFile> file(new VeskStxFile());
  // Outside zoom mode, or when the large file fails to load, the normal file is loaded; only a
  // failure of the normal file shows a warning box and returns null.
  if (zoom_mode == 0 || FAILED(file->Load(LargeStandPath(path).c_str()))) {
    file = ref_ptr<VeskStxFile>(new VeskStxFile());
    if (FAILED(file->Load(path.c_str()))) {
      g_WarningBox.Printf(SJ("STXファイルがオープンできません(%s)"), path.c_str());
      return {};
    }
  }
  sprite->SetFile(file.get());
  std::string wear = cloth ? cloth : "";
  IGCDBData* fallback = node->FindData("default_cloth");
  // "default" is replaced by the row's default_cloth only when that item is a string.
  if (wear == "default" && fallback && fallback->GetType() == CDB_TYPE_STRING) wear = static_cast<IGCDBDataString*>(fallback)->Get();
  // The face is looked up under face_map/<cloth>/<face>; an unmapped cloth or face leaves the
  // sprite without a stand picture.
  if (IGCDBDataLong* mapped = FindDbLong(table, (row + "/face_map/" + wear + "/" + Decimal(face)).c_str()))
    sprite->STX_SetStand(wear.c_str(), mapped->Get(), 0, tint);
  return ref_ptr<VeskSprite>(sprite.get());
}

#include "stage/picture_plane.h"

#include <algorithm>
#include <cmath>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "presentation/sprite/picture_builder.h"
#include "presentation/sprite/sprite_bg.h"
#include "stage/bg_filter.h"
#include "storage/text_scanner.h"

namespace {

// Truncation toward zero held to 32 bits: factors come from table data.
std::int32_t ToInt32(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

ref_ptr<IGBg> NewPicture(std::int32_t w, std::int32_t h, bool alpha) {
  ref_ptr<IGBg> picture;
  if (FAILED(CreateByClassId(CLSID_VeskBg, picture)) || !picture || FAILED(picture->Create(w, h, alpha, false)))
    return {};
  return picture;
}

}  // namespace

void PlacePlanePicture(VeskSprite* sprite, const PlaneInfo& info, double z, bool shift) {
  sprite->SetAlpha(static_cast<std::uint8_t>(info.alpha & 0xFF));
  const bool scaled = info.zoomX != 4096 || info.zoomY != 4096 || z != 1.0;
  if (!scaled && !(shift && (info.x != 0 || info.y != 0))) return;
  const double sx = info.zoomX * z / 4096.0, sy = info.zoomY * z / 4096.0;
  auto* image = dynamic_cast<VeskSpriteBg*>(sprite);
  if (!image) {
    sprite->SetOriginMode(0x22);
    sprite->GetTransform().SetScale(static_cast<float>(sx), static_cast<float>(sy));
    sprite->GetTransform().Apply(sprite);
    return;
  }
  ref_ptr<IGBg> old;
  {
    IGBg* out = nullptr;
    if (FAILED(image->GetImage(&out, nullptr)) || !out) return;
    old = ref_ptr<IGBg>(out);
    out->Release();
  }
  std::int32_t w = 0, h = 0;
  sprite->GetSize(&w, &h);
  ref_ptr<IGBg> redrawn = NewPicture(w, h, false);
  if (!redrawn) return;
  const std::int32_t W = ToInt32(w * sx), H = ToInt32(h * sy);
  const BgSize size{W, H};
  // Wrapping, as the placement arithmetic of 32-bit data does; never undefined.
  const auto at = [](std::int32_t centre, std::int32_t offset, std::int32_t extent) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(centre) + static_cast<std::uint32_t>(offset) -
                                     static_cast<std::uint32_t>(extent / 2));
  };
  redrawn->Blt(old.get(), at(400, info.x, W), at(300, info.y, H), 255, nullptr, &size, nullptr, BG_BLEND_SMOOTH);
  image->SetImage(redrawn.get());
}

ref_ptr<IGBg> MakeBlurredPicture(IGBg* picture) {
  std::int32_t w = 0, h = 0;
  if (!picture) return {};
  picture->GetSize(&w, &h);
  if (w / 2 < 1 || h / 2 < 1) return {};
  const std::int32_t mx = static_cast<std::int32_t>(w * 0.23076922 * 0.5);
  const std::int32_t my = static_cast<std::int32_t>(h * 0.23076922 * 0.5);
  ref_ptr<IGBg> half = NewPicture(w / 2, h / 2, false);
  ref_ptr<IGBg> blurred = NewPicture(w / 2, h / 2, false);
  if (!half || !blurred) return {};
  const BgRect centre{mx, my, w - mx, h - my};
  const BgSize halfSize{w / 2, h / 2};
  half->Blt(picture, 0, 0, 255, &centre, &halfSize, nullptr, BG_BLEND_NORMAL);
  BgFocusOutFilter filter(half.get(), 7);
  if (FAILED(filter.Apply(blurred.get()))) return {};
  return MakeFrameImage(blurred.get(), nullptr, w, h, FrameBorders{0, 0, 0, 0}, true, true);
}

ref_ptr<IGBg> MakeLetterboxPicture() {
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
    if (scanner.IsEnd()) return false;
    if (SUCCEEDED(scanner.ReadUntil(",", out, true))) {
      scanner.Advance();
      scanner.SkipSpace();
      return true;
    }
    out.clear();
    while (!scanner.IsEnd()) out += scanner.TakeAndAdvance().GetChar();
    return true;
  };
  std::string value;
  if (!field(overlay.file)) return overlay;
  for (std::int32_t* number : {&overlay.x, &overlay.y, &overlay.alpha}) {
    if (!field(value)) break;
    VeskTextScanner digits(value.c_str(), false);
    digits.ReadInt(*number);
  }
  return overlay;
}

std::string InsertViewSuffix(std::string_view file, std::string_view suffix) {
  const std::size_t dot = file.rfind('.');
  std::string out(file);
  if (dot != std::string_view::npos) out.insert(dot, suffix);
  return out;
}

std::string LargeStandPath(std::string_view path) {
  std::size_t separator = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (platform::IsSjisLead(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '/' || c == '\\') separator = i;
  }
  if (separator == std::string_view::npos) return "l_" + std::string(path);
  return std::string(path.substr(0, separator)) + "/l_" + std::string(path.substr(separator + 1));
}

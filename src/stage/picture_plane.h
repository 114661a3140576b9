// Pictures of the picture plane that the director's plane staging builds: the placement of an
// event or background picture, the out-of-focus background, the letterbox bars, the overlay
// text, and the names of the files behind event pictures and large stand pictures.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "raster/bg.h"
#include "stage/sc_layer.h"

// Bits of the plane comparison and of the plane update.
enum VESK_PLANE_CHANGE : std::uint32_t {
  PLANE_CG = 0x01,
  PLANE_BG = 0x02,
  PLANE_STAND = 0x04,
  PLANE_WINDOW = 0x08,
  PLANE_OVERLAY = 0x10,
};

// Pictures of the plane are loaded with this cache tag.
inline constexpr std::int32_t kPlanePictureFlags = 5;

// Places an event or background picture shown by an image sprite: its opacity is the alpha;
// scaled by the zoom (4096 = 1.0) times the factor z, or (with shift) moved by x, y, its picture
// is redrawn into a blank one of its own size, stretched and centred on the design screen's
// centre (400, 300) moved by x, y. Another kind of sprite is scaled about its centre instead.
void PlacePlanePicture(VeskSprite* sprite, const PlaneInfo& info, double z, bool shift);

// The out-of-focus variant of a background: its centre (cut by 3/26 of each side) halved,
// blurred with the focus-out filter and stretched back to the picture's size. Empty when the
// picture is too small to halve or a picture cannot be made.
ref_ptr<IGBg> MakeBlurredPicture(IGBg* picture);

// The letterbox: an 800 × 600 picture with alpha, opaque black bars over the top and the bottom
// 75 rows, clear between them.
ref_ptr<IGBg> MakeLetterboxPicture();

// An overlay text "file[,x[,y[,alpha]]]": fields end at commas, blanks after a comma are skipped,
// the last field runs to the end of the text. A number field without digits reads 0; a missing
// or empty one keeps its default.
struct PlaneOverlay {
  std::string file;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t alpha = 255;
};
PlaneOverlay ParseOverlay(const char* text);

// The file name with the suffix put before its last "."; a name without one stays.
std::string InsertViewSuffix(std::string_view file, std::string_view suffix);
// The large variant of a stand picture path: "l_" before its file name (pic/st/a.stx becomes
// pic/st/l_a.stx; the last "/" or backslash, never the second byte of a double-byte character,
// separates, and becomes "/").
std::string LargeStandPath(std::string_view path);

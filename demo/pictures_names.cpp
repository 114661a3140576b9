// The demo's pictures of the choice drum: six panels, the covers of the books it offers (two of
// them go into the archive "arc2.v2", written under "arc2/" and packed by data.d/60-names.sh),
// the front frame, the two arrow buttons, the layout and the background, which the drum reads as
// a JPEG.
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_set.h"

namespace {

using demo::Argb;
using demo::Canvas;
using demo::Mix;
using demo::Rect;
using demo::Strip;
using demo::WritePicture;

// A 400 x 300 card: the cover of the book the panel stands for, a gradient in the panel's
// colour with a rim, its title large and its number small in a disc below.
Canvas Panel(int number, const char* title, std::uint32_t light, std::uint32_t dark) {
  Canvas c(400, 300);
  c.RoundRect(Rect{0, 0, 400, 300}, 18, light, dark);
  c.RoundFrame(Rect{0, 0, 400, 300}, 18, 5, Argb(255, 255, 255, 255));
  c.RoundRect(Rect{40, 60, 360, 180}, 10, Argb(230, 255, 255, 255), Argb(230, 250, 245, 235));
  demo::Text(c, title, 200, 140, 56, dark, true);
  c.Circle(200, 235, 32, Argb(230, 255, 255, 255));
  demo::Figures(c, std::to_string(number), Rect{184, 218, 216, 252}, 1.6, dark);
  return c;
}

// The frame around the front panel (420 x 320, the panel inside at 10, 10): off, on, off with
// focus, on with focus.
Canvas DrumThumb(int state) {
  static const std::uint32_t rims[4] = {Argb(255, 255, 220, 120), Argb(255, 255, 255, 255), Argb(255, 255, 190, 60),
                                        Argb(255, 255, 250, 200)};
  Canvas c(420, 320);
  c.RoundFrame(Rect{0, 0, 420, 320}, 22, 9, rims[state]);
  c.RoundFrame(Rect{5, 5, 415, 315}, 20, 2, Argb(200, 120, 70, 10));
  return c;
}

// A round arrow button pointing left or right, in four states.
Canvas Arrow(bool left, int state) {
  static const std::uint32_t faces[4] = {Argb(230, 60, 70, 110), Argb(240, 230, 170, 60), Argb(240, 90, 110, 170),
                                         Argb(250, 250, 200, 90)};
  Canvas c(64, 64);
  c.Circle(32, 32, 29, faces[state]);
  c.RoundFrame(Rect{3, 3, 61, 61}, 29, 2.5, Argb(255, 255, 255, 255));
  const double d = left ? -1 : 1;
  c.Polygon({{32 - 12 * d, 18}, {32 - 12 * d, 46}, {32 + 14 * d, 32}}, Argb(255, 255, 255, 255));
  return c;
}

// A dusk sky over rooftops, as an 800 x 600 JPEG; straight into the work folder, since only
// the PNGs there become pictures.
void WriteSky(const std::string& out, const std::string& path) {
  Canvas c(800, 600);
  c.Paint(Rect{0, 0, 800, 600}, [](double, double) { return true; },
          [](double, double y) { return Mix(Argb(255, 40, 50, 110), Argb(255, 240, 150, 90), y / 600); });
  for (int i = 0; i < 8; ++i) {
    const int h = 120 + (i * 53) % 140;
    c.RoundRect(Rect{i * 100, 600 - h, i * 100 + 96, 600}, 4, Argb(255, 30, 30, 50), Argb(255, 15, 15, 30));
  }
  std::vector<unsigned char> rgb;
  rgb.reserve(800 * 600 * 3);
  for (std::uint32_t p : c.Pixels()) {
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p));
  }
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (!tj || tjCompress2(tj, rgb.data(), 800, 0, 600, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) != 0) {
    std::fprintf(stderr, "demo_pictures: %s.jpg: %s\n", path.c_str(), tjGetErrorStr());
    std::exit(1);
  }
  const std::string file = out + "/" + path + ".jpg";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f || std::fwrite(jpeg, 1, size, f) != size || std::fclose(f) != 0) {
    std::fprintf(stderr, "demo_pictures: cannot write %s\n", file.c_str());
    std::exit(1);
  }
  tjFree(jpeg);
  tjDestroy(tj);
}

void WriteNames(const std::string& out) {
  struct Card {
    const char* path;
    const char* title;
    std::uint32_t light, dark;
  } cards[6] = {
      {"pic/parts/select/thumb_web1a", "星の図鑑", Argb(255, 250, 160, 160), Argb(255, 170, 40, 60)},
      {"pic/parts/select/thumb_web1b", "海の詩集", Argb(255, 250, 210, 140), Argb(255, 180, 100, 20)},
      {"arc2/parts/select/thumb_web2a", "森の物語", Argb(255, 170, 230, 160), Argb(255, 40, 130, 60)},
      {"arc2/parts/select/thumb_web2b", "空の地図", Argb(255, 160, 220, 240), Argb(255, 30, 100, 160)},
      {"pic/parts/select/thumb_web3a", "雪の童話", Argb(255, 200, 180, 250), Argb(255, 90, 60, 170)},
      {"pic/parts/select/thumb_web3b", "灯の日記", Argb(255, 190, 190, 200), Argb(255, 80, 80, 100)},
  };
  for (int i = 0; i < 6; ++i)
    WritePicture(out, cards[i].path, Panel(i + 1, cards[i].title, cards[i].light, cards[i].dark), 0, {});
  WritePicture(out, "pic/parts/select/thumb", Strip({DrumThumb(0), DrumThumb(1), DrumThumb(2), DrumThumb(3)}), 420,
               {{"%thumb", {Rect{10, 10, 410, 310}}}});
  WritePicture(out, "pic/parts/select/left", Strip({Arrow(true, 0), Arrow(true, 1), Arrow(true, 2), Arrow(true, 3)}),
               64, {});
  WritePicture(out, "pic/parts/select/right",
               Strip({Arrow(false, 0), Arrow(false, 1), Arrow(false, 2), Arrow(false, 3)}), 64, {});
  // The arrows stand in the bottom corners, below the side panels, whose titles they would
  // cover at the panels' height.
  WritePicture(out, "pic/parts/select/layout", Canvas(800, 600), 0,
               {{"%left", {Rect{60, 522, 124, 586}}}, {"%right", {Rect{676, 522, 740, 586}}}});
  WriteSky(out, "pic/bg/bg029a");
}

const demo::PictureSet kNames("names", &WriteNames);

}  // namespace

// The demo's pictures of the story's stage: the backgrounds of its scenes, the three characters'
// stand layers with the descriptions the data tool packs into character picture files
// (data.d/45-story.sh), the rule of the wipe, the sepia and monochrome colour tables and a
// picture overlay.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture_set.h"

namespace {

using demo::Argb;
using demo::Canvas;
using demo::Mix;
using demo::Rect;
using demo::WritePicture;

bool All(double, double) { return true; }

// A vertical gradient over the whole canvas.
void Sky(Canvas& c, std::uint32_t top, std::uint32_t bottom, int height) {
  c.Paint(Rect{0, 0, c.Width(), height}, All, [=](double, double y) { return Mix(top, bottom, y / height); });
}

// The library after school: shelves of coloured spines, a window of evening light.
Canvas Library() {
  Canvas c(800, 600);
  Sky(c, Argb(255, 120, 90, 70), Argb(255, 70, 50, 40), 600);
  c.RoundRect(Rect{300, 60, 500, 300}, 6, Argb(255, 250, 210, 150), Argb(255, 240, 160, 100));
  c.RoundFrame(Rect{300, 60, 500, 300}, 6, 8, Argb(255, 90, 60, 40));
  c.Paint(Rect{396, 60, 404, 300}, All, [](double, double) { return Argb(255, 90, 60, 40); });
  const std::uint32_t spines[] = {Argb(255, 160, 40, 40), Argb(255, 40, 90, 150), Argb(255, 200, 170, 80),
                                  Argb(255, 60, 120, 70), Argb(255, 120, 70, 130), Argb(255, 220, 220, 200)};
  for (int shelf = 0; shelf < 2; ++shelf) {
    const int x0 = shelf ? 540 : 20;
    for (int row = 0; row < 4; ++row) {
      const int y = 80 + row * 110;
      c.Paint(Rect{x0, y + 90, x0 + 240, y + 100}, All, [](double, double) { return Argb(255, 60, 40, 30); });
      for (int k = 0, x = x0 + 4; x < x0 + 230; ++k) {
        const int w = 14 + (k * 7 + row * 5 + shelf * 3) % 12, h = 60 + (k * 13 + row * 11) % 28;
        c.RoundRect(Rect{x, y + 90 - h, x + w, y + 90}, 2, spines[(k + row + shelf) % 6],
                    Mix(spines[(k + row + shelf) % 6], Argb(255, 0, 0, 0), 0.35));
        x += w + 2;
      }
    }
  }
  c.Paint(Rect{0, 500, 800, 600}, All, [](double, double y) {
    return Mix(Argb(255, 110, 70, 45), Argb(255, 70, 45, 30), (y - 500) / 100);
  });
  return c;
}

// The corridor at dusk: a row of windows and a floor running away.
Canvas Corridor() {
  Canvas c(800, 600);
  Sky(c, Argb(255, 240, 170, 110), Argb(255, 200, 120, 80), 600);
  for (int i = 0; i < 4; ++i)
    c.RoundRect(Rect{40 + i * 190, 90, 190 + i * 190, 330}, 4, Argb(255, 255, 220, 160), Argb(255, 250, 150, 90));
  c.Polygon({{0, 420}, {800, 420}, {800, 600}, {0, 600}}, Argb(255, 120, 80, 60));
  for (int i = 0; i < 8; ++i)
    c.Polygon({{i * 110.0, 420}, {i * 110.0 + 6, 420}, {i * 160.0 - 180, 600}, {i * 160.0 - 170, 600}},
              Argb(255, 150, 100, 70));
  return c;
}

// The rooftop: a wide sky, clouds and the fence.
Canvas Rooftop() {
  Canvas c(800, 600);
  Sky(c, Argb(255, 70, 130, 210), Argb(255, 190, 220, 245), 600);
  for (int i = 0; i < 5; ++i) c.Circle(120 + i * 150, 140 + (i % 2) * 40, 50 + (i % 3) * 12, Argb(220, 255, 255, 255));
  c.Paint(Rect{0, 440, 800, 600}, All, [](double, double) { return Argb(255, 150, 150, 140); });
  for (int x = 10; x < 800; x += 40) c.Paint(Rect{x, 330, x + 5, 470}, All, [](double, double) { return Argb(255, 60, 90, 80); });
  c.Paint(Rect{0, 330, 800, 338}, All, [](double, double) { return Argb(255, 60, 90, 80); });
  return c;
}

// The school gate in snow.
Canvas Gate() {
  Canvas c(800, 600);
  Sky(c, Argb(255, 150, 160, 190), Argb(255, 220, 225, 240), 600);
  c.RoundRect(Rect{180, 180, 240, 520}, 4, Argb(255, 140, 130, 120), Argb(255, 100, 90, 80));
  c.RoundRect(Rect{560, 180, 620, 520}, 4, Argb(255, 140, 130, 120), Argb(255, 100, 90, 80));
  c.Paint(Rect{0, 500, 800, 600}, All, [](double, double) { return Argb(255, 245, 245, 250); });
  for (int i = 0; i < 60; ++i) c.Circle((i * 137) % 800, (i * 89) % 500, 3 + i % 3, Argb(230, 255, 255, 255));
  return c;
}

// One character: hair and cloth colours, hair length.
struct Character {
  const char* id;
  std::uint32_t hair, skin;
  double hairLength;  // how far the hair falls below the chin
  struct Cloth {
    const char* id;
    std::uint32_t top, bottom, accent;
  } cloths[2];
};

constexpr int kStandW = 300, kStandH = 520;
// Where the face layers sit in the stand's rectangle.
const Rect kFace{100, 60, 200, 180};

// The body in a cloth: the hair behind, the body, the head without eyes and mouth.
Canvas Body(const Character& ch, const Character::Cloth& cloth) {
  Canvas c(kStandW, kStandH);
  c.RoundRect(Rect{78, 40, 222, static_cast<int>(160 + ch.hairLength)}, 60, ch.hair, Mix(ch.hair, Argb(255, 0, 0, 0), 0.3));
  c.RoundRect(Rect{135, 170, 165, 215}, 8, ch.skin, ch.skin);
  c.RoundRect(Rect{60, 200, 240, kStandH}, 50, cloth.top, cloth.bottom);
  c.Polygon({{120, 200}, {180, 200}, {150, 260}}, cloth.accent);
  c.Circle(150, 120, 56, ch.skin);
  c.RoundRect(Rect{92, 50, 208, 98}, 30, ch.hair, ch.hair);
  return c;
}

// One frame of a face: eyes open (0), half shut (1) or shut (2), and the mouth of face 1
// (calm), 2 (smiling) or 3 (surprised); transparent around them.
Canvas Face(int face, int frame, std::uint32_t ink) {
  Canvas c(kFace.Width(), kFace.Height());
  for (double ex : {28.0, 72.0}) {
    if (frame == 0) {
      c.Circle(ex, 58, face == 3 ? 11 : 9, ink);
      c.Circle(ex + 3, 54, 3, Argb(255, 255, 255, 255));
    } else if (frame == 1) {
      c.RoundRect(Rect{static_cast<int>(ex) - 9, 56, static_cast<int>(ex) + 9, 64}, 4, ink, ink);
    } else {
      c.RoundRect(Rect{static_cast<int>(ex) - 9, 59, static_cast<int>(ex) + 9, 62}, 1.5, ink, ink);
    }
  }
  const std::uint32_t mouth = Argb(255, 190, 80, 90);
  if (face == 1) c.RoundRect(Rect{42, 92, 58, 96}, 2, mouth, mouth);
  if (face == 2) c.Polygon({{38, 90}, {62, 90}, {50, 102}}, mouth);
  if (face == 3) c.Circle(50, 96, 7, mouth);
  c.Circle(18, 78, 7, Argb(90, 255, 120, 130));
  c.Circle(82, 78, 7, Argb(90, 255, 120, 130));
  return c;
}

void WriteText(const std::string& file, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream f(file, std::ios::binary);
  f << text;
  if (!f.good()) {
    std::fprintf(stderr, "demo_pictures: cannot write %s\n", file.c_str());
    std::exit(1);
  }
}

std::string RectJson(const Rect& r) {
  return std::string("[") + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "]";
}

// The layers of a character under "stx/<id>/" as PNGs, and the description "stx/<id>/stx.json"
// that names them: one base, two cloths, three faces of three blink frames each.
void WriteCharacter(const std::string& out, const Character& ch) {
  const std::string dir = "stx/" + std::string(ch.id) + "/";
  std::string cloths, faces, layers, faceMap;
  for (const Character::Cloth& cloth : ch.cloths) {
    const std::string name = std::string("body_") + cloth.id;
    WritePicture(out, dir + name, Body(ch, cloth), 0, {});
    cloths += std::string(cloths.empty() ? "" : ", ") + "\"" + cloth.id + "\": [\"" + name + "\"]";
    layers += std::string(layers.empty() ? "" : ",\n    ") + "\"" + name + "\": {\"file\": \"" + name +
              ".png\", \"rect\": " + RectJson(Rect{0, 0, kStandW, kStandH}) + "}";
  }
  for (int face = 1; face <= 3; ++face) {
    std::string frames;
    for (int frame = 0; frame < 3; ++frame) {
      const std::string name = "face" + std::to_string(face) + "_" + std::to_string(frame);
      WritePicture(out, dir + name, Face(face, frame, Mix(ch.hair, Argb(255, 0, 0, 0), 0.5)), 0, {});
      frames += std::string(frames.empty() ? "" : ", ") + "\"" + name + "\"";
      layers += ",\n    \"" + name + "\": {\"file\": \"" + name + ".png\", \"rect\": " + RectJson(kFace) +
                (frame == 0 ? ", \"option\": \"eye\"" : "") + "}";
    }
    faces += std::string(faces.empty() ? "" : ", ") + "\"" + std::to_string(face) + "\": [" + frames + "]";
    faceMap += std::string(faceMap.empty() ? "" : ", ") + "\"" + std::to_string(face) + "\": 0";
  }
  WriteText(out + "/" + dir + "stx.json",
            "{\n  \"rect\": " + RectJson(Rect{0, 0, kStandW, kStandH}) + ",\n  \"faces\": {" + faceMap +
                "},\n  \"bases\": {\"0\": {\"cloth\": {" + cloths + "}, \"face\": {" + faces +
                "}}},\n  \"layers\": {\n    " + layers + "\n  }\n}\n");
}

// The wipe's rule: dark to light in diagonal bands, so the new scene sweeps in from the top left.
Canvas Rule() {
  Canvas c(800, 600);
  c.Paint(Rect{0, 0, 800, 600}, All, [](double x, double y) {
    const int v = static_cast<int>(std::clamp((x + y) / 1400.0, 0.0, 1.0) * 255);
    return Argb(255, v, v, v);
  });
  return c;
}

// A colour table of 256 entries, one per grey level, as a 256 x 1 picture.
Canvas Table(std::uint32_t dark, std::uint32_t light) {
  Canvas c(256, 1);
  for (int i = 0; i < 256; ++i) c.Paint(Rect{i, 0, i + 1, 1}, All, [=](double, double) { return Mix(dark, light, i / 255.0); });
  return c;
}

// Falling leaves, laid over a scene as a picture overlay.
Canvas Leaves() {
  Canvas c(800, 600);
  for (int i = 0; i < 24; ++i) {
    const double x = (i * 173) % 800, y = (i * 97) % 600;
    c.Polygon({{x, y - 12}, {x + 9, y}, {x, y + 12}, {x - 9, y}}, Argb(200, 230, 120 + i * 4 % 80, 40));
  }
  return c;
}

void WriteStory(const std::string& out) {
  WritePicture(out, "pic/bg/library", Library(), 0, {});
  WritePicture(out, "pic/bg/corridor", Corridor(), 0, {});
  WritePicture(out, "pic/bg/rooftop", Rooftop(), 0, {});
  WritePicture(out, "pic/bg/gate", Gate(), 0, {});
  const Character characters[] = {
      {"mashiro", Argb(255, 235, 235, 245), Argb(255, 255, 230, 215), 40,
       {{"uniform", Argb(255, 40, 50, 90), Argb(255, 25, 30, 60), Argb(255, 200, 40, 50)},
        {"casual", Argb(255, 240, 200, 210), Argb(255, 200, 150, 170), Argb(255, 255, 255, 255)}}},
      {"sayo", Argb(255, 50, 40, 45), Argb(255, 250, 225, 205), 140,
       {{"uniform", Argb(255, 40, 50, 90), Argb(255, 25, 30, 60), Argb(255, 200, 40, 50)},
        {"casual", Argb(255, 90, 130, 90), Argb(255, 60, 90, 60), Argb(255, 230, 220, 160)}}},
      {"tsumugi", Argb(255, 180, 110, 60), Argb(255, 255, 232, 210), 0,
       {{"uniform", Argb(255, 40, 50, 90), Argb(255, 25, 30, 60), Argb(255, 200, 40, 50)},
        {"casual", Argb(255, 230, 180, 80), Argb(255, 190, 130, 50), Argb(255, 90, 60, 40)}}},
  };
  for (const Character& ch : characters) WriteCharacter(out, ch);
  WritePicture(out, "pic/sys/rule_wipe", Rule(), 0, {});
  WritePicture(out, "pic/sys/sep", Table(Argb(255, 40, 25, 10), Argb(255, 255, 240, 205)), 0, {});
  WritePicture(out, "pic/sys/mono", Table(Argb(255, 0, 0, 0), Argb(255, 255, 255, 255)), 0, {});
  WritePicture(out, "pic/sys/leaves", Leaves(), 0, {});
}

const demo::PictureSet kStory("story", &WriteStory);

}  // namespace

// Character picture files (".stx"): an archive whose member "info" is a state-database block
// describing, per body ("base"), cloth and face, which layer pictures (the other members) lie on
// top of each other, and where. VeskStxFile opens one and composes a stand picture from a cloth
// id and a face number.
//
// "info":
//   StxInfo/rect                  integers left, top, right, bottom: the stand's rectangle
//   StxInfo/face/<n>              integer: the base used by face n
//   StxInfo/base/<b>/cloth/<id>   strings: the first names the body layer in that cloth
//   StxInfo/base/<b>/face/<n>     strings: face layers; several are the frames of a blinking face
//   LayerInfo/<name>/<index>      "filename" (member), "rect" (where it sits), "option" ("eye":
//                                 on the first face layer, its frames blink)
//   LayerInfo/%%set/0             its "rect", when not empty both ways, replaces StxInfo/rect
// These files come from outside: every rectangle is checked before it places or sizes a picture,
// and a damaged file is refused with a failure, never drawn out of bounds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "raster/bg.h"
#include "storage/archive.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

struct LayerImage {
  ref_ptr<IGBg> picture;
  BgRect rect{0, 0, 0, 0};
};

struct StxPicture {
  BgRect fileRect{0, 0, 0, 0};
  BgRect bodyRect{0, 0, 0, 0};
  ref_ptr<IGBg> picture;
  std::vector<LayerImage> faceFrames;
  std::string option;
};

class VeskStxFile : public VeskUnknown<IUnknown> {
 public:
  // Rectangle coordinates beyond this are taken for damage: no stand is that large, and every
  // difference of two coordinates stays well inside 32 bits.
  static constexpr std::int32_t kMaxCoordinate = 1 << 20;

  VeskStxFile() = default;
  VeskStxFile(const VeskStxFile&) = delete;
  VeskStxFile& operator=(const VeskStxFile&) = delete;

  // Keeps the name and opens the file of the virtual file system. E_FAIL when it cannot be
  // opened; else Open's result.
  virtual HRESULT Load(const char* name);
  // The archive, its "info" tree and the stand's rectangle. The first failure of the archive or
  // the tree is returned; a tree without "StxInfo", or with a rectangle out of range, shows
  // "stxファイルが異常です" and gives E_FAIL.
  virtual HRESULT Open(IGStream* stream);
  // The picture and rectangle of layer name/index. A missing layer, or one without "filename",
  // fills nothing and gives 0. E_FAIL when the member cannot be opened or loaded, or when the
  // rectangle is damaged; the outs are then untouched.
  virtual HRESULT LoadBg(const char* layer, std::int32_t index, ref_ptr<IGBg>* picture, BgRect* rect);
  // "option" of LayerInfo/<layer>/0, or empty.
  virtual std::string GetLayerOption(const char* layer);
  // Composes the stand of cloth and face into out (left as it was on any failure): the body
  // with its single face drawn in, or, for several face frames, each frame drawn over the body
  // beneath it. E_FAIL for a missing face, cloth or body picture, a layer that fails to load, or
  // a frame whose rectangle is larger than its pictures can account for.
  virtual HRESULT GetData(const char* cloth, std::int32_t face, StxPicture* out);

  IGCDBNode* Info() { return info_.get(); }
  const BgRect& Rect() const { return rect_; }
  const std::string& Name() const { return name_; }

 private:
  ref_ptr<IGArchive> archive_;
  ref_ptr<IGCDBNode> info_;
  BgRect rect_{0, 0, 0, 0};
  std::string name_;
};

// Writes a character picture file: info as the member "info", then each named member's bytes
// (the layer pictures). 0, or the first failure of the archive or the tree.
struct StxMember {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
HRESULT WriteStxFile(IGStream* out, IGCDBNode* info, const std::vector<StxMember>& members);

// The four values of an item that is an integer array (missing values read 0): READ with out
// filled; ABSENT, out untouched, for no item or another type; DAMAGED for a value beyond
// ±VeskStxFile::kMaxCoordinate.
enum class StxRectRead { ABSENT, READ, DAMAGED };
StxRectRead ReadStxRect(IGCDBData* item, BgRect* out);

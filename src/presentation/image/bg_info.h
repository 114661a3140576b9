// The reader of a layout picture's metadata, the info node its loader attached:
//   "PgxInfo/num", "PgxInfo/width", "PgxInfo/height"   equal cells side by side from the left
//   "LayerInfo/<layer>/<n>" with "rect" (left, top, right, bottom) and "option" (free text)
// Layer names begin with "%"; rectangles of a layer are numbered 0, 1, 2 ... without gaps.
// An absent item, or one of another kind, reads as 0 or ""; the shared picture's node is never
// changed by reading.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "raster/bg.h"
#include "storage/cdb_node.h"

class VeskBgInfo {
 public:
  explicit VeskBgInfo(IGBg* picture);
  virtual ~VeskBgInfo() = default;
  VeskBgInfo(const VeskBgInfo&) = delete;
  VeskBgInfo& operator=(const VeskBgInfo&) = delete;

  // 1 without metadata or with fewer than one cell; never more than the picture's width.
  std::int32_t GetCellCount();
  // Cell n (at most the last; a negative n is taken as it is), or the whole picture without
  // cells. Returns 0.
  HRESULT GetCellRect(std::int32_t n, BgRect* out);
  // The number of rectangles 0, 1, 2 ... up to the first missing one.
  std::int32_t GetLayerCount(const char* layer);
  // E_FAIL without the rectangle or when its "rect" is not an integer array.
  HRESULT GetLayerRect(const char* layer, std::int32_t n, BgRect* out);
  // The rectangle's option ("" when it has none), or null without the rectangle.
  const char* GetLayerOption(const char* layer, std::int32_t n);

 private:
  ref_ptr<IGCDBNode> node_;
  BgRect pictureRect_{0, 0, 0, 0};
};

// GetLayerRect straight from the picture's info node.
HRESULT GetImageLayerRect(IGBg* picture, const char* layer, std::int32_t n, BgRect* out);
// The rectangle, or an empty one at the origin when the picture (or the rectangle) is missing:
// screens place a part there rather than fail.
BgRect LayerRectOrEmpty(IGBg* picture, const char* layer, std::int32_t n = 0);

// An integer or a string item of an info node (which may be null), read without changing the
// node: 0 or "" when the item is absent or of another kind.
std::int32_t ReadInfoLong(IGCDBNode* info, const char* path);
const char* ReadInfoString(IGCDBNode* info, const char* path);

// Rectangle n of the layer as it lies in an info node; E_FAIL as GetLayerRect.
HRESULT ReadLayerRect(IGCDBNode* info, const char* layer, std::int32_t n, BgRect* out);

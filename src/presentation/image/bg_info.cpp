/*
 * Reads cell and layer rectangles from a picture's info node. VeskBgInfo takes the node and the
 * picture's rectangle once, at construction, and answers every query from those two. The free
 * functions read straight from any node, and GetLayerRect and GetImageLayerRect both end in
 * ReadLayerRect. Every read checks an item's kind before casting, so a missing item or one of the
 * wrong kind reads as 0, "", E_FAIL or an empty rectangle. Nothing here writes to the node.
 */
#include "presentation/image/bg_info.h"

#include <algorithm>
#include <string>

namespace {

// A null layer counts as an empty name, which gives "LayerInfo//n".
std::string LayerPath(const char* layer, std::int32_t n) {
  return std::string("LayerInfo/") + (layer ? layer : "") + "/" + std::to_string(n);
}

}  // namespace

std::int32_t ReadInfoLong(IGCDBNode* info, const char* path) {
  IGCDBData* item = info ? info->FindData(path) : nullptr;
  // The kind is checked before the cast. A string or array at the path reads as 0.
  return item && item->GetType() == CDB_TYPE_LONG ? static_cast<IGCDBDataLong*>(item)->Get() : 0;
}

const char* ReadInfoString(IGCDBNode* info, const char* path) {
  IGCDBData* item = info ? info->FindData(path) : nullptr;
  return item && item->GetType() == CDB_TYPE_STRING ? static_cast<IGCDBDataString*>(item)->Get() : "";
}

namespace {

// The metadata's cell count (below 1: none). Cells lie side by side, each at least a pixel wide,
// and callers make something for every cell: a count beyond the picture's width is damaged and
// is held to it.
std::int32_t StoredCells(IGCDBNode* info, const BgRect& picture) {
  const std::int32_t num = info ? ReadInfoLong(info, "PgxInfo/num") : 0;
  // The width is computed in 64 bits and is at least 1, so a zero-width or inverted picture still
  // allows one cell. For example, num 0x7FFFFFFF on a 256-wide picture gives 256.
  const std::int64_t width = std::max<std::int64_t>(std::int64_t{picture.right} - picture.left, 1);
  return static_cast<std::int32_t>(std::min<std::int64_t>(num, width));
}

}  // namespace

VeskBgInfo::VeskBgInfo(IGBg* picture) {
  // Without a picture the node stays empty and the rectangle stays zero, so the cell queries give
  // one cell of size zero and the layer queries fail.
  if (!picture) return;
  node_ = ref_ptr<IGCDBNode>(picture->GetInfo());
  pictureRect_ = *picture->GetRect();
}

// Zero or a negative stored count still gives 1, matching GetCellRect's fallback to the whole
// picture.
std::int32_t VeskBgInfo::GetCellCount() { return std::max(StoredCells(node_.get(), pictureRect_), 1); }

HRESULT VeskBgInfo::GetCellRect(std::int32_t n, BgRect* out) {
  const std::int32_t num = StoredCells(node_.get(), pictureRect_);
  if (num < 1) {
    *out = pictureRect_;
    return S_OK;
  }
  const std::int32_t w = ReadInfoLong(node_.get(), "PgxInfo/width");
  const std::int32_t h = ReadInfoLong(node_.get(), "PgxInfo/height");
  // Damaged metadata may overflow; the rectangle then wraps as 32-bit arithmetic does.
  const std::int64_t cell = std::min(n, num - 1);
  *out = BgRect{static_cast<std::int32_t>(w * cell), 0, static_cast<std::int32_t>(w * (cell + 1)), h};
  return S_OK;
}

std::int32_t VeskBgInfo::GetLayerCount(const char* layer) {
  if (!node_) return 0;
  IGCDBNode* layerNode = node_->FindNode((std::string("LayerInfo/") + (layer ? layer : "")).c_str());
  if (!layerNode) return 0;
  std::int32_t count = 0;
  while (layerNode->FindNode(std::to_string(count).c_str())) ++count;
  return count;
}

HRESULT VeskBgInfo::GetLayerRect(const char* layer, std::int32_t n, BgRect* out) {
  return node_ ? ReadLayerRect(node_.get(), layer, n, out) : E_FAIL;
}

const char* VeskBgInfo::GetLayerOption(const char* layer, std::int32_t n) {
  if (!node_) return nullptr;
  IGCDBNode* rect = node_->FindNode(LayerPath(layer, n).c_str());
  if (!rect) return nullptr;
  // An existing rectangle without "option" gives "", which lets callers tell "no option" apart
  // from "no rectangle" (null).
  return ReadInfoString(rect, "option");
}

HRESULT ReadLayerRect(IGCDBNode* info, const char* layer, std::int32_t n, BgRect* out) {
  IGCDBNode* node = info ? info->FindNode(LayerPath(layer, n).c_str()) : nullptr;
  IGCDBData* rect = node ? node->FindData("rect") : nullptr;
  if (!rect || rect->GetType() != CDB_TYPE_LONG_ARRAY) return E_FAIL;
  auto* values = static_cast<IGCDBDataLongArray*>(rect);
  // Get past the end would grow the array of a picture others share: missing values read 0.
  std::int32_t v[4] = {0, 0, 0, 0};
  // Only the values present are read. With two values 5 and 6 the result is {5, 6, 0, 0}.
  for (std::int32_t i = 0; i < 4 && i < values->GetCount(); ++i) v[i] = values->Get(i);
  *out = BgRect{v[0], v[1], v[2], v[3]};
  return S_OK;
}

HRESULT GetImageLayerRect(IGBg* picture, const char* layer, std::int32_t n, BgRect* out) {
  return ReadLayerRect(picture ? picture->GetInfo() : nullptr, layer, n, out);
}

BgRect LayerRectOrEmpty(IGBg* picture, const char* layer, std::int32_t n) {
  BgRect r{0, 0, 0, 0};
  // Any failure, including a null picture or a missing info node, gives the empty rectangle at the
  // origin.
  if (FAILED(GetImageLayerRect(picture, layer, n, &r))) r = BgRect{0, 0, 0, 0};
  return r;
}

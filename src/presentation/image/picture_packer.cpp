/*
 * Converts between a PNG plus a hand-written JSON layout description and a .pgx file. Packing
 * decodes the PNG to BGRA words with libpng, turns the JSON into a state-database tree under
 * "PgxInfo" and "LayerInfo", saves that tree as the info block, and writes the pixels LZSS-packed.
 * Unpacking reads the .pgx, loads the info block back into a tree, turns the tree into JSON and
 * encodes the pixels as PNG. Each direction refuses, with a one-line reason, content the
 * description format cannot express: unknown JSON members on the way in, foreign items or nodes on
 * the way out.
 */
#include "presentation/image/picture_packer.h"

#include <png.h>

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/sjis.h"
#include "storage/buffer.h"
#include "storage/cdb_node.h"

namespace {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Only JSON integers within the int32 range pass. For example, 2.5 is not an integer and
// 4294967296 is out of range, so both are refused.
bool Int32(const Json& v, std::int32_t& out) {
  if (!v.is_number_integer()) return false;
  const auto n = v.get<std::int64_t>();
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(n);
  return true;
}

// The Shift-JIS form of a UTF-8 text, refused when Shift-JIS cannot hold it.
bool ToSjis(const std::string& utf8, std::string& out) {
  // Converting back to UTF-8 and comparing catches text that Shift-JIS cannot hold, such as an
  // emoji, because it does not come back equal.
  out = platform::ToSjis(utf8);
  return platform::ToUtf8(out) == utf8;
}

bool Fail(std::string& error, const std::string& why) {
  error = why;
  return false;
}

bool ReadCells(const Json& cells, IGCDBNode* info, std::string& error) {
  // Exactly three members are required, and each of the three names must be present, so no fourth,
  // unknown member can slip through.
  if (!cells.is_object() || cells.size() != 3) return Fail(error, "\"cells\" needs exactly num, width and height");
  for (const char* key : {"num", "width", "height"}) {
    std::int32_t v = 0;
    if (!cells.contains(key) || !Int32(cells[key], v)) return Fail(error, std::string("\"cells\": bad ") + key);
    info->GetLong((std::string("PgxInfo/") + key).c_str())->Set(v);
  }
  return true;
}

bool ReadLayers(const Json& layers, IGCDBNode* info, std::string& error) {
  if (!layers.is_object()) return Fail(error, "\"layers\" is not an object");
  for (const auto& [name, rects] : layers.items()) {
    std::string sjis;
    // A "/" in a name would split it into extra path levels in the node paths built below.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || !ToSjis(name, sjis))
      return Fail(error, "bad layer name \"" + name + "\"");
    if (!rects.is_array()) return Fail(error, "layer " + name + " is not an array");
    // Creates the layer's node before any rectangle, so "%bar": [] is kept and later comes back as
    // an empty array.
    info->GetNode(("LayerInfo/" + sjis).c_str());  // an empty layer stays a layer
    for (std::size_t n = 0; n < rects.size(); ++n) {
      const Json& r = rects[n];
      const std::string where = "layer " + name + " rectangle " + std::to_string(n);
      // A rectangle is an object that has "rect" and at most one more member, which must be
      // "option".
      if (!r.is_object() || !r.contains("rect") || r.size() > 2 || (r.size() == 2 && !r.contains("option")))
        return Fail(error, where + ": needs \"rect\" and may have \"option\"");
      // Rectangles are numbered by their place in the array; for example, "LayerInfo/%text/1/" is
      // the second rectangle. LayerToJson later finds them again by these numbers.
      const std::string path = "LayerInfo/" + sjis + "/" + std::to_string(n) + "/";
      const Json& v = r["rect"];
      if (!v.is_array() || v.size() != 4) return Fail(error, where + ": \"rect\" needs four integers");
      IGCDBDataLongArray* rect = info->GetLongArray((path + "rect").c_str());
      for (std::int32_t i = 0; i < 4; ++i) {
        std::int32_t x = 0;
        if (!Int32(v[std::size_t(i)], x)) return Fail(error, where + ": \"rect\" needs four integers");
        rect->Set(x, i);
      }
      if (r.contains("option")) {
        std::string option;
        if (!r["option"].is_string() || !ToSjis(r["option"].get<std::string>(), option))
          return Fail(error, where + ": bad \"option\"");
        info->GetString((path + "option").c_str())->Set(option.c_str());
      }
    }
  }
  return true;
}

// The description as an info block; empty bytes for an empty description.
bool LayoutToBlock(const std::string& layout, Bytes& block, std::string& error) {
  block.clear();
  if (layout.empty()) return true;
  // Parses without exceptions; malformed text gives a discarded value, which the next line
  // refuses.
  const Json doc = Json::parse(layout, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail(error, "layout description is not a JSON object");
  ref_ptr<IGCDBNode> info(new VeskCDBNode());
  for (const auto& [key, value] : doc.items()) {
    if (key == "cells") {
      if (!ReadCells(value, info.get(), error)) return false;
    } else if (key == "layers") {
      if (!ReadLayers(value, info.get(), error)) return false;
    } else {
      return Fail(error, "unknown member \"" + key + "\" in the layout description");
    }
  }
  IGBuffer* raw = nullptr;
  // A result of zero or less, or a null buffer, counts as failure.
  if (info->SaveToBuffer(&raw) <= 0 || !raw) return Fail(error, "layout too large");
  ref_ptr<IGBuffer> buffer(raw);
  // The Release pairs with the reference that SaveToBuffer handed out through raw; buffer keeps
  // the data alive while it is copied.
  raw->Release();
  const auto* b = static_cast<const std::uint8_t*>(buffer->GetData());
  block.assign(b, b + buffer->GetSize());
  return true;
}

// Items and nodes of a node, by name.
std::vector<IGCDBData*> ItemsOf(IGCDBNode* node) {
  std::vector<IGCDBData*> items;
  CDBEnum* e = node->BeginData();
  while (IGCDBData* d = node->NextData(e)) items.push_back(d);
  node->EndData(e);
  return items;
}
std::vector<IGCDBNode*> NodesOf(IGCDBNode* node) {
  std::vector<IGCDBNode*> nodes;
  CDBEnum* e = node->BeginNodes();
  while (IGCDBNode* n = node->NextNode(e)) nodes.push_back(n);
  node->EndNodes(e);
  return nodes;
}

bool CellsToJson(IGCDBNode* cells, Json& out, std::string& error) {
  // PgxInfo must have no child nodes and exactly three items. Since each of the three names must
  // then be found as a long, nothing else can be present.
  if (!NodesOf(cells).empty() || ItemsOf(cells).size() != 3) return Fail(error, "PgxInfo is not a cell description");
  for (const char* key : {"num", "width", "height"}) {
    IGCDBData* d = cells->FindData(key);
    if (!d || d->GetType() != CDB_TYPE_LONG) return Fail(error, std::string("PgxInfo/") + key + " is not an integer");
    out["cells"][key] = static_cast<IGCDBDataLong*>(d)->Get();
  }
  return true;
}

bool LayerToJson(IGCDBNode* layer, Json& out, std::string& error) {
  // Names are stored in Shift-JIS and are shown in the description as UTF-8.
  const std::string name = platform::ToUtf8(layer->GetName());
  const std::vector<IGCDBNode*> rects = NodesOf(layer);
  if (!ItemsOf(layer).empty()) return Fail(error, "LayerInfo/" + name + " holds items");
  Json list = Json::array();
  // Rectangles are looked up by the names "0", "1", and so on, up to the number of child nodes. A
  // gap or any other child name finds no node and is refused.
  for (std::size_t n = 0; n < rects.size(); ++n) {
    const std::string where = "LayerInfo/" + name + "/" + std::to_string(n);
    IGCDBNode* r = layer->FindChild(std::to_string(n).c_str());
    IGCDBData* rect = r ? r->FindData("rect") : nullptr;
    IGCDBData* option = r ? r->FindData("option") : nullptr;
    // An option adds a second item, so the item count must be 2 with an option and 1 without.
    if (!rect || rect->GetType() != CDB_TYPE_LONG_ARRAY || static_cast<IGCDBDataLongArray*>(rect)->GetCount() != 4 ||
        (option && option->GetType() != CDB_TYPE_STRING) || !NodesOf(r).empty() ||
        ItemsOf(r).size() != (option ? 2u : 1u))
      return Fail(error, where + " is not a rectangle of a layout");
    Json entry;
    for (std::int32_t i = 0; i < 4; ++i) entry["rect"].push_back(static_cast<IGCDBDataLongArray*>(rect)->Get(i));
    if (option) entry["option"] = platform::ToUtf8(static_cast<IGCDBDataString*>(option)->Get());
    list.push_back(entry);
  }
  // Written even for an empty list, so a layer without rectangles comes back as [].
  out["layers"][name] = list;
  return true;
}

bool BlockToLayout(const Bytes& block, std::string& layout, std::string& error) {
  layout.clear();
  if (block.empty()) return true;
  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer) return Fail(error, "no buffer class");
  // Copies the block into a buffer that the loader can read from.
  buffer->Alloc(static_cast<std::uint32_t>(block.size()));
  std::memcpy(buffer->GetData(), block.data(), block.size());
  ref_ptr<IGCDBNode> info(new VeskCDBNode());
  // The loader must use up exactly the whole block, so a truncated block or trailing bytes are
  // refused.
  if (info->LoadFromBuffer(buffer.get()) != static_cast<std::int32_t>(block.size()))
    return Fail(error, "damaged info block");
  Json doc = Json::object();
  // At the top level only the PgxInfo and LayerInfo nodes may appear.
  if (!ItemsOf(info.get()).empty()) return Fail(error, "the info block holds more than a layout");
  for (IGCDBNode* node : NodesOf(info.get())) {
    const std::string name = node->GetName();
    if (name == "PgxInfo") {
      if (!CellsToJson(node, doc, error)) return false;
    } else if (name == "LayerInfo" && ItemsOf(node).empty()) {
      for (IGCDBNode* layer : NodesOf(node))
        if (!LayerToJson(layer, doc, error)) return false;
    } else {
      return Fail(error, "the info block holds more than a layout: " + platform::ToUtf8(name));
    }
  }
  // Writes keys in sorted order with an indent of 2, so the same tree always gives the same text;
  // this is what lets a repack reproduce the same file.
  layout = doc.dump(2) + "\n";
  return true;
}

}  // namespace

bool DecodePng(const Bytes& png, PgxPicture& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Reads only the header here; the pixels are decoded by png_image_finish_read.
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return Fail(error, "not a PNG picture");
  PgxPicture p;
  p.width = image.width;
  p.height = image.height;
  p.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // The size is checked before allocating; for example, 65536 × 65536 × 4 = 2^34 bytes exceeds
  // kPgxMaxPixelBytes.
  if (p.width < 1 || p.height < 1 || std::uint64_t{p.width} * p.height * 4 > kPgxMaxPixelBytes) {
    // png_image_finish_read releases the image itself, so only this early return has to free it.
    png_image_free(&image);
    return Fail(error, "PNG picture too large");
  }
  // Asks libpng for B, G, R, A bytes, which on a little-endian host form the same words as the
  // pixels in a .pgx.
  image.format = PNG_FORMAT_BGRA;
  p.pixels.resize(std::size_t(p.width) * p.height);
  if (!png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr))
    return Fail(error, std::string("damaged PNG picture: ") + image.message);
  if (!p.hasAlpha)
    for (std::uint32_t& px : p.pixels) px &= 0x00FFFFFFu;
  out = std::move(p);
  return true;
}

Bytes EncodePng(const PgxPicture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = picture.hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  Bytes rows;
  if (picture.hasAlpha) {
    // The words are copied as they lie in memory, giving B, G, R, A bytes on a little-endian host.
    rows.assign(reinterpret_cast<const std::uint8_t*>(picture.pixels.data()),
                reinterpret_cast<const std::uint8_t*>(picture.pixels.data()) + picture.pixels.size() * 4);
  } else {
    for (std::uint32_t px : picture.pixels)
      for (int shift : {0, 8, 16}) rows.push_back(std::uint8_t(px >> shift));
  }
  png_alloc_size_t size = 0;
  // Measures the encoded size first, so the write below gets a buffer large enough. Either call
  // failing gives an empty result, which UnpackPicture turns into an error.
  if (!png_image_write_get_memory_size(image, size, 0, rows.data(), 0, nullptr)) return {};
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rows.data(), 0, nullptr)) return {};
  // Shrinks the buffer to the number of bytes actually written.
  out.resize(size);
  return out;
}

bool PackPicture(const Bytes& png, const std::string& layout, Bytes& pgx, std::string& error) {
  PgxPicture picture;
  // The layout is parsed only after the PNG decodes; either failure leaves pgx untouched.
  if (!DecodePng(png, picture, error) || !LayoutToBlock(layout, picture.info, error)) return false;
  // The packer always writes the pixels LZSS-packed.
  pgx = WritePgx(picture, true);
  return true;
}

bool UnpackPicture(const Bytes& pgx, Bytes& png, std::string& layout, std::string& error) {
  PgxPicture picture;
  // The info block is checked before any PNG is encoded.
  if (!ReadPgx(pgx.data(), pgx.size(), picture, error) || !BlockToLayout(picture.info, layout, error)) return false;
  png = EncodePng(picture);
  if (png.empty()) return Fail(error, "cannot write the PNG picture");
  return true;
}

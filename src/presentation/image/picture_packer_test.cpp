/*
 * Tests the packer end to end. A packed picture must load through the background manager with its
 * cells, layer rectangles and Shift-JIS options, unpack to the same pixels and an equal
 * description, and repack to identical bytes. A picture with neither layout nor alpha must come
 * back with an empty description. Malformed descriptions, and input that is not a PNG, must be
 * refused with a reason.
 */
#include "presentation/image/picture_packer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/sjis.h"
#include "presentation/image/bg_info.h"
#include "test_support/picture_test_env.h"
#include "storage/mem_stream.h"

namespace {

// The Japanese option tests the Shift-JIS conversion, and the empty "%bar" tests that a layer
// without rectangles survives.
const char* const kLayout = R"({
  "cells": {"num": 2, "width": 5, "height": 4},
  "layers": {
    "%text": [{"rect": [1, 2, 3, 4], "option": "左寄せ"}, {"rect": [5, 6, 7, 8]}],
    "%bar": []
  }
})";

class PicturePackerTest : public PictureRegistryTest {};

TEST_F(PicturePackerTest, PackedPictureLoadsWithItsLayout) {
  const auto pixels = TestPixels(10, 4, true);
  Bytes pgx;
  std::string error;
  ASSERT_TRUE(PackPicture(PngFile(10, 4, pixels, true), kLayout, pgx, error)) << error;

  ref_ptr<IGStream> stream(new VeskMemStream());
  stream->Write(pgx.data(), std::uint32_t(pgx.size()));
  stream->Seek(0);
  ref_ptr<IGBgMng> mng;
  ASSERT_EQ(CreateByClassId(CLSID_VeskBgMng, mng), S_OK);
  IGBg* raw = nullptr;
  ASSERT_EQ(mng->LoadFromStream(stream.get(), &raw), S_OK);
  ref_ptr<IGBg> bg(raw);
  raw->Release();
  EXPECT_TRUE(bg->HasAlpha());
  EXPECT_EQ(ImagePixels(bg.get()), pixels);
  VeskBgInfo info(bg.get());
  BgRect r{};
  info.GetCellRect(1, &r);
  // With cells 5 wide and 4 high across a picture 10 wide, cell 1 is the second one: from x 5 to
  // 10 and y 0 to 4.
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{5, 0, 10, 4}));
  EXPECT_EQ(info.GetLayerCount("%text"), 2);
  ASSERT_EQ(info.GetLayerRect("%text", 1, &r), S_OK);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{5, 6, 7, 8}));
  // The loaded option holds the Shift-JIS bytes, not the UTF-8 text.
  EXPECT_EQ(std::string(info.GetLayerOption("%text", 0)), platform::ToSjis("左寄せ"));

  Bytes png;
  std::string layout;
  ASSERT_TRUE(UnpackPicture(pgx, png, layout, error)) << error;
  // Compared as parsed JSON, because the unpacked text is re-indented.
  EXPECT_EQ(nlohmann::json::parse(layout), nlohmann::json::parse(kLayout));
  PgxPicture back;
  ASSERT_TRUE(DecodePng(png, back, error)) << error;
  EXPECT_EQ(back.pixels, pixels);
  // Packing what came out gives the same file.
  Bytes again;
  ASSERT_TRUE(PackPicture(png, layout, again, error)) << error;
  // A byte-identical repack shows the description, the PNG and the LZSS output are all reproduced
  // exactly.
  EXPECT_EQ(again, pgx);
}

TEST_F(PicturePackerTest, PictureWithoutLayoutOrAlpha) {
  const auto pixels = TestPixels(3, 3, false);
  Bytes pgx, png;
  // The layout starts as "x" so the test shows that UnpackPicture clears it.
  std::string error, layout = "x";
  ASSERT_TRUE(PackPicture(PngFile(3, 3, pixels, false), "", pgx, error)) << error;
  ASSERT_TRUE(UnpackPicture(pgx, png, layout, error)) << error;
  EXPECT_EQ(layout, "");
  PgxPicture back;
  ASSERT_TRUE(DecodePng(png, back, error));
  EXPECT_FALSE(back.hasAlpha);
  EXPECT_EQ(back.pixels, pixels);
}

TEST_F(PicturePackerTest, RefusesBadDescriptions) {
  const Bytes png = PngFile(2, 2, TestPixels(2, 2, false), false);
  // Covers a non-object, a missing or extra cell member, a non-integer, an out-of-range integer, a
  // misspelled top member, a slash in a name, a three-number rect, an unknown rectangle member, a
  // missing rect, a numeric option, a layer that is not an array, a name Shift-JIS cannot hold,
  // and broken JSON.
  const char* cases[] = {
      "[1, 2]",
      "{\"cells\": {\"num\": 2, \"width\": 5}}",
      "{\"cells\": {\"num\": 2, \"width\": 5, \"height\": 4, \"depth\": 1}}",
      "{\"cells\": {\"num\": 2.5, \"width\": 5, \"height\": 4}}",
      "{\"cells\": {\"num\": 4294967296, \"width\": 5, \"height\": 4}}",
      "{\"layer\": {}}",
      "{\"layers\": {\"%a/b\": []}}",
      "{\"layers\": {\"%a\": [{\"rect\": [1, 2, 3]}]}}",
      "{\"layers\": {\"%a\": [{\"rect\": [1, 2, 3, 4], \"opt\": \"x\"}]}}",
      "{\"layers\": {\"%a\": [{\"option\": \"x\"}]}}",
      "{\"layers\": {\"%a\": [{\"rect\": [1, 2, 3, 4], \"option\": 5}]}}",
      "{\"layers\": {\"%a\": {\"rect\": [1, 2, 3, 4]}}}",
      "{\"layers\": {\"😀\": []}}",
      "{",
  };
  for (const char* layout : cases) {
    SCOPED_TRACE(layout);
    Bytes pgx;
    std::string error;
    EXPECT_FALSE(PackPicture(png, layout, pgx, error));
    EXPECT_FALSE(error.empty());
  }
  Bytes pgx;
  std::string error;
  // Bytes that are not a PNG fail in DecodePng before the layout is looked at.
  EXPECT_FALSE(PackPicture(Bytes{1, 2, 3}, "", pgx, error));
}

}  // namespace

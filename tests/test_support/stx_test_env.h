// For tests of character picture files: a registry with the data-cipher and picture modules, the
// sprite and display classes, the engine clock on a virtual clock and a root job; and a small
// character file made in memory.
//
// The file: stand rectangle (100, 50, 140, 110); body "body" 40 × 60 of kBody at that rectangle;
// face 1 a single layer "smile" 10 × 8 of kSmile at (115, 60); face 2 three frames "eye0..2"
// (option "eye") 10 × 4 of kEye(i) at (115, 60); face 3 the same frames without the option;
// face 4 names a layer without a picture; all on base 0, cloth "uniform". Cloth "ghost" names a
// body layer without a picture.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/root_job.h"
#include "presentation/display/draw_target.h"
#include "presentation/sprite/sprite_classes.h"
#include "stage/stx_file.h"
#include "storage/mem_stream.h"
#include "test_support/engine_clock.h"
#include "test_support/picture_test_env.h"

class StxTestEnv : public PictureRegistryTest {
 protected:
  static constexpr std::uint32_t kStart = 7000;
  static constexpr std::uint32_t kBody = 0xFF204080, kSmile = 0xFFE0C000;
  static std::uint32_t kEye(int i) { return 0xFF000000u | std::uint32_t(0x30 + 0x40 * i) << 16; }

  void SetUp() override {
    InstallSpriteClasses();
    InstallDisplayClasses();
    PictureRegistryTest::SetUp();
    clock_.Install();
    root_ = ref_ptr<VeskRootJob>(new VeskRootJob);
    const BgSize screen{200, 150};
    ASSERT_EQ(root_->ResizeScreen(&screen), S_OK);
  }
  void TearDown() override {
    root_->FlushPass();
    root_.Reset();
    PictureRegistryTest::TearDown();
  }
  // Engine time t ms after the start, then one frame pass.
  void FrameAt(std::int32_t t) {
    clock_.At(t);
    root_->FramePass();
  }

  static void SetRect(IGCDBNode* node, const char* path, const BgRect& r) {
    IGCDBDataLongArray* a = node->GetLongArray(path);
    const std::int32_t v[4] = {r.left, r.top, r.right, r.bottom};
    for (int i = 0; i < 4; ++i) a->Set(v[i], i);
  }
  static void SetStrings(IGCDBNode* node, const char* path, const std::vector<std::string>& names) {
    IGCDBDataStringArray* a = node->GetStringArray(path);
    for (std::size_t i = 0; i < names.size(); ++i) a->Set(names[i].c_str(), static_cast<std::int32_t>(i));
  }
  static StxMember Solid(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    return StxMember{name, PngFile(w, h, std::vector<std::uint32_t>(std::size_t(w) * h, colour), true)};
  }
  static void Layer(IGCDBNode* info, const std::string& name, const char* file, const BgRect& r,
                    const char* option = nullptr) {
    IGCDBNode* node = info->GetNode(("LayerInfo/" + name + "/0").c_str());
    if (file) node->GetString("filename")->Set(file);
    SetRect(node, "rect", r);
    if (option) node->GetString("option")->Set(option);
  }

  // The description of the file above; tests change it before writing.
  ref_ptr<IGCDBNode> SampleInfo() {
    ref_ptr<IGCDBNode> info = CreateCDBNode();
    EXPECT_TRUE(info);
    SetRect(info.get(), "StxInfo/rect", BgRect{100, 50, 140, 110});
    for (int face = 1; face <= 4; ++face) info->GetLong(("StxInfo/face/" + std::to_string(face)).c_str())->Set(0);
    SetStrings(info.get(), "StxInfo/base/0/cloth/uniform", {"body"});
    SetStrings(info.get(), "StxInfo/base/0/cloth/ghost", {"ghost"});
    SetStrings(info.get(), "StxInfo/base/0/face/1", {"smile"});
    SetStrings(info.get(), "StxInfo/base/0/face/2", {"eye0", "eye1", "eye2"});
    SetStrings(info.get(), "StxInfo/base/0/face/3", {"still0", "still1", "still2"});
    SetStrings(info.get(), "StxInfo/base/0/face/4", {"blank"});
    Layer(info.get(), "body", "body.png", BgRect{100, 50, 140, 110});
    Layer(info.get(), "ghost", nullptr, BgRect{100, 50, 140, 110});
    Layer(info.get(), "smile", "smile.png", BgRect{115, 60, 125, 68});
    Layer(info.get(), "blank", nullptr, BgRect{115, 60, 125, 68});
    for (int i = 0; i < 3; ++i) {
      const std::string file = "eye" + std::to_string(i) + ".png";
      Layer(info.get(), "eye" + std::to_string(i), file.c_str(), BgRect{115, 60, 125, 64}, i == 0 ? "eye" : nullptr);
      Layer(info.get(), "still" + std::to_string(i), file.c_str(), BgRect{115, 60, 125, 64}, i == 0 ? "none" : nullptr);
    }
    return info;
  }
  static std::vector<StxMember> SampleMembers() {
    return {Solid("body.png", 40, 60, kBody), Solid("smile.png", 10, 8, kSmile), Solid("eye0.png", 10, 4, kEye(0)),
            Solid("eye1.png", 10, 4, kEye(1)), Solid("eye2.png", 10, 4, kEye(2))};
  }
  static Bytes FileBytes(IGCDBNode* info, const std::vector<StxMember>& members) {
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    EXPECT_EQ(WriteStxFile(out.get(), info, members), S_OK);
    Bytes bytes(static_cast<std::size_t>(out->GetSize()));
    out->Seek(0);
    out->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
  }
  static ref_ptr<IGStream> StreamOf(const Bytes& bytes) {
    ref_ptr<VeskMemStream> s(new VeskMemStream());
    if (!bytes.empty()) s->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    s->Seek(0);
    return ref_ptr<IGStream>(s.get());
  }
  // The sample file, opened from a stream.
  ref_ptr<VeskStxFile> OpenSample(IGCDBNode* info = nullptr) {
    ref_ptr<IGCDBNode> sample;
    if (!info) info = (sample = SampleInfo()).get();
    ref_ptr<VeskStxFile> file(new VeskStxFile());
    EXPECT_EQ(file->Open(StreamOf(FileBytes(info, SampleMembers())).get()), S_OK);
    return file;
  }

  VirtualEngineClock clock_{kStart};
  ref_ptr<VeskRootJob> root_;
};

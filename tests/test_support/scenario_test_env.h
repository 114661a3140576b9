// For the player's tests: a root registry with the storage classes and the data-cipher module,
// a scratch folder that is the current folder meanwhile, headless message boxes, and the small
// test project of tests/data/scenario_project written as Shift-JIS files or packed into an
// archive.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "test_support/scratch_dir.h"
#include "platform/sjis.h"
#include "scenario/scenario.h"
#include "storage/archive.h"
#include "test_support/cipher_test_env.h"
#include "storage/csv_read.h"
#include "storage/mem_stream.h"

// Test texts are written in UTF-8 and handed to the player as Shift-JIS.
inline std::string Sj(const std::string& utf8) { return platform::ToSjis(utf8); }

// Table text as a spreadsheet saves it: lines end in CR LF.
inline std::string CsvText(const std::string& utf8_lines) {
  std::string out;
  for (char c : Sj(utf8_lines)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The compiled form of a table text.
inline std::string CompileCsv(const std::string& sjis_text) {
  VeskCsvRead table;
  EXPECT_TRUE(table.ParseText(sjis_text.c_str(), false) && table.ParseText(sjis_text.c_str(), true));
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  EXPECT_TRUE(table.SaveCompiled(out.get()));
  std::string bytes(static_cast<std::size_t>(out->GetSize()), '\0');
  out->Seek(0);
  out->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

inline ref_ptr<IGStream> StreamOf(const std::string& bytes) {
  ref_ptr<IGStream> s(new VeskMemStream());
  s->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  s->Seek(0);
  return s;
}

class ScenarioTest : public CipherRegistryTest {
 protected:
  using Files = std::map<std::string, std::string>;  // file name -> bytes

  void SetUp() override {
    CipherRegistryTest::SetUp();
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
    scratch_ = std::make_unique<platform::ScratchDir>(true);
    ASSERT_TRUE(scratch_->Ready());
  }
  void TearDown() override {
    scratch_.reset();
    platform::headless::ClearMessageBoxes();
    CipherRegistryTest::TearDown();
  }

  // The texts (UTF-8) of the boxes shown since the last call.
  static std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (const auto& box : platform::headless::MessageBoxes()) texts.push_back(platform::ToUtf8(box.text));
    platform::headless::ClearMessageBoxes();
    return texts;
  }

  // The test project as Shift-JIS files with CR LF line ends; the names in compiled are given
  // as ".bcs" files in their compiled form instead.
  static Files ProjectFiles(const std::vector<std::string>& compiled = {}) {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(VESK_TEST_DATA_DIR "/scenario_project")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const std::string stem = entry.path().stem().string();
      const std::string sjis = CsvText(text.str());
      if (std::find(compiled.begin(), compiled.end(), stem) != compiled.end()) {
        files[stem + ".bcs"] = CompileCsv(sjis);
      } else {
        files[stem + ".csv"] = sjis;
      }
    }
    return files;
  }

  static void WriteFiles(const std::string& folder, const Files& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files)
      std::ofstream(folder + "/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static void PackArchive(const std::string& path, const Files& files) {
    ref_ptr<IGArchive> archive;
    ASSERT_EQ(CreateByClassId(CLSID_VeskArchive2, archive), S_OK);
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    ASSERT_EQ(archive->Create(out.get()), S_OK);
    for (const auto& [name, bytes] : files)
      ASSERT_EQ(archive->AddData(name.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size())), S_OK);
    ASSERT_EQ(archive->EndCreate(), S_OK);
    std::string all(static_cast<std::size_t>(out->GetSize()), '\0');
    out->Seek(0);
    out->Read(all.data(), static_cast<std::uint32_t>(all.size()));
    std::ofstream(path, std::ios::binary).write(all.data(), static_cast<std::streamsize>(all.size()));
  }

  // A system database whose "folder" node sends the "scenario" prefix to target.
  static ref_ptr<IGCDBNode> SystemDb(const std::string& target) {
    ref_ptr<IGCDBNode> system(new VeskCDBNode());
    system->GetString("folder/scenario")->Set(target.c_str());
    return system;
  }

  static ref_ptr<VeskScenario> NewPlayer() { return ref_ptr<VeskScenario>(new VeskScenario()); }

  std::unique_ptr<platform::ScratchDir> scratch_;
};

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

// The lines of a report stream (each ends in CR LF), in UTF-8.
inline std::vector<std::string> ReportLines(VeskMemStream* reports) {
  std::string all(static_cast<std::size_t>(reports->GetSize()), '\0');
  reports->Seek(0);
  reports->Read(all.data(), static_cast<std::uint32_t>(all.size()));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(platform::ToUtf8(all.substr(start, end - start)));
  return lines;
}

// What a player handed its save-failed proc, in order: "" for the global save data, else the
// save stream's kind. Installed on the player for the recorder's life.
class SaveFailureRecorder {
 public:
  explicit SaveFailureRecorder(IGScPlayer* player) : player_(player) {
    player_->SetSaveFailedProc(MakeCallbackProc(&SaveFailureRecorder::Tell, this).get());
  }
  ~SaveFailureRecorder() { player_->SetSaveFailedProc(nullptr); }
  SaveFailureRecorder(const SaveFailureRecorder&) = delete;
  SaveFailureRecorder& operator=(const SaveFailureRecorder&) = delete;

  std::vector<std::string> told;

 private:
  void Tell(IGScPlayer*, const char* what) { told.emplace_back(what ? what : ""); }
  IGScPlayer* player_;
};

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

// The text dump of a node (or "" for null), in UTF-8.
inline std::string DumpUtf8(IGCDBNode* node) {
  if (!node) return {};
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  node->DumpText(out.get(), 0);
  std::string text(static_cast<std::size_t>(out->GetSize()), '\0');
  out->Seek(0);
  out->Read(text.data(), static_cast<std::uint32_t>(text.size()));
  return platform::ToUtf8(text);
}

// A text dump without its indentation, one "|" between lines.
inline std::string CompactDump(const std::string& dump) {
  std::string out;
  std::size_t start = 0;
  while (start < dump.size()) {
    std::size_t end = dump.find('\n', start);
    if (end == std::string::npos) end = dump.size();
    const std::size_t first = dump.find_first_not_of(' ', start);
    if (!out.empty()) out += '|';
    if (first < end) out += dump.substr(first, end - first);
    start = end + 1;
  }
  return out;
}

// An initialised player without data tables (they are looked for in a folder that does not
// exist), its reports going to a stream with no boxes, and scenario files added from UTF-8
// table texts.
class ScenarioPlayerTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    system_ = SystemDb("no_such_folder");
    player_ = NewPlayer();
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
    reports_ = ref_ptr<VeskMemStream>(new VeskMemStream());
    player_->SetReportTarget(reports_.get(), false);
  }
  void TearDown() override {
    player_.Reset();
    ScenarioTest::TearDown();
  }
  // Appends a table given in UTF-8 (lines end in "\n").
  HRESULT AddFile(const char* name, const std::string& utf8) {
    ref_ptr<IGStream> s = StreamOf(CsvText(utf8));
    return player_->AppendFile(s.get(), name);
  }
  // The report lines since the last call, in UTF-8, without their line ends.
  std::vector<std::string> TakeReports() {
    std::vector<std::string> lines = ReportLines(reports_.get());
    reports_ = ref_ptr<VeskMemStream>(new VeskMemStream());
    player_->SetReportTarget(reports_.get(), false);
    return lines;
  }
  // The call stack as "label:row:line" per level, outermost first, joined by " / ".
  std::string Stack() {
    std::string out;
    for (const CallStackLevel& level : player_->CallStack()) {
      if (!out.empty()) out += " / ";
      out += platform::ToUtf8(level.label.full) + ":" + std::to_string(level.row) + ":" + std::to_string(level.line);
    }
    return out;
  }

  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
  ref_ptr<VeskMemStream> reports_;
};

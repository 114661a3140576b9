// The load screen of the demo game over saves whose headers pass their checksum but name a
// thumbnail no save can hold (its sides lie outside the checksum): a numbered slot, a "history"
// and an "autosave" file. The screen shows its slots, the damaged slot as empty, the two lists
// without the damaged files, and the run ends on the title's Quit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "scenario/save_file.h"
#include "test_support/demo_run_test_env.h"

namespace {

// A save of the demo game whose header is whole but whose thumbnail is 0x7FFFFFFF pixels a side;
// the other sizes fit the byte that follows.
std::string DamagedSave(const char* title) {
  std::vector<std::uint8_t> bytes(kSaveHeaderSize + 1, 0);
  std::memcpy(bytes.data(), kSaveMagic, sizeof kSaveMagic - 1);
  const std::string app = "Tavelo_Vesk_Demo";  // the demo game's "app/name"
  std::memcpy(bytes.data() + kSaveAppNameOffset, app.data(), app.size());
  std::memcpy(bytes.data() + kSaveTitleOffset, title, std::strlen(title));
  auto put = [&bytes](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(kSaveChecksumOffset, static_cast<std::uint32_t>(SaveHeaderChecksum(bytes.data())));
  put(536, 1);  // unpacked
  put(540, 1);  // stored
  put(612, 0x7FFFFFFF);
  put(616, 0x7FFFFFFF);
  return std::string(bytes.begin(), bytes.end());
}

class DemoSaveDamagedTest : public DemoRunTest {
 protected:
  void TearDown() override {
    std::filesystem::remove_all("savestream");
    DemoRunTest::TearDown();
  }
};

// The tree dump of the screen cut at its lists: one piece per list, from its own line to the
// next list's (the screen's seven lists, in page order).
std::vector<std::string> ListPieces(const std::string& tree) {
  std::vector<std::string> pieces;
  for (std::size_t at = tree.find("AVGSaveDataList"); at != std::string::npos;) {
    const std::size_t next = tree.find("AVGSaveDataList", at + 1);
    pieces.push_back(tree.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return pieces;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(DemoSaveDamagedTest, TheLoadScreenShowsItsSlotsOverAThumbnailTooLargeForAnyScreen) {
  std::filesystem::create_directory("savestream");
  const struct {
    const char* path;
    const char* title;
  } files[] = {{"save/data001.sav", "SaveData"},
               {"savestream/ss202401020304050.sav", "history"},
               {"savestream/ss202401020304060.sav", "autosave"}};
  for (const auto& f : files) {
    const std::string bytes = DamagedSave(f.title);
    ASSERT_TRUE(platform::WriteFileAtomically(f.path, bytes.data(), bytes.size()));
  }
  const std::string trees = scratch_.Dir() + "/trees";
  std::filesystem::create_directory(trees);
  ::setenv("VESK_TREE_DUMP", trees.c_str(), 1);
  // Load from the title; the load screen's page buttons come first in the tree (slots 1 to 40 on
  // the first five, then "history" and "autosave"), its close button after them.
  backend_.Feed(
      "0 wait AvgTitleButton#5\n1500 click AvgTitleButton#1\n"
      "1600 wait AVGSaveDataSprite#7\n2600 dump slots\n"
      "2600 click PatternButton#5\n3600 dump history\n"
      "3600 click PatternButton#6\n4600 dump autosave\n"
      "4600 key down Escape\n4640 key up Escape\n"
      "4700 wait AvgTitleButton#5\n6200 click AvgTitleButton#5\n"
      "120000 quit\n");
  const std::uint32_t start = platform::NowMs();
  EXPECT_EQ(RunGame(""), 0);
  EXPECT_LT(platform::NowMs() - start, 60000u) << "the run did not end on the title's Quit";
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());

  // Every page read its slots: eight on each of the five pages of numbered slots, all empty (no
  // date, no title), the damaged first one too; the two lists leave the damaged files out. Each
  // dump shows its page's list.
  const struct {
    const char* dump;
    std::size_t shown;
  } dumps[] = {{"slots", 0}, {"history", 5}, {"autosave", 6}};
  for (const auto& d : dumps) {
    const std::string tree = platform::FileText(trees + "/" + d.dump + ".txt");
    const std::vector<std::string> lists = ListPieces(tree);
    ASSERT_EQ(lists.size(), 7u) << d.dump << "\n" << tree;
    for (std::size_t n = 0; n < lists.size(); ++n) {
      SCOPED_TRACE(std::string(d.dump) + ", list " + std::to_string(n));
      EXPECT_EQ(Count(lists[n], "AVGSaveDataSprite"), n < 5 ? 8u : 0u);
      EXPECT_EQ(Count(lists[n], "VeskTextSprite"), 0u);
      EXPECT_EQ(lists[n].substr(0, lists[n].find('\n')).find("visible=1") != std::string::npos, n == d.shown);
    }
  }
  // The files are as they were.
  for (const auto& f : files) EXPECT_EQ(platform::FileText(f.path), DamagedSave(f.title)) << f.path;
}

}  // namespace

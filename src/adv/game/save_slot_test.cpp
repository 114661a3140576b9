/*
 * Tests the save-slot code. AVGSaveDataEnumJob builds a list either from fixed slot paths or from
 * a named save stream, loads one record per frame and rejects damaged files. AVGSaveDataSprite
 * lays out a slot from a frame picture's layers, and the tests also cover the date helpers and
 * SaveDataPreview. SetUp installs SavePlayer as current_ and registers the fonts and slot pictures
 * with their layer rectangles. Write stamps files with chosen modification times, so ordering by
 * time can be checked; save files are plain text that only SavePlayer understands.
 */
#include "adv/game/save_slot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>

#include "platform/sjis.h"
#include "test_support/avg_widget_test_env.h"

namespace {

// Per-cell colour that changes with the cell index: each step adds 0x00100000, so Tone(0) is
// 0xFF203040 and Tone(3) is 0xFF503040. A sampled pixel therefore tells which cell of a pattern
// was drawn.
std::uint32_t Tone(int i) { return 0xFF203040u + std::uint32_t(i) * 0x00100000u; }
std::uint32_t Green(int) { return 0xFF00C000u; }
std::uint32_t Yellow(int) { return 0xFFE0E000u; }

// File times count 100-ns ticks: kSecond ticks make one second, and k1970 is the tick count at the
// 1970 epoch. A modification time of s seconds therefore reads back as k1970 + s * kSecond.
constexpr std::uint64_t kSecond = 10000000ull;
constexpr std::uint64_t k1970 = 11644473600ull * kSecond;

// Files starting "SAVE " stand for saves of this game: the rest of the first line is the
// chapter title, a second line "cg N" the CG of the saved page. Everything else goes to the
// player's own reader, so damaged and foreign files meet the real checks.
class SavePlayer : public AvgTestPlayer {
 public:
  // Reads the first two lines. A file not starting with "SAVE" goes to the base reader; a SAVE
  // file gets a 16 x 12 green capture and a fresh info node. For example "SAVE t\ncg 5" gives
  // title "t", page text "text" and CG 5.
  HRESULT ReadSaveHeaderFromFile(const char* path, std::uint8_t* header, ref_ptr<IGBg>& picture,
                                 ref_ptr<IGCDBNode>& info) override {
    std::ifstream in(platform::ToUtf8(path));
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    if (first.rfind("SAVE", 0) != 0) return AvgTestPlayer::ReadSaveHeaderFromFile(path, header, picture, info);
    picture = SolidCells(1, 16, 12, Green);
    info = ref_ptr<IGCDBNode>(new VeskCDBNode());
    if (first == "SAVE") return S_OK;  // a summary without chapter or page
    // The size() > 5 test guards the offset past "SAVE "; a first line of exactly five characters
    // gives an empty title.
    info->GetString("chaptor/title")->Set(first.size() > 5 ? first.c_str() + 5 : "");
    info->GetString("page/text/text")->Set("text");
    // The CG number is set only when the second line starts with "cg "; atoi reads the digits
    // after that prefix.
    if (second.rfind("cg ", 0) == 0) info->GetLong("page/plane/cg/no")->Set(std::atoi(second.c_str() + 3));
    return S_OK;
  }
  // Records the title and rewinds the cursor, so each enumeration walks listed from the start.
  HRESULT SetSaveStreamFilter(const char* title) override {
    filter = title;
    next = 0;
    return S_OK;
  }
  // Returns the next listed entry whose title equals the filter, in listed order, splitting its
  // 64-bit time into low and high 32-bit halves. Returns false once the list is exhausted.
  bool NextSaveStreamFile(SaveStreamFileInfo* out) override {
    while (next < listed.size()) {
      const auto& [path, title, time] = listed[next++];
      if (title != filter) continue;
      // snprintf truncates a path longer than out->path instead of writing past it.
      std::snprintf(out->path, sizeof out->path, "%s", path.c_str());
      out->write_time_low = static_cast<std::uint32_t>(time);
      out->write_time_high = static_cast<std::uint32_t>(time >> 32);
      return true;
    }
    return false;
  }
  HRESULT EndSaveStreamEnum() override { return S_OK; }

  // Path, stream title and file time for each entry; the tie test relies on this order being the
  // enumeration order.
  std::vector<std::tuple<std::string, std::string, std::uint64_t>> listed;
  std::string filter;
  std::size_t next = 0;
};

class SaveSlotTest : public AvgWidgetTest {
 protected:
  void SetUp() override {
    AvgWidgetTest::SetUp();
    saves_ = ref_ptr<SavePlayer>(new SavePlayer());
    ASSERT_EQ(saves_->Initialize(system_.get(), false), S_OK);
    // current_ points at the stub player while the test runs; TearDown points it back at player_
    // before releasing saves_.
    current_ = saves_.get();
    const FontDecoration white = WhiteFace();
    ref_ptr<IGFont> small = GridFont(10, 10, 8, 1);
    // The same 10 x 10 grid font is registered under all four ids, so tests tell title styles
    // apart by font id and position only.
    for (const GUID& id : {SaveLargeFontId, SaveMediumFontId, SaveSmallFontId, SavePreviewTitleFontId})
      maker_->RegisterFont(id, small.get(), &white);
    // Slot frame with four Tone cells, 200 x 60. Its layers give the capture, the two info rows
    // and the number position that a valid slot uses.
    item_ = Picture("pic/parts/save/data.pgx", 4, 200, 60, Tone);
    Layer(item_.get(), "%thumb", 0, BgRect{4, 4, 36, 28});
    Layer(item_.get(), "%info", 0, BgRect{40, 4, 196, 24});
    Layer(item_.get(), "%info", 1, BgRect{40, 30, 196, 56});
    Layer(item_.get(), "%num", 0, BgRect{4, 40, 22, 56});
    // Empty-slot frame, which has only a number layer, at x 100.
    empty_ = Picture("pic/parts/save/data_non.pgx", 4, 200, 60, Tone);
    Layer(empty_.get(), "%num", 0, BgRect{100, 20, 118, 36});
    // Ten digit cells, 9 x 16 each.
    digits_ = Picture("pic/parts/save/dig_s.pgx", 10, 9, 16, Tone);
  }
  void TearDown() override {
    current_ = player_.get();
    saves_.Reset();
    item_.Reset();
    empty_.Reset();
    digits_.Reset();
    AvgWidgetTest::TearDown();
  }
  // Scratch path converted to Shift-JIS, the form in which the records carry paths.
  std::string Path(const std::string& name) { return platform::ToSjis((std::filesystem::path(scratch_.Dir()) / name).string()); }
  // A file written with that modification time (seconds after 1970).
  std::string Write(const std::string& name, const std::string& bytes, std::time_t seconds = 1700000000) {
    const std::string utf8 = (std::filesystem::path(scratch_.Dir()) / name).string();
    std::ofstream(utf8, std::ios::binary) << bytes;
    // Access and modification time are both set to the given seconds, with zero nanoseconds.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, utf8.c_str(), times, 0);
    return platform::ToSjis(utf8);
  }
  // Eight records for consecutive slots. Page(1) gives data001.sav to data008.sav with slots 1 to
  // 8, so data003 sits at index 2 and data006 at index 5; the files need not exist.
  std::vector<AVGSaveDataInfo> Page(int first) {
    std::vector<AVGSaveDataInfo> page(8);
    for (int k = 0; k < 8; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "data%03d.sav", first + k);
      page[k].path = Path(name);
      page[k].slot = first + k;
    }
    return page;
  }
  ref_ptr<SavePlayer> saves_;
  ref_ptr<IGBg> item_, empty_, digits_;
};

TEST_F(SaveSlotTest, PageStartsAtItsNewestFile) {
  const struct {
    std::time_t third, sixth;  // 0: no file
    int initial;
  } table[] = {{1000, 2000, 5}, {3000, 2000, 2}, {0, 0, 0}, {0, 500, 5}};
  for (const auto& row : table) {
    // Files from the previous row are removed first, so a 0 in the table really means no file.
    std::filesystem::remove(std::filesystem::path(scratch_.Dir()) / "data003.sav");
    std::filesystem::remove(std::filesystem::path(scratch_.Dir()) / "data006.sav");
    if (row.third) Write("data003.sav", "SAVE a", row.third);
    if (row.sixth) Write("data006.sav", "SAVE b", row.sixth);
    ref_ptr<AVGSaveDataEnumJob> job = AVGSaveDataEnumJob::CreateFromList(Page(1));
    EXPECT_EQ(job->GetInitialEntry(), row.initial) << row.third << " " << row.sixth;
    EXPECT_EQ(job->GetEntryCount(), 8);
    // A missing file has file time 0; an existing one has its mtime converted, e.g. 1000 s gives
    // k1970 + 1000 * kSecond.
    EXPECT_EQ(job->Entries()[2].FileTime(), row.third ? k1970 + std::uint64_t(row.third) * kSecond : 0);
    EXPECT_EQ(job->Entries()[7].index, 7);
  }
}

TEST_F(SaveSlotTest, NamedListIsNewestFirstAndKeepsTiesInOrder) {
  const std::string a = Write("h1.sav", "SAVE one", 100), b = Write("h2.sav", "SAVE two", 300),
                    c = Write("h3.sav", "SAVE three", 300), d = Write("h4.sav", "SAVE four", 200);
  // The times in listed drive the order. b and c tie at 3 and stay in listed order, and the filter
  // skips d's autosave entry.
  saves_->listed = {{a, "history", 1}, {b, "history", 3}, {c, "history", 3}, {d, "autosave", 2}, {d, "history", 2}};
  ref_ptr<AVGSaveDataEnumJob> job(new AVGSaveDataEnumJob("history"));
  ASSERT_EQ(job->GetEntryCount(), 4);
  const std::string expected[] = {b, c, d, a};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(job->Entries()[k].path, expected[k]);
    // Entries from a named stream carry slot 0.
    EXPECT_EQ(job->Entries()[k].slot, 0);
  }
  EXPECT_EQ(job->GetInitialEntry(), 0);
  EXPECT_EQ(saves_->filter, "history");
}

TEST_F(SaveSlotTest, OneRecordReadEachFrameAndDamagedFilesAreNotSaves) {
  std::vector<AVGSaveDataInfo> records(6);
  records[0].path = Write("good.sav", "SAVE Chapter");
  // 4000 bytes without the SAVE prefix go to the base reader. The short, missing and empty files
  // take other failure paths, and a bare "SAVE" returns a node with no chapter or page, which
  // still counts as invalid.
  records[1].path = Write("foreign.sav", std::string(4000, 'x'));
  records[2].path = Write("short.sav", std::string(20, '\0'));
  records[3].path = Write("nosummary.sav", "SAVE");
  records[4].path = Path("missing.sav");
  records[5].path = Write("empty.sav", "");
  ref_ptr<AVGSaveDataEnumJob> job = AVGSaveDataEnumJob::CreateFromList(records);
  root_->AddChild(job.get(), 10);
  int t = 0;
  // Once attached to the tree, the job reads one record per 16 ms step: after frame k, min(k, 6)
  // records are loaded, so steps 7 and 8 find nothing more to read.
  for (int frame = 1; frame <= 8; ++frame) {
    Step(t += 16);
    EXPECT_EQ(job->GetLoadedCount(), std::min(frame, 6));
  }
  const bool valid[] = {true, false, false, false, false, false};
  for (int k = 0; k < 6; ++k) {
    EXPECT_TRUE(job->Entries()[k].loaded) << k;
    EXPECT_EQ(job->Entries()[k].valid, valid[k]) << k;
    // Invalid entries keep no summary.
    if (!valid[k]) EXPECT_FALSE(job->Entries()[k].summary) << k;
  }
  // Indexes outside 0..5 are refused.
  EXPECT_FALSE(job->LoadEntry(6));
  EXPECT_FALSE(job->LoadEntry(-1));
  job->Detach();
  Step(t + 16);
}

TEST_F(SaveSlotTest, CatalogueThumbnailReplacesTheCapture) {
  // The catalogue picture is 4 x 3 and yellow; the table points cg 5 at it by its path below pic/.
  Picture("pic/thumb/cg5.pgx", 1, 4, 3, Yellow);
  saves_->GetTableDB()->GetString("cg/5/thumbnail")->Set("thumb/cg5.pgx");
  std::vector<AVGSaveDataInfo> records(3);
  records[0].path = Write("cg5.sav", "SAVE t\ncg 5");
  records[1].path = Write("cg6.sav", "SAVE t\ncg 6");  // no catalogue entry
  records[2].path = Write("cg0.sav", "SAVE t\ncg 0");
  ref_ptr<AVGSaveDataEnumJob> job = AVGSaveDataEnumJob::CreateFromList(records);
  // Only cg 5 has a catalogue entry; cg 6 and cg 0 keep the green capture.
  const std::uint32_t colours[] = {Yellow(0), Green(0), Green(0)};
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(job->LoadEntry(k));
    IGBg* thumb = job->Entries()[k].thumbnail.get();
    ASSERT_NE(thumb, nullptr);
    std::int32_t w = 0, h = 0;
    thumb->GetSize(&w, &h);
    // The width stays 16 even for the 4 x 3 catalogue picture; the bottom-right pixel shows which
    // image was used.
    EXPECT_EQ(w, 16);
    EXPECT_EQ(thumb->GetRowTable()[h - 1][w - 1], colours[k]) << k;
  }
}

TEST_F(SaveSlotTest, DatesAreLocalWithTheMonthLeftJustified) {
  const struct {
    SaveDate date;
    const char* text;
  } table[] = {{{1, 2, 3, 4}, "1 月02日03時04分"}, {{12, 31, 23, 59}, "12月31日23時59分"}};
  for (const auto& row : table) EXPECT_EQ(FormatSaveDate(row.date), platform::ToSjis(row.text));

  const char* old = std::getenv("TZ");
  // TZ is saved so it can be restored, including the case where it was unset.
  const std::string saved = old ? old : "";
  // In POSIX notation, "JST-9" means nine hours east of UTC.
  setenv("TZ", "JST-9", 1);
  tzset();
  // 2023-11-14 22:13:20 UTC is 07:13 the next morning nine hours east.
  const SaveDate date = LocalSaveDate(k1970 + 1700000000ull * kSecond);
  // TZ is restored before any expectation runs, so later tests see the original zone.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(date.month, 11);
  EXPECT_EQ(date.day, 15);
  EXPECT_EQ(date.hour, 7);
  EXPECT_EQ(date.minute, 13);
}

TEST_F(SaveSlotTest, TitleStyleFollowsItsLength) {
  const struct {
    int bytes, y;
    GUID font;
  } table[] = {{16, 30, SaveLargeFontId}, {17, 32, SaveMediumFontId}, {22, 32, SaveMediumFontId},
               {23, 36, SaveSmallFontId}};
  ref_ptr<AvgSelectBox> box(new AvgSelectBox(nullptr));
  for (const auto& row : table) {
    AVGSaveDataInfo record;
    // The same file is overwritten for each row; "SAVE " plus n bytes gives a title of exactly n
    // bytes.
    record.path = Write("t.sav", "SAVE " + std::string(row.bytes, 'a'));
    record.slot = 3;
    ref_ptr<AVGSaveDataEnumJob> job = AVGSaveDataEnumJob::CreateFromList({record});
    ASSERT_TRUE(job->LoadEntry(0));
    ref_ptr<AVGSaveDataSprite> slot(new AVGSaveDataSprite(item_.get(), job->Entries()[0], box.get(), box.get()));
    ASSERT_TRUE(slot->IsValid());
    ASSERT_NE(slot->Title(), nullptr);
    EXPECT_EQ(slot->Title()->GetPosition()->y, row.y) << row.bytes;
    // x 40 is the left edge of the %info layer.
    EXPECT_EQ(slot->Title()->GetPosition()->x, 40);
    EXPECT_EQ(slot->Title()->GetCurrentAttrib().fontSet.mainFontId, row.font) << row.bytes;
  }
}

TEST_F(SaveSlotTest, SlotsShowTheirSaveOrTheEmptyFrame) {
  ref_ptr<AvgSelectBox> box(new AvgSelectBox(nullptr));
  std::vector<AVGSaveDataInfo> records(3);
  records[0].path = Write("data001.sav", "SAVE Chapter");
  records[0].slot = 12;
  records[1].path = Write("data002.sav", std::string(700, 'z'));
  records[1].slot = 2;
  records[2].path = Write("h.sav", "SAVE Chapter");  // a history entry
  ref_ptr<AVGSaveDataEnumJob> job = AVGSaveDataEnumJob::CreateFromList(records);
  for (int k = 0; k < 3; ++k) job->LoadEntry(k);
  std::vector<ref_ptr<AVGSaveDataSprite>> slots;
  for (int k = 0; k < 3; ++k) {
    slots.emplace_back(new AVGSaveDataSprite(item_.get(), job->Entries()[k], box.get(), box.get()));
    slots[k]->SetSize(200, 60);
    // Slots are stacked 70 pixels apart, at y 20, 90 and 160.
    slots[k]->SetPosition(20, 20 + 70 * k, 0);
    root_->AddChild(slots[k].get(), 10);
  }
  slots[0]->SetStates("focus|select");
  Step(0);
  Step(16);
  DumpScreen("save_slots");
  // A save: its frame in the "on|focus" cell, thumbnail, date, title and number 12.
  EXPECT_TRUE(slots[0]->IsValid());
  // Pixel returns colour without alpha, hence the masks. Frame point (100, 58) lies below every
  // layer, and (40, 36) falls inside the %thumb rectangle at local (20, 16).
  EXPECT_EQ(Pixel(20 + 100, 20 + 58), Tone(3) & 0xFFFFFFu);
  EXPECT_EQ(Pixel(20 + 20, 20 + 16), Green(0) & 0xFFFFFFu);
  ASSERT_NE(slots[0]->Date(), nullptr);
  ASSERT_NE(slots[0]->Number(), nullptr);
  EXPECT_EQ(slots[0]->Number()->GetValue(), 12);
  // x 4 is the %num layer of data.pgx; the damaged slot's x of 100 comes from data_non.pgx
  // instead.
  EXPECT_EQ(slots[0]->Number()->GetPosition()->x, 4);
  // A damaged file: the empty frame with its number on the empty frame's place, nothing else.
  EXPECT_FALSE(slots[1]->IsValid());
  EXPECT_EQ(slots[1]->Thumbnail(), nullptr);
  EXPECT_EQ(slots[1]->Date(), nullptr);
  EXPECT_EQ(slots[1]->Number()->GetPosition()->x, 100);
  // The unfocused damaged slot shows cell 0 of the empty frame.
  EXPECT_EQ(Pixel(20 + 100, 90 + 58), Tone(0) & 0xFFFFFFu);
  // A history entry has no number.
  EXPECT_TRUE(slots[2]->IsValid());
  EXPECT_EQ(slots[2]->Number(), nullptr);
  for (auto& slot : slots) slot->Detach();
  Step(32);
}

TEST_F(SaveSlotTest, PreviewShowsOneSaveOrNothing) {
  ref_ptr<IGBg> layout = Picture("pic/parts/save/save.pgx", 1, 800, 600, Tone);
  Layer(layout.get(), "%info", 0, BgRect{400, 100, 780, 500});
  Layer(layout.get(), "%info_num", 0, BgRect{410, 110, 450, 140});
  Layer(layout.get(), "%info_thumb", 0, BgRect{410, 150, 570, 270});
  Layer(layout.get(), "%info_title", 0, BgRect{410, 280, 770, 310});
  Layer(layout.get(), "%info_text", 0, BgRect{410, 320, 770, 480});
  Picture("pic/parts/save/info_frm.pgx", 1, 380, 400, Tone);
  Picture("pic/parts/save/dig_l.pgx", 10, 15, 24, Tone);
  // The preview is built from the layout's %info layers; info_frm and dig_l are looked up by name.
  ref_ptr<SaveDataPreview> preview(new SaveDataPreview(layout.get()));
  root_->AddChild(preview.get(), 10);
  ref_ptr<IGCDBNode> summary(new VeskCDBNode());
  summary->GetString("chaptor/title")->Set("title");
  summary->GetString("page/text/text")->Set("page");
  ref_ptr<IGBg> thumb = SolidCells(1, 16, 12, Green);
  const struct {
    int slot;
    bool number;
  } table[] = {{7, true}, {0, false}};
  for (const auto& row : table) {
    preview->Show(summary.get(), row.slot, thumb.get());
    Step(0);
    EXPECT_EQ(preview->Frame()->GetParent(), preview.get());
    EXPECT_TRUE(preview->Frame()->IsVisible());
    EXPECT_EQ(preview->Number()->IsVisible(), row.number);
    EXPECT_EQ(preview->Number()->GetValue(), row.slot);
    // x 410 is the left edge of the %info_thumb layer.
    EXPECT_EQ(preview->Thumbnail()->GetPosition()->x, 410);
  }
  // A null summary takes the frame and the text out of the tree.
  preview->Show(nullptr, 0, nullptr);
  Step(16);
  EXPECT_FALSE(preview->Frame()->HasParent());
  EXPECT_FALSE(preview->Text()->HasParent());
  preview->Detach();
  Step(32);
}

}  // namespace

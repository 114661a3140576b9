/*
 * Builds the save/load screen's view of save files. AVGSaveDataEnumJob collects one
 * AVGSaveDataInfo per file, stamps each with its file-system write time and a table index, and
 * then fills in one record's header, thumbnail and summary per Update call. This reading pauses
 * while a scene fade runs. AVGSaveDataSprite turns a loaded record into a list slot with its
 * thumbnail, date, chapter title and slot number, or into a "no data" slot. SaveDataPreview shows
 * one summary at a larger size and attaches its parts only while a summary is shown.
 */
#include "adv/game/save_slot.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "adv/widgets/scenario_player.h"
#include "adv/widgets/text_window.h"
#include "core/class_ids.h"
#include "core/display.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/text/startup_fonts.h"
#include "scenario/db_read.h"

namespace {

// Capacity reserved for both the gathered records and the table, so filling up to this many
// entries does not reallocate.
constexpr std::size_t kNamedListRoom = 10000;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;
// Together with kTicksPerSecond this converts between Unix seconds and the 100 ns ticks since 1601
// that the records store.
constexpr std::uint64_t kEpochDifference = 11644473600ull;  // seconds from 1601 to 1970
constexpr PatternCells kSlotCells{0, 1, 2, 3, -1, -1};

bool SceneFadeRunning() {
  IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(SID_Display);
  IGSceneFader* fader = display ? display->GetSceneFader() : nullptr;
  return fader && fader->IsRunning();
}

// Every save this game writes carries the chapter and the page; a summary without either is a
// damaged or foreign file.
bool SummaryPresent(IGCDBNode* summary) {
  // A summary passes when it has either node; a null summary or one with neither fails.
  return summary && (summary->FindNode("chaptor") || summary->FindNode("page"));
}

void SetStyle(VeskTextSprite* text, const GUID& font, const GUID& ruby, std::int32_t margin) {
  VeskTextFontSet fonts;
  fonts.Set(font, ruby, 0, 10);
  text->SetFontSet(fonts);
  text->SetMargin(margin, margin, margin, margin);
}

// Two right-aligned digits spaced pitch pixels apart, drawn from the given digit sheet; the sprite
// is always created, so callers use it without a null check.
ref_ptr<NumberSprite> MakeNumber(const char* sheet, std::int32_t pitch) {
  ref_ptr<NumberSprite> number(new NumberSprite(new DigitSpriteFactory, sheet, 0, 0));
  number->SetAlignMode(NumberSprite::ALIGN_RIGHT);
  number->SetDigitSpacing(pitch, 0);
  number->SetDigitCount(2);
  return number;
}

}  // namespace

bool LookUpFileTime(const std::string& path, std::uint32_t* low, std::uint32_t* high) {
  struct stat st {};
  std::uint64_t ticks = 0;
  // Only an existing regular file counts; an empty path, a failed stat or a directory leaves ticks
  // at 0.
  const bool found = !path.empty() && ::stat(platform::ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // Example: tv_sec 1 and tv_nsec 500 give (1 + 11644473600) * 10000000 + 5 ticks, split into its
  // low and high 32 bits.
  if (found)
    ticks = (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + kEpochDifference) * kTicksPerSecond +
            static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
  *low = static_cast<std::uint32_t>(ticks);
  *high = static_cast<std::uint32_t>(ticks >> 32);
  return found;
}

// Ticks are cut to whole seconds. A time before 1970, including the 0 stored for a missing file,
// is clamped to the Unix epoch in local time.
SaveDate LocalSaveDate(std::uint64_t fileTime) {
  const std::uint64_t seconds = fileTime / kTicksPerSecond;
  const std::time_t t =
      seconds >= kEpochDifference ? static_cast<std::time_t>(seconds - kEpochDifference) : std::time_t{0};
  std::tm local{};
  localtime_r(&t, &local);
  return SaveDate{local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

std::string FormatSaveDate(const SaveDate& date) {
  // Bound once and reused by every call; the month is left-justified in two columns and the other
  // fields are zero-padded.
  static const std::string& format = platform::SjisText("%-02d月%02d日%02d時%02d分");
  char text[64];
  // snprintf truncates rather than overruns if the formatted text exceeds 64 bytes.
  std::snprintf(text, sizeof text, format.c_str(), date.month, date.day, date.hour, date.minute);
  return text;
}

void SortNewestFirst(std::vector<AVGSaveDataInfo>& records) {
  // Compares the combined 64-bit times, so the high word dominates; equal times keep their input
  // order.
  std::stable_sort(records.begin(), records.end(),
                   [](const AVGSaveDataInfo& a, const AVGSaveDataInfo& b) { return a.FileTime() > b.FileTime(); });
}

AVGSaveDataEnumJob::AVGSaveDataEnumJob(const char* name) {
  std::vector<AVGSaveDataInfo> records;
  records.reserve(kNamedListRoom);
  entries_.reserve(kNamedListRoom);
  // Without a scenario player the list is empty, giving a count of 0 and an initial entry of 0.
  if (IGScPlayer* player = GetScenarioPlayer()) {
    player->SetSaveStreamFilter(name);
    SaveStreamFileInfo file;
    while (player->NextSaveStreamFile(&file)) {
      AVGSaveDataInfo record;
      record.path = file.path;
      record.timeLow = file.write_time_low;
      record.timeHigh = file.write_time_high;
      records.push_back(record);
    }
    // Ends the enumeration that SetSaveStreamFilter started, after the last file.
    player->EndSaveStreamEnum();
  }
  // Sorts by the times the stream enumeration reported, before FillFromList replaces them with the
  // stat times.
  SortNewestFirst(records);
  FillFromList(records);
}

ref_ptr<AVGSaveDataEnumJob> AVGSaveDataEnumJob::CreateFromList(const std::vector<AVGSaveDataInfo>& records) {
  ref_ptr<AVGSaveDataEnumJob> job(new AVGSaveDataEnumJob());
  job->FillFromList(records);
  return job;
}

// Appends to entries_, so indices continue from any earlier entries.
void AVGSaveDataEnumJob::FillFromList(const std::vector<AVGSaveDataInfo>& records) {
  for (const AVGSaveDataInfo& record : records) {
    entries_.push_back(record);
    AVGSaveDataInfo& copy = entries_.back();
    // The incoming time is overwritten by the file's own time, or by 0 when the file is gone.
    LookUpFileTime(copy.path, &copy.timeLow, &copy.timeHigh);
    // index records the entry's own position in entries_, so it survives the sorted copy below.
    copy.index = static_cast<std::int32_t>(entries_.size() - 1);
  }
  std::vector<AVGSaveDataInfo> sorted = entries_;
  SortNewestFirst(sorted);
  // initial_ is the table position of the newest entry by the fresh times; on a tie the earlier
  // entry wins because the sort is stable.
  initial_ = sorted.empty() ? 0 : sorted.front().index;
  count_ = static_cast<std::int32_t>(entries_.size());
  loaded_ = 0;
}

// Returns true even when the file fails to read, so the loading cursor moves past broken entries;
// the record is then marked loaded but not valid.
bool AVGSaveDataEnumJob::LoadEntry(std::int32_t index) {
  if (index < 0 || index >= count_) return false;
  AVGSaveDataInfo& record = entries_[static_cast<std::size_t>(index)];
  // Clears any earlier result first, so a repeated load never keeps a stale summary, thumbnail or
  // valid flag.
  record.loaded = true;
  record.valid = false;
  record.summary = ref_ptr<IGCDBNode>();
  record.thumbnail = ref_ptr<IGBg>();
  IGScPlayer* player = GetScenarioPlayer();
  std::uint8_t header[kSaveHeaderSize];
  if (!player || FAILED(player->ReadSaveHeaderFromFile(record.path.c_str(), header, record.thumbnail, record.summary)))
    return true;
  // A header that reads but lacks both summary nodes is treated like a failed read, and its
  // summary is dropped.
  if (!SummaryPresent(record.summary.get())) {
    record.summary = ref_ptr<IGCDBNode>();
    return true;
  }
  // A positive CG number replaces the stored thumbnail. Example: cg 12 looks up "/cg/12/thumbnail"
  // in the table database and blits "pic/<name>" over the thumbnail, clipped to the thumbnail's
  // own size.
  const std::int32_t cg = ReadDbLong(record.summary.get(), "page/plane/cg/no");
  if (cg > 0 && record.thumbnail) {
    const std::string key = "/cg/" + std::to_string(cg) + "/thumbnail";
    IGCDBDataString* name = FindCdbString(player->GetTableDB(), key.c_str());
    ref_ptr<IGBg> picture = name ? LoadBg(("pic/" + std::string(name->Get())).c_str(), kLoadFlags) : ref_ptr<IGBg>();
    if (picture) {
      BgSize size{0, 0};
      record.thumbnail->GetSize(&size.width, &size.height);
      record.thumbnail->Blt(picture.get(), 0, 0, 255, nullptr, &size, nullptr, 0);
    }
  }
  record.valid = true;
  return true;
}

// Loads at most one entry per call. Once loaded_ reaches count_, LoadEntry returns false and
// loaded_ stops growing.
void AVGSaveDataEnumJob::Update() {
  if (SceneFadeRunning()) return;
  if (LoadEntry(loaded_)) ++loaded_;
}

AVGSaveDataSprite::AVGSaveDataSprite(IGBg* picture, const AVGSaveDataInfo& record, AvgSelectBox* select,
                                     AvgSelectBox* confirm)
    : AvgListParts(select, confirm), valid_(record.valid) {
  std::uint32_t low = 0, high = 0;
  // The file is checked again here, so a save deleted since loading shows as empty.
  if (!LookUpFileTime(record.path, &low, &high)) valid_ = false;
  // Slot 0, used by the unnumbered lists, gets no number sprite, and PlaceNumber then does
  // nothing.
  if (record.slot != 0) {
    number_ = MakeNumber("pic/parts/save/dig_s.pgx", 9);
    number_->SetValue(record.slot, false);
    AddChild(number_.get(), 5);
  }
  if (valid_ && picture) {
    pattern_ = ref_ptr<VeskSpritePatternEx>(new VeskSpritePatternEx(picture, 0, kSlotCells, true));
    AddChild(pattern_.get(), 0);

    const BgRect thumb = LayerRectOrEmpty(picture, "%thumb", 0);
    // The blank image is sized to the layout's "%thumb" rectangle, and the saved thumbnail is
    // blitted into it clipped to that size.
    const BgSize size{thumb.right - thumb.left, thumb.bottom - thumb.top};
    ref_ptr<IGBg> blank = CreateBlankBg(size.width, size.height, true, false);
    if (blank && blank->GetPixels()) {
      if (ref_ptr<IGBg> shot = record.thumbnail) blank->Blt(shot.get(), 0, 0, 255, nullptr, &size, nullptr, 0);
      thumbnail_ = CreateSpriteBg();
      if (thumbnail_) {
        thumbnail_->SetImage(blank.get());
        thumbnail_->SetPosition(thumb.left, thumb.top, 0);
        AddChild(thumbnail_.get(), 5);
      }
    }

    // The date is taken from the fresh file time, not from the record's stored time.
    const std::string dateText = FormatSaveDate(LocalSaveDate(std::uint64_t(high) << 32 | low));
    const BgRect dateRect = LayerRectOrEmpty(picture, "%info", 0);
    CreateTextSprite(date_);
    if (date_) {
      date_->SetPosition(dateRect.left, dateRect.top, 0);
      date_->SetSize(dateRect.right - dateRect.left, dateRect.bottom - dateRect.top);
      SetStyle(date_.get(), SaveLargeFontId, FONTID_System10, 0);
      date_->StoreDefaultAttrib();
      AddChild(date_.get(), 5);
      date_->AddMarkupTextF("%s", dateText.c_str());
    }

    const BgRect titleRect = LayerRectOrEmpty(picture, "%info", 1);
    ref_ptr<IGCDBNode> summary = record.summary;
    const std::string title = ReadDbString(summary.get(), "chaptor/title");
    CreateTextSprite(title_);
    if (title_) {
      title_->SetSize(titleRect.right - titleRect.left, titleRect.bottom - titleRect.top);
      // Picks the font by byte length of the Shift-JIS title and lowers smaller fonts within the
      // rectangle. Example: a 20-byte title takes the medium font, drawn 2 pixels lower.
      const GUID& font = title.size() <= 16 ? SaveLargeFontId : title.size() <= 22 ? SaveMediumFontId : SaveSmallFontId;
      const std::int32_t drop = title.size() <= 16 ? 0 : title.size() <= 22 ? 2 : 6;
      title_->SetPosition(titleRect.left, titleRect.top + drop, 0);
      SetStyle(title_.get(), font, FONTID_System10, 0);
      AddChild(title_.get(), 5);
      title_->AddMarkupTextF("%s", title.c_str());
    }
    PlaceNumber(picture);
  } else {
    valid_ = false;
    // Invalid records, and valid ones without a picture, use the shared "no data" image; the
    // number is then placed by that image's layout.
    ref_ptr<IGBg> empty = LoadBg("pic/parts/save/data_non.pgx", kLoadFlags);
    if (empty) {
      pattern_ = ref_ptr<VeskSpritePatternEx>(new VeskSpritePatternEx(empty.get(), 0, kSlotCells, true));
      AddChild(pattern_.get(), 0);
    }
    PlaceNumber(empty.get());
  }
}

void AVGSaveDataSprite::PlaceNumber(IGBg* picture) {
  if (!number_) return;
  // Uses the picture's "%num" rectangle, which is empty when the picture is null or has no such
  // layer.
  const BgRect r = LayerRectOrEmpty(picture, "%num", 0);
  number_->SetSize(r.right - r.left, r.bottom - r.top);
  number_->SetPositionF(static_cast<float>(r.left), static_cast<float>(r.top), 0);
}

void AVGSaveDataSprite::Update() {
  // Hides the base picture sprite, so only the pattern shows the slot's look.
  if (VeskSpriteBg* base = PictureSprite()) base->SetVisible(false);
  const bool focus = HasState("focus"), confirm = HasState("confirm"), select = HasState("select");
  const char* look = nullptr;
  AvgSelectBox* box = nullptr;
  // While disabled, the pattern keeps its last look, but the select or confirm box can still frame
  // the slot.
  if (!HasState("disable")) {
    if (confirm) {
      // Confirm takes precedence over select; both use the "on" look and differ only in the
      // framing box.
      look = focus ? "on|focus" : "on";
      box = ConfirmBox();
    } else if (select) {
      look = focus ? "on|focus" : "on";
      box = SelectBox();
    } else {
      look = focus ? "off|focus" : "off";
    }
    if (VeskSpriteBox* dim = DimBox()) dim->SetVisible(false);
  } else {
    box = confirm ? ConfirmBox() : select ? SelectBox() : nullptr;
  }
  if (look && pattern_) pattern_->SetStates(look);
  if (box)
    FrameWith(box);
  else
    HideHighlight();
  PlaceHighlight();
}

// Every part is positioned from a named rectangle of the layout, which is empty when the layer is
// missing.
SaveDataPreview::SaveDataPreview(IGBg* layout) {
  const BgRect info = LayerRectOrEmpty(layout, "%info", 0);
  frame_ = CreateSpriteBg();
  if (frame_) {
    frame_->SetImage(LoadBg("pic/parts/save/info_frm.pgx", kLoadFlags).get());
    frame_->SetPosition(info.left, info.top, 0);
  }
  const BgRect num = LayerRectOrEmpty(layout, "%info_num", 0);
  number_ = MakeNumber("pic/parts/save/dig_l.pgx", 15);
  number_->SetSize(num.right - num.left, num.bottom - num.top);
  number_->SetPositionF(static_cast<float>(num.left), static_cast<float>(num.top), 0);

  const BgRect thumb = LayerRectOrEmpty(layout, "%info_thumb", 0);
  thumbnail_ = CreateSpriteBg();
  if (thumbnail_) thumbnail_->SetPosition(thumb.left, thumb.top, 0);

  const BgRect title = LayerRectOrEmpty(layout, "%info_title", 0);
  CreateTextSprite(title_);
  if (title_) {
    title_->SetPosition(title.left, title.top, 0);
    title_->SetSize(title.right - title.left, title.bottom - title.top);
    VeskTextFontSet fonts;
    fonts.Set(SavePreviewTitleFontId, SaveSmallFontId, 0, 8);
    title_->SetFontSet(fonts);
    title_->SetMargin(4, 4, 4, 4);
    title_->StoreDefaultAttrib();
  }
  const BgRect text = LayerRectOrEmpty(layout, "%info_text", 0);
  CreateTextSprite(text_);
  if (text_) {
    text_->SetPosition(text.left, text.top, 0);
    text_->SetSize(text.right - text.left, text.bottom - text.top);
    text_->SetClipRect(&text);
    VeskTextFontSet fonts;
    fonts.Set(SaveSmallFontId, SaveSmallFontId, 0, 8);
    text_->SetFontSet(fonts);
    text_->SetLayoutParam(9);
    text_->SetMargin(4, 4, 4, 4);
    text_->StoreDefaultAttrib();
  }
}

void SaveDataPreview::Show(IGCDBNode* summary, std::int32_t slot, IGBg* thumbnail) {
  VeskSprite* parts[] = {frame_.get(), number_.get(), thumbnail_.get(), title_.get(), text_.get()};
  // A null summary hides and detaches every part and releases the held summary.
  if (!summary) {
    for (VeskSprite* part : parts) {
      if (!part) continue;
      part->SetVisible(false);
      if (part->HasParent()) part->Detach();
    }
    summary_ = ref_ptr<IGCDBNode>();
    return;
  }
  // The held reference keeps the summary node alive while it is shown.
  summary_ = ref_ptr<IGCDBNode>(summary);
  if (frame_) frame_->SetVisible(true);
  number_->SetVisible(slot != 0);
  number_->SetValue(slot, false);
  if (thumbnail_) {
    thumbnail_->SetVisible(true);
    thumbnail_->SetImage(thumbnail);
  }
  if (title_) {
    title_->SetVisible(true);
    title_->ClearText();
    title_->AddMarkupTextF("%s", ReadDbString(summary, "chaptor/title").c_str());
  }
  if (text_) {
    text_->SetVisible(true);
    text_->ClearText();
    // The page text goes through hero-name substitution, while the title is added as plain markup.
    SubstituteHeroName(text_.get(), ReadDbString(summary, "page/text/text").c_str(), GetScenarioPlayer());
  }
  // Parts are attached only when not already parented, so repeated Show calls do not add
  // duplicates.
  for (VeskSprite* part : parts)
    if (part && !part->HasParent()) AddChild(part, 0);
}

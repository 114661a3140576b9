// What the save/load screen knows of save files: one record a file, the table of one list (a
// page of numbered slots, or the player's "history" or "autosave" saves) read one record a frame
// outside scene fades, the slot item that shows a save in the list and the large preview of the
// save under the cursor.
//
// A save's summary node holds "chaptor" (the local "/system/chaptor" at saving) and "page" (the
// page at saving). A file whose header, thumbnail or summary does not read, or whose summary is
// empty, is shown as a slot without a save: damaged and foreign files never pass for saves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "adv/widgets/list_box.h"
#include "adv/widgets/number_sprite.h"
#include "core/job.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_pattern.h"
#include "presentation/text/text_sprite.h"
#include "raster/bg.h"
#include "storage/cdb_node.h"

// Font ids of the save screen's texts, registered at start-up.
inline constexpr GUID SaveLargeFontId = MakeGuid("{173F26B6-2BF6-4195-9D5E-D89C117980FD}");
inline constexpr GUID SaveMediumFontId = MakeGuid("{0B5884BF-B128-4B04-8AB8-91617CD89765}");
inline constexpr GUID SaveSmallFontId = MakeGuid("{0F13DAE2-1493-46AA-B4D7-F914AA398073}");
inline constexpr GUID SavePreviewTitleFontId = MakeGuid("{275272D3-4F5E-48F9-B6B5-E7C6E1114A60}");

struct AVGSaveDataInfo {
  bool loaded = false;
  ref_ptr<IGCDBNode> summary;
  ref_ptr<IGBg> thumbnail;
  std::string path;  // Shift-JIS, for the file system and the stream manager alike
  std::uint32_t timeLow = 0, timeHigh = 0;  // last write, UTC, 100 ns since 1601; 0 without a file
  std::int32_t index = 0;
  std::int32_t slot = 0;  // 1 to 40, or 0 in the "history" and "autosave" lists
  bool valid = false;
  bool reload = false;

  std::uint64_t FileTime() const { return std::uint64_t(timeHigh) << 32 | timeLow; }
};

// The last-write time of the file (UTC, 100 ns since 1601); false without the file.
bool LookUpFileTime(const std::string& path, std::uint32_t* low, std::uint32_t* high);

struct SaveDate {
  std::int32_t month, day, hour, minute;
};
// A file time in the local time zone.
SaveDate LocalSaveDate(std::uint64_t fileTime);
// "1 月02日03時04分": the month left-justified in two columns. Shift-JIS.
std::string FormatSaveDate(const SaveDate& date);

// Stable: records of one time keep their order.
void SortNewestFirst(std::vector<AVGSaveDataInfo>& records);

class AVGSaveDataEnumJob : public VeskJob {
 public:
  // The player's saves titled name, newest first.
  explicit AVGSaveDataEnumJob(const char* name);
  // A ready list of records, in its order.
  static ref_ptr<AVGSaveDataEnumJob> CreateFromList(const std::vector<AVGSaveDataInfo>& records);

  // False only for an index outside the table.
  bool LoadEntry(std::int32_t index);
  void Update() override;

  std::vector<AVGSaveDataInfo>& Entries() { return entries_; }
  std::int32_t GetInitialEntry() const { return initial_; }
  std::int32_t GetEntryCount() const { return count_; }
  std::int32_t GetLoadedCount() const { return loaded_; }

 private:
  AVGSaveDataEnumJob() = default;
  void FillFromList(const std::vector<AVGSaveDataInfo>& records);

  std::vector<AVGSaveDataInfo> entries_;
  std::int32_t initial_ = 0;
  std::int32_t count_ = 0;
  std::int32_t loaded_ = 0;
};

class AVGSaveDataSprite : public AvgListParts {
 public:
  AVGSaveDataSprite(IGBg* picture, const AVGSaveDataInfo& record, AvgSelectBox* select, AvgSelectBox* confirm);
  void Update() override;

  VeskSpritePatternEx* Pattern() { return pattern_.get(); }
  VeskSpriteBg* Thumbnail() { return thumbnail_.get(); }
  VeskTextSprite* Date() { return date_.get(); }
  VeskTextSprite* Title() { return title_.get(); }
  NumberSprite* Number() { return number_.get(); }
  bool IsValid() const { return valid_; }

 private:
  void PlaceNumber(IGBg* picture);

  ref_ptr<VeskSpritePatternEx> pattern_;
  ref_ptr<VeskSpriteBg> thumbnail_;
  ref_ptr<VeskTextSprite> date_;
  ref_ptr<VeskTextSprite> title_;
  ref_ptr<NumberSprite> number_;
  bool valid_ = false;
};

class SaveDataPreview : public VeskSprite {
 public:
  // The parts are made but not attached.
  explicit SaveDataPreview(IGBg* layout);
  // Null hides everything; slot 0 shows no number.
  void Show(IGCDBNode* summary, std::int32_t slot, IGBg* thumbnail);

  VeskSpriteBg* Frame() { return frame_.get(); }
  NumberSprite* Number() { return number_.get(); }
  VeskSpriteBg* Thumbnail() { return thumbnail_.get(); }
  VeskTextSprite* Text() { return text_.get(); }
  VeskTextSprite* Title() { return title_.get(); }

 private:
  ref_ptr<VeskSpriteBg> frame_;
  ref_ptr<NumberSprite> number_;
  ref_ptr<VeskSpriteBg> thumbnail_;
  ref_ptr<VeskTextSprite> text_;
  ref_ptr<VeskTextSprite> title_;
  ref_ptr<IGCDBNode> summary_;
};

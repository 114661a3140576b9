// The backlog screen: the pages read so far, newest at the bottom, each a block of text (the
// speaker's name on a line of its own, then the page text). One entry is selected at a time; the
// list scrolls smoothly to put it in the middle of the text area under a selection bar, and its
// voice can be replayed by a button or, once the scroll has settled, automatically.
//
// The backlog node holds "info/max" (row slots), "info/num" (entries present) and
// "history/%d" (0 the newest) with "text/name", "text/text", "text/voice" and
// "page_setting/voice_setting/volume". Only min(num, max) entries are ever read, so a node that
// claims more entries than slots cannot overrun the rows.
//
// Pictures come from "pic/parts/history/": the base with its layers "%text", "%up", "%down",
// "%exit", "%play", "%pick_up" and "%pick_down", the buttons, the slider thumb and the
// selection bar. The owner runs frames until IsClosed and then detaches the job.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_parts.h"
#include "presentation/text/text_sprite.h"
#include "presentation/widget/button.h"
#include "presentation/widget/slider.h"
#include "stage/sc_voice_mng.h"
#include "storage/cdb_node.h"

struct IGScPlayer;

// One row slot of the list. Rows stack upward from 0 in list coordinates: row 0 ends at 0 and
// every older row lies above the one before it.
struct HistoryRow {
  std::int32_t index = -1;  // the entry, -1 until loaded
  std::int32_t top = 0;
  std::int32_t height = 0;
  // Only while the row is near the visible area.
  ref_ptr<VeskTextSprite> textSprite;
  std::string name, text, voice;
  std::int32_t volume = 0;
  bool loaded = false;
};

// The selection bar: the "history_select" frame picture stretched to whatever size the bar is
// given, rebuilt only when the size changes.
class HistorySelectSpriteParts : public VeskSpriteParts {
 public:
  HistorySelectSpriteParts();
  void Update() override;
  VeskSpriteBg* Picture() { return picture_.get(); }

 private:
  std::int32_t lastWidth_ = 0;
  std::int32_t lastHeight_ = 0;
  ref_ptr<VeskSpriteBg> picture_;
};

class HisotryTextJob : public VeskJob {
 public:
  // Scroll clock tags.
  static constexpr int kScrolling = 0;
  static constexpr int kSettled = 1;
  static constexpr std::int32_t kScrollMs = 400;

  // The player is not held: it outlives the screen. The node is.
  HisotryTextJob(IGScPlayer* player, IGCDBNode* history);
  ~HisotryTextJob() override;

  // A row's text sprite, not yet in the tree: as wide as the text area, as high as its text.
  virtual ref_ptr<VeskTextSprite> CreateRowText(const HistoryRow& row);

  void OnEnterRoot() override;
  void Update() override;
  // The voice stops with the screen.
  void OnLeaveRoot() override;

  // What the backlog mode polls.
  bool IsClosed() const { return closed_; }
  // How long the selection has been still: 0 while a scroll runs.
  std::int32_t GetSettleTime() { return settleClock_.GetTime(); }
  std::int32_t GetSelected() const { return selected_; }

  const std::vector<HistoryRow>& Rows() const { return rows_; }
  std::int32_t GetLoadedCount() const { return loaded_; }
  std::int32_t GetRowHeight() const { return rowHeight_; }
  std::int32_t GetScrollPosition() const { return scrollPos_; }
  const BgRect& GetTextArea() const { return textArea_; }
  VeskBasicButton* SelectButton() { return selectButton_.get(); }
  VeskBasicButton* UpButton() { return upButton_.get(); }
  VeskBasicButton* DownButton() { return downButton_.get(); }
  VeskBasicButton* ExitButton() { return exitButton_.get(); }
  VeskBasicButton* PlayButton() { return playButton_.get(); }
  VeskBasicSlider* Slider() { return slider_.get(); }
  HistorySelectSpriteParts* SelectBar() { return selectBar_.get(); }

 private:
  // The rows the node can fill: min("info/num", capacity), never negative.
  std::int32_t EntryCount() const;
  void LoadEntries();
  // Text sprites for the rows near the scroll range, none for the others.
  void LayoutRows();
  void PlaceRows();
  void PlayVoice(const HistoryRow& row);
  void ReadInput();

  ref_ptr<VeskSpriteBg> base_;
  ref_ptr<VeskBasicSlider> slider_;
  ref_ptr<HistorySelectSpriteParts> selectBar_;
  ref_ptr<VeskBasicButton> selectButton_, upButton_, downButton_, exitButton_, playButton_;
  ref_ptr<IGCDBNode> history_;
  std::vector<HistoryRow> rows_;
  std::int32_t rowHeight_ = 0;
  bool closed_ = false;
  BgRect textArea_{0, 0, 0, 0};
  std::int32_t selected_ = 0;
  std::int32_t lastSelected_ = -1;
  VeskTimeCounter scrollClock_;
  VeskTimeCounter settleClock_;
  std::int32_t scrollFrom_ = 0, scrollTarget_ = 0, scrollPos_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t loaded_ = 0;
  VeskScVoiceMng voices_;
  IGScPlayer* player_;
};

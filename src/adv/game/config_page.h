// The pages of the settings screen: a grid of rows, each a caption and a list or slider bound to
// a key of the global database. A page reports each frame which setting changed and applies what
// must show at once (the text window's look, the volume samples); a reset writes the defaults of
// its own rows. BuildConfigPage fills a page from the game's table of settings.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adv/game/config_widgets.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "stage/sc_voice_mng.h"

class AvgConfigPage : public VeskSprite {
 public:
  struct Entry {
    ref_ptr<AvgCfgParts> item;
    std::int32_t column, row;
  };
  // Where the page builder puts items; set before any item is added.
  struct Columns {
    std::int32_t caption = 0, list = 0, slider = 0;
    std::int32_t captionWidth = 0, captionHeight = 0;
    std::int32_t listWidth = 0, listHeight = 0;
    std::int32_t buttonX = 0, buttonY = 0;
  };

  // The changed alias of the first item that has one; popupOpen tells whether a list is active.
  virtual std::string Apply(bool* popupOpen);
  // Left-aligned in the item's column, centred in its row.
  virtual void LayoutItems();
  virtual void ResetToDefaults();

  void SetLayout(std::int32_t columns, std::int32_t rows, std::int32_t cellWidth, std::int32_t cellHeight);
  void SetColumns(const Columns& columns) { columns_ = columns; }
  void NextRow() { ++row_; }
  std::int32_t CurrentRow() const { return row_; }

  void AddCaption(const char* text);
  // The new item's index in the item list.
  std::int32_t AddList(const char* key, const char* alias);
  std::int32_t AddScrollList(const char* key, std::int32_t rows, const char* alias);
  void AddSlider(const char* key, const char* alias, std::int32_t min, std::int32_t max, std::int32_t step,
                 std::int32_t defaultValue);
  void AddSliderWithButton(const char* key, const char* alias, std::int32_t min, std::int32_t max, std::int32_t step,
                           IGBg* buttonSheet, std::int32_t buttonPattern, std::int32_t defaultValue);
  // Nothing for an index outside the items or an item that is no list.
  void AddChoiceToItem(std::int32_t index, const char* caption, const char* value, bool isDefault);

  std::vector<Entry>& Items() { return items_; }

 private:
  std::int32_t Attach(AvgCfgParts* item, std::int32_t column, std::int32_t order);
  void SetupSlider(AvgCfgSlider* slider, const char* key, const char* alias, std::int32_t min, std::int32_t max,
                   std::int32_t step, std::int32_t defaultValue);

  std::int32_t layout_[4] = {0, 0, 1, 1};
  std::int32_t row_ = 0;
  Columns columns_;
  std::vector<Entry> items_;
};

ref_ptr<AvgConfigPage> CreateConfigPage();

// The screen page re-applies the text window when the font, the text size or the window's
// density changed, and after its reset.
class AvgConfigPage_Screen : public AvgConfigPage {
 public:
  std::string Apply(bool* popupOpen) override;
  void ResetToDefaults() override;
};

// A speaker whose voices get their own volume slider.
struct FeaturedSpeaker {
  std::string name;   // as the scenario's name column writes it (Shift-JIS)
  std::string alias;  // short romanised name
  std::string voice;  // sample file under the voice folder
};

// The volume page plays the samples of the sound-effect and voice test buttons.
class AvgConfigPage_Volume : public AvgConfigPage {
 public:
  AvgConfigPage_Volume();
  ~AvgConfigPage_Volume() override;
  std::string Apply(bool* popupOpen) override;

  VeskScVoiceMng* Voices() { return voices_.get(); }

 private:
  ref_ptr<VeskScVoiceMng> voices_;
};

// The game's featured speakers, each with a slider on the volume page: every character who
// speaks. The voice button's sample alternates between the first two.
constexpr int kFeaturedSpeakers = 4;
const FeaturedSpeaker& GetFeaturedSpeaker(int index);

// A page of the table ("screen", "input", "volume"), filled; null for another name. tabPattern
// gets the pattern of its tab button.
ref_ptr<AvgConfigPage> BuildConfigPage(const std::string& name, std::int32_t* tabPattern);

// Re-applies the running game's text settings; nothing on the title (no director).
void ReapplyTextWindow();

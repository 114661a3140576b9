// The rows of the settings screen: a right-aligned caption, a choice list that opens a popup menu,
// and a slider (with or without a test button). Lists and sliders work on the global state
// database directly and every frame: a choice or a slider step is written the moment it is made,
// and a value written elsewhere (a reset, a restored snapshot) shows in the next frame. Each
// reports by its alias the frame in which it changed, so that the page can apply effects at once.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "adv/widgets/common_menu.h"
#include "adv/widgets/common_menu2.h"
#include "core/guid.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_pattern.h"
#include "presentation/widget/button.h"
#include "presentation/widget/slider.h"
#include "raster/bg.h"

// Font pair of captions, list values and list popups.
extern const GUID kConfigFont;
extern const GUID kConfigRubyFont;

// The look that shows a text on a button picture, one rendered text per state: 0 off, 1 off with
// focus, 2 disabled, 3 on, 4 on with focus, 5 disabled and on.
class AvgTextButtonParts : public VeskSpritePatternEx {
 public:
  struct TextButtonEntry {
    GUID font;
    GUID rubyFont;
    ref_ptr<IGBg> picture;
    std::int32_t x = 0, y = 0;
  };

  // Cells 0 to 5 of the sheet's pattern; state 0 starts with the engine's 16-point font.
  AvgTextButtonParts(IGBg* sheet, std::int32_t pattern, bool cellRectMode);
  // Creates the state's entry, or gives it new fonts and offsets (its picture stays). 0.
  virtual HRESULT SetEntry(std::int32_t state, std::int32_t x, std::int32_t y, const GUID& font, const GUID& ruby);
  // Renders the text for every entry; states 1 to 3 without an entry share entry 0, states 4 and
  // 5 entry 3. 0.
  virtual HRESULT BuildCell(const char* text);
  void Update() override;

  std::int32_t CurrentState() const { return state_; }
  std::map<std::int32_t, TextButtonEntry>& Entries() { return entries_; }
  VeskSpriteBg* TextSprite() { return text_.get(); }

 private:
  ref_ptr<VeskSpriteBg> text_;
  std::map<std::int32_t, TextButtonEntry> entries_;
  std::int32_t state_ = 0;
};

// The settings screen's backdrop: draws nothing of its own; the screen fades it.
class AvgCfgBgImg : public VeskSprite {
 private:
  ref_ptr<VeskSpriteBg> pictures_[2];
  std::string name_;
};

// A caption row, and the base of lists and sliders.
class AvgCfgParts : public VeskSprite {
 public:
  // The caption, rendered with a 10-pixel margin, right-aligned and vertically centred in the
  // item's size (set before). 0.
  virtual HRESULT Setup(const char* caption, const GUID& font, const GUID& ruby);
  // The alias in the frame the item changed, else empty.
  virtual std::string GetChangedName() { return {}; }
  // A popup is opening, open or has just closed.
  virtual bool IsActive() { return false; }
  virtual void ResetToDefault() {}
  virtual void RestoreBoundValue() {}

  VeskSpriteBg* CaptionSprite() { return caption_.get(); }

 private:
  ref_ptr<VeskSpriteBg> caption_;
};

// A choice list whose value is a string of the global database.
class AvgCfgList : public AvgCfgParts {
 public:
  struct Choice {
    std::string caption, value;
  };
  enum State : std::int32_t { CLOSED = 0, OPENING = 1, OPEN = 2, JUST_CLOSED = 3 };

  explicit AvgCfgList(const char* alias);
  ~AvgCfgList() override;
  // A new, empty popup in the popup reference.
  virtual void CreatePopup();
  // The key (empty: unbound) and its value as it stands now.
  void Bind(const char* key);
  // With the flag the choice becomes the default; of several the last wins.
  void AddChoice(const char* caption, const char* value, bool isDefault);
  // The alias in the frame the popup closed, chosen or not.
  std::string GetChangedName() override;
  bool IsActive() override { return state_ != CLOSED; }
  void ResetToDefault() override;
  void RestoreBoundValue() override;
  void Update() override;

  AvgCommonMenu* Popup() { return popup_.get(); }
  VeskBasicButton* Button() { return button_.get(); }
  AvgTextButtonParts* ValueLook() { return look_.get(); }
  std::int32_t GetState() const { return state_; }
  std::int32_t MatchedIndex() const { return matched_; }
  const std::vector<Choice>& Choices() const { return choices_; }

 protected:
  const std::string& Alias() const { return alias_; }

  ref_ptr<AvgCommonMenu> popup_;

 private:
  void Open();
  void TakeResult();
  void Raise(std::int32_t by);

  std::int32_t default_ = 0;
  ref_ptr<AvgTextButtonParts> look_;
  ref_ptr<VeskBasicButton> button_;
  std::vector<Choice> choices_;
  std::int32_t state_ = CLOSED;
  std::int32_t matched_ = -1;
  std::int32_t shown_ = -1;
  std::string key_;
  std::string bound_;
  std::string alias_;
};

// The list whose popup scrolls, showing the given number of rows.
class AvgCfgList2 : public AvgCfgList {
 public:
  AvgCfgList2(std::int32_t rows, const char* alias);
  void CreatePopup() override;
  std::string GetChangedName() override;

 private:
  std::int32_t rows_;
  std::string alias_;
};

// A slider whose value is an integer of the global database; the bar shows up to the thumb.
class AvgCfgSlider : public AvgCfgParts {
 public:
  AvgCfgSlider();
  ~AvgCfgSlider() override;
  void Bind(const char* key);
  void SetDefaultValue(std::int32_t value) { default_ = value; }
  void SetAlias(const char* alias) { alias_ = alias ? alias : ""; }
  // The alias when an adjustment ended in this frame.
  std::string GetChangedName() override;
  void ResetToDefault() override;
  void RestoreBoundValue() override;
  void Update() override;

  VeskBasicSlider* Slider() { return slider_.get(); }
  VeskSpriteBg* Bar() { return bar_.get(); }
  std::int32_t CurrentValue() const { return current_; }

 private:
  std::int32_t default_ = 0;
  ref_ptr<VeskSpriteBg> bar_;
  ref_ptr<VeskBasicSlider> slider_;
  BgRect normal_{0, 0, 0, 0};
  BgRect active_{0, 0, 0, 0};
  std::string key_;
  std::int32_t bound_ = 0;
  std::string alias_;
  std::int32_t current_ = 0;
  std::int32_t thumbWidth_ = 0;
};

// A slider with a test button; it reports its alias when the button is clicked.
class AvgCfgSlider2 : public AvgCfgSlider {
 public:
  AvgCfgSlider2(VeskBasicButton* testButton, const char* alias);
  ~AvgCfgSlider2() override;
  void SetTestButton(std::int32_t x, std::int32_t y);
  std::string GetChangedName() override;

  VeskBasicButton* TestButton() { return button_.get(); }

 private:
  ref_ptr<VeskBasicButton> button_;
  std::int32_t x_ = 0, y_ = 0;
  std::string alias_;
};

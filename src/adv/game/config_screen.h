// The settings screen.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "adv/game/config_page.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/button.h"

// Runs the settings screen on the named page (empty: "screen"), with its own backdrop when
// backdrop is true, until it closes. Always 0.
int RunConfigScreen(const std::string& page, bool backdrop);

// The screen around the pages: the window picture with the tabs and the default, OK and cancel
// buttons. A visit is bracketed by the player's snapshot of the settings: OK keeps what the
// widgets wrote and saves the global data; cancel, Escape or the right button put the snapshot
// back.
class AvgConfig {
 public:
  struct PageEntry {
    ref_ptr<VeskUIButton> tab;
    ref_ptr<AvgConfigPage> page;
  };

  AvgConfig();
  virtual ~AvgConfig();

  // Column count, row count, cell width, cell height; copied into every page.
  void SetLayout(std::int32_t columns, std::int32_t rows, std::int32_t cellWidth, std::int32_t cellHeight);
  // The smallest free key.
  std::int32_t AddPage(AvgConfigPage* page, VeskUIButton* tab);
  void PlaceButtons(std::int32_t pageWidth, std::int32_t pageHeight);
  // Blocks until the screen is left; nothing when the key has no page.
  void RunPage(std::int32_t startKey);

  VeskSpriteBg* Background() { return background_.get(); }
  VeskBasicButton* DefaultButton() { return default_.get(); }
  VeskBasicButton* OkButton() { return ok_.get(); }
  VeskBasicButton* CancelButton() { return cancel_.get(); }
  const std::map<std::int32_t, PageEntry>& Pages() const { return pages_; }

 private:
  std::map<std::int32_t, PageEntry> pages_;
  std::int32_t layout_[4] = {0, 0, 1, 1};
  ref_ptr<VeskSpriteBg> background_;
  ref_ptr<VeskBasicButton> default_;
  ref_ptr<VeskBasicButton> ok_;
  ref_ptr<VeskBasicButton> cancel_;
};

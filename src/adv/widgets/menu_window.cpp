/*
 * Builds and runs the choice window. Build turns the page's "menu_info/order" ids into push
 * buttons, one per shown choice, and wraps each around a SornMenuParts plate whose picture cell
 * follows the button's state. UpdateEffect runs every frame: during "open" and "close" it lays the
 * plates out through Place with an eased alpha. With no effect running, it records a pressed
 * plate's id and retries the pending default focus. decided_ and focusPending_ are the state that
 * Build, OnEnterRoot, TakeDefaultFocus and UpdateEffect share.
 */
#include "adv/widgets/menu_window.h"

#include <algorithm>
#include <string>

#include "adv/widgets/scenario_player.h"
#include "adv/widgets/text_fonts.h"
#include "adv/widgets/text_window.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/picture_builder.h"
#include "presentation/text/startup_fonts.h"
#include "sound/se_mng.h"

namespace {

void PlaySystemSound(std::int32_t sound) {
  if (sound == -1) return;
  if (IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(SID_SeMng)) se->Play(sound, 0, nullptr);
}

}  // namespace

void AvgBasicButtonBase::OnFocus() { PlaySystemSound(focusSound_); }

void AvgBasicButtonBase::OnConfirm() { PlaySystemSound(confirmSound_); }

// The number sprite shows pattern index + 1, so plate 0 shows number 1; it exists only when the
// plate picture loads and has a "%num" layer.
SornMenuParts::SornMenuParts(std::int32_t index, const char* caption, std::int32_t minWidth) : index_(index) {
  plate_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  ref_ptr<IGBg> picture = LoadBg("pic/parts/frame/win_menu_base.pgx", kLoadFlags);
  VeskBgInfo info(picture.get());
  BgRect num{0, 0, 0, 0};
  if (picture && SUCCEEDED(info.GetLayerRect("%num", 0, &num))) {
    ref_ptr<IGBg> numbers = LoadBg("pic/parts/frame/win_menu_no.pgx", kLoadFlags);
    if (numbers) {
      number_ = ref_ptr<VeskSpritePatternEx>(
          new VeskSpritePatternEx(numbers.get(), index + 1, PatternCells{0, 1, 2, 3, 4, 4}, true));
      number_->SetPosition(num.left, num.top, 0);
    }
  }
  // Without a "%text" layer the caption area is empty, so areaWidth below is 0 and each cell is
  // stretched by the whole caption width.
  if (FAILED(info.GetLayerRect("%text", 0, &captionArea_))) captionArea_ = BgRect{0, 0, 0, 0};

  CreateTextSprite(caption_);
  VeskTextFontSet fonts;
  fonts.Set(ChoiceFontId, FONTID_System10, 0, 10);
  caption_->SetFontSet(fonts);
  caption_->SetMargin(0, 0, 0, 0);
  caption_->SetAutoSize(true, false);
  caption_->StoreDefaultAttrib();
  const std::int32_t areaWidth = captionArea_.right - captionArea_.left;
  // Layout later sets the width from the text; the max below keeps it at least minWidth.
  caption_->SetSize(minWidth, captionArea_.bottom - captionArea_.top);
  caption_->SetPosition(captionArea_.left, captionArea_.top, 0);
  caption_->AddMarkupText(caption ? caption : "");

  if (picture) {
    std::int32_t height = 0, ignored = 0;
    picture->GetSize(&ignored, &height);
    const std::int32_t cells = info.GetCellCount();
    for (std::int32_t i = 0; i < cells; ++i) {
      caption_->Layout();
      const std::int32_t w = std::max(minWidth, caption_->GetSizePtr()->width);
      BgRect cell{0, 0, 0, 0};
      info.GetCellRect(i, &cell);
      // Each cell keeps its borders outside the caption area and stretches its middle to fit the
      // caption: a cell 440 wide, a caption area 400 wide and a caption laid out at 500 give 500 +
      // 440 - 400 = 540.
      images_.push_back(CreateZoomBg(picture.get(), &cell, w + (cell.right - cell.left) - areaWidth, height));
    }
  }
  ShowPlate(0);
  const BgSize size = *plate_->GetSizePtr();
  SetSizeFromPoint(&size);
  AddChild(plate_.get(), 0);
  if (number_) AddChild(number_.get(), 0);
  AddChild(caption_.get(), 0);
}

void SornMenuParts::ShowPlate(std::size_t i) {
  if (i < images_.size() && images_[i]) plate_->SetImage(images_[i].get());
}

void SornMenuParts::Update() {
  // Disabled outranks every other state and keeps cell 4 whatever the focus.
  if (HasState("disable")) {
    ShowPlate(4);
    return;
  }
  caption_->SetAlpha(255);
  const bool focus = HasState("focus");
  // With neither "on" nor "off" set, the plate keeps its last cell.
  if (HasState("on")) ShowPlate(focus ? 2 : 0);
  else if (HasState("off")) ShowPlate(focus ? 3 : 1);
}

AVG_MenuWindow::AVG_MenuWindow(IGScDirector* director) : director_(director) {}

std::int32_t AVG_MenuWindow::Build(IGCDBNode* page) {
  // Old buttons leave the tree before the list is cleared, so a rebuilt menu shows no stale
  // plates.
  for (Item& item : items_) item.button->Detach();
  items_.clear();
  HoldPage(page);
  IGCDBData* order = page ? page->FindData("menu_info/order") : nullptr;
  IGCDBDataLongArray* ids = order && order->GetType() == CDB_TYPE_LONG_ARRAY ? static_cast<IGCDBDataLongArray*>(order) : nullptr;
  // A null page, a missing or non-long-array order, or an empty order leaves no items, and the
  // window then never decides.
  if (!ids || ids->GetCount() == 0) {
    decided_ = 0;
    return 0;
  }
  std::int32_t plates = 0;
  for (std::int32_t k = 0; k < ids->GetCount(); ++k) {
    const std::int32_t id = ids->Get(k);
    IGCDBNode* choice = page->GetNode(("menu_item/" + std::to_string(id)).c_str());
    const std::string caption = choice->GetString("text")->Get();
    const bool isDefault = choice->GetLong("default")->Get() != 0;
    const std::int32_t show = choice->GetLong("show")->Get();
    // Hidden choices are skipped before plates++, so the shown plates number 1, 2, 3 without gaps.
    if (show == 0) continue;
    ref_ptr<SornMenuParts> plate(new SornMenuParts(plates++, caption.c_str(), kPlateWidth));
    Item item;
    item.isDefault = isDefault ? 1 : 0;
    item.id = id;
    item.button = ref_ptr<AvgBasicButton<0, 1>>(new AvgBasicButton<0, 1>(plate.get(), VESK_BUTTON_PUSH, false));
    item.button->SetVisible(false);
    VeskKeyNavigation nearest;
    nearest.left = nearest.right = nearest.up = nearest.down = kNavSearch;
    item.button->SetKeyNavigation(&nearest);
    // Show 2 keeps the plate but disables its button, so it is drawn in cell 4 and cannot be
    // picked.
    if (show == 2) item.button->SetEnabled(false);
    AddChild(item.button.get(), 0);
    items_.push_back(item);
  }
  decided_ = 0;
  return 0;
}

void AVG_MenuWindow::OnEnterRoot() {
  VeskScMenuWindow::OnEnterRoot();
  // Marks the request so that UpdateEffect retries it on each idle frame until a plate takes the
  // focus.
  focusPending_ = true;
  TakeDefaultFocus();
}

// The root gives the focus only to a visible, unlocked plate in the tree, which the default one
// becomes in the first frame after the fade-in; until then the request is kept.
void AVG_MenuWindow::TakeDefaultFocus() {
  if (!focusPending_) return;
  for (Item& item : items_) {
    // Only the first default item is tried, and the loop returns after it whether or not the focus
    // was taken; a menu without a default clears the request.
    if (!item.isDefault) continue;
    item.button->TakeFocus();
    if (item.button->HasFocus()) focusPending_ = false;
    return;
  }
  focusPending_ = false;
}

void AVG_MenuWindow::Place(std::uint8_t alpha, bool visible) {
  const auto n = static_cast<std::int32_t>(items_.size());
  for (std::int32_t k = 0; k < n; ++k) {
    VeskBasicButton* button = items_[k].button.get();
    button->SetVisible(visible);
    // Centred on x 400 and stacked 60 apart around y 240: with n 3 and 440-wide plates, k 0, 1, 2
    // land at (180, 150), (180, 210) and (180, 270).
    button->SetPosition(400 - button->GetSizePtr()->width / 2, 240 + 60 * k - 60 * n / 2, 0);
    button->SetAlpha(alpha);
  }
}

void AVG_MenuWindow::UpdateEffect(std::int32_t t) {
  const std::string effect = GetEffectName();
  if (effect == "open") {
    if (t <= kOpenMs - 1) {
      // p runs from -1 to 0, so alpha eases from 0 to 255: t 250 gives p -0.5 and 255 * 0.75 =
      // 191.
      const double p = (t - kOpenMs) / double(kOpenMs);
      Place(static_cast<std::uint8_t>(255 * (1 - p * p)), true);
    } else {
      Place(255, true);
      ResetEffect();
    }
  } else if (effect == "close") {
    if (t <= kCloseMs - 1) {
      // p runs from 1 to 0 and alpha falls with its square: t 750 gives p 0.5 and 255 * 0.25 = 63;
      // only the final step hides the plates.
      const double p = (kCloseMs - t) / double(kCloseMs);
      Place(static_cast<std::uint8_t>(255 * p * p), true);
    } else {
      Place(0, false);
      ResetEffect();
    }
  } else if (!effect.empty()) {
    ResetEffect();
  } else {
    for (Item& item : items_) {
      // The first button found on, in list order, decides, and its id goes to the page's
      // "result/id".
      if (!item.button->IsOn()) continue;
      decided_ = 1;
      if (IGCDBNode* page = GetPage()) page->GetLong("result/id")->Set(item.id);
      break;
    }
    TakeDefaultFocus();
  }

  IGScPlayer* player = GetScenarioPlayer();
  // Runs after every branch, so the plates are already unlocked on the frame an effect ends; a
  // request being processed in the scenario player locks them in the same way.
  const bool locked = IsEffectRunning() || (player && player->IsProcessingRequest());
  for (Item& item : items_) item.button->SetSelected(locked);
}

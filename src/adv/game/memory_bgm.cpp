// The music room: one toggle button per row of the music table, the playing track's button on.
#include <string>

#include "adv/game/memory_screen.h"
#include "adv/widgets/scenario_player.h"
#include "adv/widgets/system_fonts.h"
#include "adv/widgets/text_window.h"
#include "core/class_ids.h"
#include "core/dev_trace.h"
#include "core/instance_mng.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/sprite_pattern.h"
#include "scenario/db_read.h"
#include "sound/music_mng.h"

namespace {

// Sheet of the toggle's look. Each button takes its row by its index, with cells 0 to 3.
constexpr const char* kButtonSheet = "pic/parts/memory/thumb_bgm.pgx";
// Table rows 1 to 99 are tried; missing ones are skipped.
constexpr std::int32_t kLastRow = 99;

}  // namespace

// Fills track from the table row "music/<n>/" and returns true. It returns false, leaving track as
// it was, when there is no player, no table database or no such row.
bool LoadBgmTrackTable(BgmTrack& track, std::int32_t n) {
  IGScPlayer* player = GetScenarioPlayer();
  IGCDBNode* tables = player ? player->GetTableDB() : nullptr;
  IGCDBNode* row = tables ? tables->FindNode(("music/" + std::to_string(n) + "/").c_str()) : nullptr;
  if (!row) return false;
  track.info = ReadDbString(row, "info");
  track.fileName = ReadDbString(row, "filename");
  track.loop = ReadDbLong(row, "loop");
  track.volume = ReadDbLong(row, "volume");
  track.startPos = ReadDbLong(row, "start_pos");
  track.title = ReadDbString(row, "title");
  track.number = n;
  return true;
}

MemoryBgmButton::MemoryBgmButton(std::int32_t index, const char* title) : VeskBasicButton(nullptr, VESK_BUTTON_TOGGLE, false) {
  ref_ptr<IGBg> sheet = LoadBg(kButtonSheet, kLoadFlags);
  // No sheet leaves the button without parts but still builds the caption.
  if (sheet) SetParts(ref_ptr<VeskSpritePatternEx>(new VeskSpritePatternEx(sheet.get(), index, PatternCells{0, 1, 2, 3, -1, -1}, true)).get());
  const BgRect t = LayerRectOrEmpty(sheet.get(), "%text");

  ref_ptr<VeskTextSprite> text;
  CreateTextSprite(text);
  ref_ptr<IGBg> rendered;
  if (text) {
    VeskTextFontSet fonts;
    fonts.Set(SysFont16, SysFont10, 20, 10);
    text->SetFontSet(fonts);
    text->SetAutoSize(true, true);
    text->SetMargin(1, 1, 1, 1);
    text->AddMarkupText(title ? title : "");
    if (FAILED(text->RenderToBg(reinterpret_cast<IGBg**>(rendered.MakeOutSlot())))) rendered.Reset();
  }
  caption_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  if (rendered) caption_->SetImage(rendered.get());
  // One pixel up and left of the "%text" layer, which offsets the text sprite's one-pixel margin.
  caption_->SetPosition(t.left - 1, t.top - 1, 0);
  AddChild(caption_.get(), 10);

  std::int32_t captionHeight = 0;
  if (rendered) {
    std::int32_t w = 0;
    rendered->GetSize(&w, &captionHeight);
  }
  // Width from the "%text" layer, height from the rendered caption. The height is 0 when rendering
  // fails or there is no text sprite.
  SetSize(t.right - t.left, captionHeight);
  const VeskKeyNavigation nearest{kNavSearch, kNavSearch, kNavSearch, kNavSearch, 0};
  SetKeyNavigation(&nearest);

  // The second picture lies above the caption (order 20 over 10) and shows only while the button
  // has focus.
  overlay_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  if (ref_ptr<IGBg> hover = LoadBg("pic/parts/memory/thumb_bgm2.pgx", kLoadFlags)) overlay_->SetImage(hover.get());
  overlay_->SetVisible(false);
  AddChild(overlay_.get(), 20);
}

MemoryBgmButton::~MemoryBgmButton() {
  overlay_.Reset();
  caption_.Reset();
}

void MemoryBgmButton::UpdateLook() {
  overlay_->SetVisible(HasFocus());
  VeskBasicButton::UpdateLook();
}

SornMemoryBgmWin::~SornMemoryBgmWin() {
  tracks_.clear();
  buttons_.clear();
}

// The second argument is ignored. Rows found are packed, so button i plays tracks[i] whatever its
// row number. The track whose file is the gallery music becomes current; if several match, the
// last one wins.
void BuildBgmWindow(SornMemoryBgmWin* window, std::int32_t) {
  std::vector<BgmTrack>& tracks = window->Tracks();
  for (std::int32_t n = 1; n <= kLastRow; ++n) {
    BgmTrack track;
    if (!LoadBgmTrackTable(track, n)) continue;
    if (track.fileName == kGalleryMusic) window->SetCurrent(static_cast<std::int32_t>(tracks.size()));
    tracks.push_back(track);
  }
  const std::int32_t count = static_cast<std::int32_t>(tracks.size());
  ref_ptr<IGBg> layout = LoadBg("pic/parts/memory/memory.pgx", kLoadFlags);
  const BgRect a = LayerRectOrEmpty(layout.get(), "%bgm");
  auto& buttons = window->Buttons();
  for (std::int32_t i = 0; i < count; ++i) {
    ref_ptr<MemoryBgmButton> button(new MemoryBgmButton(i, tracks[static_cast<std::size_t>(i)].title.c_str()));
    buttons.push_back(button);
    window->AddChild(button.get(), 0);
    const std::int32_t h = button->GetSizePtr()->height;
    // One track has no gap to share out: it sits at the top of the area.
    const std::int32_t gap = count > 1 ? (a.bottom - count * h - a.top) / (count - 1) : 0;
    button->SetPosition(a.left, a.top + i * (gap + h), 0);
  }
  // A button is switched on only when a track matched the gallery music.
  if (window->Current() >= 0) buttons[static_cast<std::size_t>(window->Current())]->SetOn(true);
}

void PlayGalleryMusic(SornMemoryBgmWin* window, std::int32_t index) {
  const BgmTrack& track = window->Tracks().at(static_cast<std::size_t>(index));
  // A non-zero loop value is passed as 1. The track starts at its start_pos.
  if (IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(SID_MusicMng))
    music->PlayFile(("music/" + track.fileName).c_str(), track.loop != 0 ? 1 : 0, 0, 0,
                    static_cast<std::uint32_t>(track.startPos));
}

void SornMemoryBgmWin::UpdateEffect(std::int32_t ms) {
  VeskScWindow::UpdateEffect(ms);
  const std::int32_t count = static_cast<std::int32_t>(buttons_.size());
  for (std::int32_t i = 0; i < count; ++i) {
    // A button switched on other than the current one becomes current. The old one is switched off
    // and the new track starts; if several are switched on in one frame, each plays in turn and
    // the last one stays.
    if (!buttons_[static_cast<std::size_t>(i)]->IsOn() || i == current_) continue;
    DevTrace("BGM START (%d:%s)", i, tracks_[static_cast<std::size_t>(i)].title.c_str());
    if (current_ >= 0) buttons_[static_cast<std::size_t>(current_)]->SetOn(false);
    PlayGalleryMusic(this, i);
    current_ = i;
  }
  // Forces exactly the current button on, so switching the playing track's own button off is
  // undone; with no current track, all stay off.
  for (std::int32_t i = 0; i < count; ++i) buttons_[static_cast<std::size_t>(i)]->SetOn(i == current_);
}

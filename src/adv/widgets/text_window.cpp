/*
 * Builds the text window from the layer rectangles of a layout picture: a content sprite holding
 * the frame picture, the text sprite with its wait cursor, and the name plate carrying the name
 * sprite. Text and speaker names are fed through the scenario text feeder, and the speaker's key
 * picks one row of the style-indexed font ids. The player is looked up at each use, so database
 * reads answer 0 or empty until it exists. UpdateEffect settles the text effect and follows
 * viewpoint, cursor and toolbar state; ApplyConfig rereads the screen settings and, when colour,
 * font or size changed, shows the last page again at once.
 */
#include "adv/widgets/text_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "adv/widgets/scenario_player.h"
#include "adv/widgets/text_fonts.h"
#include "platform/sjis.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/text/startup_fonts.h"
#include "scenario/scenario_markup.h"

namespace {

constexpr const char* kLayoutPicture = "pic/parts/frame/textframe.pgx";
constexpr const char* kFramePicture = "pic/parts/frame/textwin.pgx";
constexpr const char* kNamePlatePicture = "pic/parts/frame/namewin.pgx";
// The frame cell used while the local database's heroine view flag is 1, in place of the cells 0
// to 2 picked by the window setting.
constexpr std::int32_t kHeroineCell = 3;

// The demo game's six speakers, in the order of their styles 1 to 6, and its group of male
// names that share one style.
const char* SpeakerName(int i) {
  // Any index outside 0 to 4 gives the sixth name; SpeakerStyleOf asks only for 0 to 5.
  switch (i) {
    case 0: return SJ("真白");
    case 1: return SJ("小夜");
    case 2: return SJ("灯");
    case 3: return SJ("紬");
    case 4: return SJ("詩織");
    default: return SJ("千景");
  }
}
// One string of names separated by an ideographic comma; SpeakerStyleOf looks for a key anywhere
// in it.
const char* MaleNameGroup() { return SJ("朔、航平、透、陽一"); }

// Rectangle 0 of the layer, or an empty rectangle at (0, 0).
BgRect Anchor(VeskBgInfo& info, const char* layer) {
  BgRect r{0, 0, 0, 0};
  // Reset on failure, so a missing layer gives zero position and size.
  if (FAILED(info.GetLayerRect(layer, 0, &r))) r = BgRect{0, 0, 0, 0};
  return r;
}

IGCDBDataLong* FindCdbLong(IGCDBNode* node, const char* path) {
  // Null for a null node, a missing path or an item of another type.
  IGCDBData* item = node ? node->FindData(path) : nullptr;
  return item && item->GetType() == CDB_TYPE_LONG ? static_cast<IGCDBDataLong*>(item) : nullptr;
}
std::int32_t ReadLong(IGCDBNode* node, const char* path) {
  IGCDBDataLong* item = FindCdbLong(node, path);
  // A missing node or item, or one that is not a long, reads as 0.
  return item ? item->Get() : 0;
}

// Both this and LocalDB answer null while no player is bound.
IGCDBNode* GlobalDB() {
  IGScPlayer* player = GetScenarioPlayer();
  return player ? player->GetGlobalDB() : nullptr;
}
IGCDBNode* LocalDB() {
  IGScPlayer* player = GetScenarioPlayer();
  return player ? player->GetLocalDB() : nullptr;
}
// A setting of the global database, created empty when missing; "" without a player.
std::string Setting(const char* path) {
  IGCDBNode* global = GlobalDB();
  if (!global) return std::string();
  IGCDBDataString* item = global->GetString(path);
  return item ? std::string(item->Get()) : std::string();
}

// Sets one main and one ruby font id; the gap goes in as the last argument, 10 for the name at
// construction and 6 everywhere else.
VeskTextFontSet Fonts(const GUID& main, const GUID& ruby, std::int32_t gap) {
  VeskTextFontSet fonts;
  fonts.Set(main, ruby, 0, gap);
  return fonts;
}

// Where the scenario's text feeder puts its pieces.
class SpriteTarget : public IGScTextTarget {
 public:
  // Holds the sprite without owning it; each piece the feeder produces is appended with its ruby,
  // and the call always reports 0.
  explicit SpriteTarget(VeskTextSprite* sprite) : sprite_(sprite) {}
  HRESULT AddText(const char* text, const char* ruby, std::int32_t) override {
    sprite_->AddText(text, ruby);
    return 0;
  }

 private:
  VeskTextSprite* sprite_;
};

}  // namespace

void CreateTextSprite(ref_ptr<VeskTextSprite>& out) { out = ref_ptr<VeskTextSprite>(new VeskTextSprite); }

IGCDBDataString* FindCdbString(IGCDBNode* node, const char* path) {
  IGCDBData* item = node ? node->FindData(path) : nullptr;
  return item && item->GetType() == CDB_TYPE_STRING ? static_cast<IGCDBDataString*>(item) : nullptr;
}

// The target lives on the stack for this call only, and every piece AddScenarioText produces goes
// to the sprite through it.
HRESULT SubstituteHeroName(VeskTextSprite* sprite, const char* text, IGScPlayer* player) {
  SpriteTarget target(sprite);
  return AddScenarioText(&target, text, player);
}

AVG_TextWindow::AVG_TextWindow(IGScDirector* director) : director_(director) {
  content_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  AddChild(content_.get(), 0);

  // The layout picture is read only for its layer rectangles: name text, name plate, text area and
  // frame position.
  ref_ptr<IGBg> layout = LoadBg(kLayoutPicture, kLoadFlags);
  VeskBgInfo info(layout.get());
  const BgRect nameRect = Anchor(info, "%name");
  const BgRect nameWinPos = Anchor(info, "%namewin_pos");
  const BgRect textRect = Anchor(info, "%text");
  const BgRect frameAt = Anchor(info, "%textwin_pos");

  CreateTextSprite(name_);
  name_->SetFontSet(Fonts(NameFontIds[0], FONTID_System10, 10));
  name_->SetMargin(0, 0, 0, 0);
  // Sized from the %name rectangle; a missing layer leaves it 0 by 0.
  name_->SetSize(nameRect.right - nameRect.left, nameRect.bottom - nameRect.top);

  CreateNameWindow(nameWindow_);
  nameWindow_->SetFrame(LoadBg(kNamePlatePicture, kLoadFlags).get(), 0);
  nameWindow_->SetVisible(false);

  CreateTextSprite(text_);
  text_->SetFontSet(Fonts(TextFontIds[0], RubyFontIds[0], 6));
  text_->SetMargin(0, 10, 0, 0);
  text_->SetSize(textRect.right - textRect.left, textRect.bottom - textRect.top);
  text_->SetJustify(0);

  frame_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  frame_->SetImage(LoadBg(kFramePicture, kLoadFlags).get());
  frame_->SetCell(0);
  frame_->SetVisible(false);

  // Drawing order inside content_: frame 0, name plate 2, text 5.
  content_->AddChild(frame_.get(), 0);
  content_->AddChild(text_.get(), 5);
  content_->AddChild(nameWindow_.get(), 2);
  // The name keeps its layout place relative to the plate: a %name at (40, 300) with the plate at
  // (30, 290) goes in at (10, 10).
  nameWindow_->AttachTextSprite(name_.get(), nameRect.left - nameWinPos.left, nameRect.top - nameWinPos.top);

  // Text and name get different character intervals, 50 and 0; ApplyConfig later zeroes the text's
  // interval for a moment and restores it.
  text_->SetCharInterval(50);
  text_->SetCharEffector(nullptr, 250);
  name_->SetCharInterval(0);
  text_->StoreDefaultAttrib();
  name_->StoreDefaultAttrib();

  frameType_ = 0;
  // The cursor must exist before SetWaitMark(0) hides it, and ApplyAlpha needs the frame and plate
  // made above.
  waitCursor_ = ref_ptr<AvgWaitCursor>(new AvgWaitCursor);
  text_->AddChild(waitCursor_.get(), 100);
  SetWaitMark(0);
  ApplyAlpha();

  SetPosition(0, 0, 0);
  // Text, frame and plate take their layout places in content_'s coordinates, which UpdateEffect
  // may shift up for the toolbar.
  text_->SetPosition(textRect.left, textRect.top, 0);
  frame_->SetPosition(frameAt.left, frameAt.top, 0);
  nameWindow_->SetPosition(nameWinPos.left, nameWinPos.top, 0);

  // A snapshot of the settings that ApplyConfig compares against to decide whether to show the
  // page again.
  mono_ = Setting("/config/screen/textcolor") == "mono";
  fontName_ = Setting("config/screen/textfont");
  sizeAdjustment_ = Setting("config/screen/textsize_adj");
  windowKind_.clear();
  heroineFrame_ = 0;
}

AVG_TextWindow::~AVG_TextWindow() = default;

IGCDBNode* AVG_TextWindow::ViewpointNode() {
  // Cached once found; while there is no player or system database, the lookup is tried again at
  // each call.
  if (!viewpoint_) {
    IGScPlayer* player = GetScenarioPlayer();
    IGCDBNode* system = player ? player->GetSystemDB() : nullptr;
    if (system) viewpoint_ = ref_ptr<IGCDBNode>(system->GetNode("avg/viewpoint"));
  }
  return viewpoint_.get();
}

std::int32_t AVG_TextWindow::SpeakerStyleOf(const char* key) {
  // A null or empty key means narration.
  if (!key || !*key) return AVG_STYLE_NARRATION;
  const std::string k(key);
  // Any full-width at sign in the key marks a voice shared by several speakers, and this is
  // checked before the names.
  const std::string at = SJ("＠");
  // Searched character by character, so that no trail byte starts a match.
  for (std::size_t i = 0; i < k.size(); i += platform::IsSjisLead(static_cast<unsigned char>(k[i])) ? 2 : 1)
    if (k.compare(i, at.size(), at) == 0) return AVG_STYLE_SHARED_VOICE;
  // An exact match with one of the six names gives a style from SPEAKER1 to SPEAKER1 + 5.
  for (int i = 0; i < 6; ++i)
    if (k == SpeakerName(i)) return AVG_STYLE_SPEAKER1 + i;
  const std::string group = MaleNameGroup();
  // A key found in the group string at a character start, so any one of its names, gives the
  // shared male style.
  for (std::size_t i = 0; i < group.size(); i += platform::IsSjisLead(static_cast<unsigned char>(group[i])) ? 2 : 1)
    if (group.compare(i, k.size(), k) == 0) return AVG_STYLE_MALE_GROUP;
  // Any other named speaker.
  return AVG_STYLE_OTHER;
}

void AVG_TextWindow::ApplySpeakerStyle(std::int32_t style) {
  // Out-of-range styles fall back to narration, so the 14-entry tables are never read past their
  // end.
  if (style < 0 || style >= kSpeakerStyleCount) style = AVG_STYLE_NARRATION;
  text_->SetFontSet(Fonts(TextFontIds[style], RubyFontIds[style], 6));
  // The name takes the style's ruby font and gap 6, replacing the System10 and 10 it got at
  // construction.
  name_->SetFontSet(Fonts(NameFontIds[style], RubyFontIds[style], 6));
}

void AVG_TextWindow::SelectSpeakerStyle(const char* key) { ApplySpeakerStyle(SpeakerStyleOf(key)); }

void AVG_TextWindow::SetSpeaker(const char* name, const char* key) {
  const std::string nameText = name ? name : "";
  const std::string keyText = key ? key : "";
  // With a null viewpoint node, frame type and person both read 0.
  IGCDBNode* viewpoint = ViewpointNode();
  const std::int32_t frameType = ReadLong(viewpoint, "frametype");
  const std::int32_t person = ReadLong(viewpoint, "person");
  name_->ClearText();
  frame_->SetVisible(true);
  if (!nameText.empty()) {
    // Open, the plate blanked with the last name comes back as it was.
    if (!nameWindow_->IsShown()) nameWindow_->Open();
    else nameWindow_->SetVisible(true);
    // The key picks the style when given, otherwise the name itself does; the name then goes
    // through the feeder for hero-name substitution.
    SelectSpeakerStyle(keyText.empty() ? nameText.c_str() : keyText.c_str());
    SubstituteHeroName(name_.get(), nameText.c_str(), GetScenarioPlayer());
  } else {
    // Without a name the plate closes. A non-zero frame type styles the text by the viewpoint's
    // person when it is 0 to 4, falling back to 0; otherwise narration applies.
    if (nameWindow_->IsShown()) nameWindow_->Close();
    if (frameType != 0) {
      ApplySpeakerStyle(person >= 0 && person < 5 ? person : 0);
    } else {
      SelectSpeakerStyle("");
    }
  }
  // Kept so that ApplyConfig can set the same speaker again after a settings change.
  lastKey_ = keyText;
  lastName_ = nameText;
}

void AVG_TextWindow::SetText(const char* text) {
  // Copied first, so a null text becomes empty and lastText_ keeps its own copy.
  const std::string copy = text ? text : "";
  SubstituteHeroName(text_.get(), copy.c_str(), GetScenarioPlayer());
  lastText_ = copy;
}

void AVG_TextWindow::ClearText() {
  text_->ClearText();
  name_->ClearText();
  // The stage sets the next page (its effects, its scene fade) before it names the speaker: a
  // plate left up meanwhile would stand there empty.
  nameWindow_->Blank();
}

void AVG_TextWindow::SetWaitMark(std::int32_t kind) {
  // Only the low 8 bits are kept, and any non-zero mark shows the cursor.
  waitMark_ = static_cast<std::uint8_t>(kind);
  if (waitCursor_) waitCursor_->SetVisible(waitMark_ != 0);
}

bool AVG_TextWindow::TextFits() {
  // Laid out first so that the overflow flag reflects the current text.
  text_->Layout();
  return !text_->IsOverflow();
}

bool AVG_TextWindow::NameFits() {
  name_->Layout();
  return !name_->IsOverflow();
}

void AVG_TextWindow::UpdateEffect(std::int32_t) {
  // Only text_effect animates. An end request shows all text and ends the plate's effect at once;
  // otherwise the effect ends itself when name and text are both fully shown.
  const std::string effect = GetEffectName();
  if (effect == "text_effect") {
    if (IsEndRequested()) {
      text_->ShowAll();
      nameWindow_->EndEffect(3);
      ResetEffect();
    } else if (name_->IsShowComplete() && text_->IsShowComplete()) {
      ResetEffect();
    }
  } else if (!effect.empty()) {
    ResetEffect();  // "open", "close" and anything else have no animation here
  }

  // While the history flag is set in the local database, unfinished text is shown in full.
  if (ReadLong(LocalDB(), "/system/history/active") != 0 &&
      (!name_->IsShowComplete() || !text_->IsShowComplete())) {
    text_->ShowAll();
    nameWindow_->EndEffect(3);
  }

  bool viewpointChanged = false;
  const std::int32_t frameType = ReadLong(ViewpointNode(), "frametype");
  // Only a flip between frame types 0 and 1 counts; other values leave frameType_ as it was.
  if ((frameType == 0 && frameType_ == 1) || (frameType == 1 && frameType_ == 0)) {
    viewpointChanged = true;
    frameType_ = frameType;
  }

  if (!IsVisible()) {
    IGScPlayer* player = GetScenarioPlayer();
    IGCDBNode* page = player ? player->GetPageNode() : nullptr;
    if (ReadLong(page, "page_setting/window/hide") != 0) {
      frame_->SetVisible(true);
      if (nameWindow_->IsShown()) nameWindow_->Close();
    }
  }

  // The cursor follows the end of the text each time this runs.
  if (waitMark_ != 0 && waitCursor_) {
    const BgPoint end = text_->GetEndPosition();
    waitCursor_->SetPosition(end.x, end.y, 0);
  }

  if (viewpointChanged) {
    // Both pictures are loaded again and switched to the cell for the new frame type.
    nameWindow_->SetFrame(LoadBg(kNamePlatePicture, kLoadFlags).get(), frameType_);
    frame_->SetImage(LoadBg(kFramePicture, kLoadFlags).get());
    frame_->SetCell(frameType_);
  }

  if (!toolbarPin_) {
    // Looked up until the global database exists and then kept; its value is read again at each
    // call.
    IGCDBNode* global = GlobalDB();
    if (global) toolbarPin_ = ref_ptr<IGCDBDataString>(global->GetString("/config/screen/toolbar_fix"));
  }
  const bool pinned = toolbarPin_ && std::strcmp(toolbarPin_->Get(), "fix") == 0;
  // The setting fix lifts the whole content by 14 px; any other value leaves it at 0.
  content_->SetPosition(0, pinned ? -14 : 0, 0);
}

void AVG_TextWindow::ApplyConfig() {
  ApplyAlpha();
  bool changed = false;
  // A changed colour, font or size marks the page to be shown again.
  const std::uint8_t mono = Setting("/config/screen/textcolor") == "mono";
  if (mono != mono_) changed = true;
  mono_ = mono;
  const std::string font = Setting("config/screen/textfont");
  const std::string size = Setting("config/screen/textsize_adj");
  if (font != fontName_ || size != sizeAdjustment_) changed = true;
  fontName_ = font;
  sizeAdjustment_ = size;

  const std::string kind = Setting("/config/screen/textwindow");
  // Heroine view sets cell 3 once. When it ends, heroineFrame_ makes the window setting apply
  // again even if that setting did not change.
  if (ReadLong(LocalDB(), "/Ostera/HeroineView") == 1) {
    if (!heroineFrame_) {
      frame_->SetCell(kHeroineCell);
      heroineFrame_ = 1;
    }
  } else if (kind != windowKind_ || heroineFrame_) {
    windowKind_ = kind;
    heroineFrame_ = 0;
    // An unknown kind is recorded but leaves the cell as it was.
    if (kind == "window1") frame_->SetCell(0);
    else if (kind == "window2") frame_->SetCell(1);
    else if (kind == "window3") frame_->SetCell(2);
  }

  if (changed) {
    ClearText();
    // The page is fed again with interval 0 and ShowAll so that it appears at once, and then the
    // old interval is restored.
    const std::int32_t interval = text_->GetCharInterval();
    text_->SetCharInterval(0);
    // SetText and SetSpeaker rewrite these three fields, so the page is fed from local copies.
    const std::string text = lastText_, name = lastName_, key = lastKey_;
    SetText(text.c_str());
    SetSpeaker(name.c_str(), key.c_str());
    text_->ShowAll();
    text_->SetCharInterval(interval);
  }
}

void AVG_TextWindow::ApplyAlpha() {
  IGCDBDataString* item = FindCdbString(GlobalDB(), "/config/screen/textwindow_alpha");
  // Without the setting, the alpha stays as it was.
  if (!item) return;
  const long v = std::strtol(item->Get(), nullptr, 10);
  // Damaged or hand-edited settings beyond the three the settings screen writes stay in range.
  const long alpha = std::clamp((std::clamp(v, -10L, 10L) - 1) * 80 + 255, 0L, 255L);
  frame_->SetAlpha(static_cast<std::uint8_t>(alpha));
  nameWindow_->SetAlpha(static_cast<std::uint8_t>(alpha));
}

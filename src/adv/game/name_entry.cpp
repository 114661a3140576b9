/*
 * Builds the three-button name prompt, shows it and waits frame by frame for its answer, then runs
 * the hero's name entry on top of it. RunNameEntry loops: each pass asks AskNameConfirmation,
 * which adds a NameEnteryQueryWindow under the root job, fades it in, polls GetAnswer, fades it
 * out and detaches it. "Change" hands the current names to the name dialog through
 * StoredDialogNames and reads them back after its loop. "Default" restores the local defaults.
 * Only "accept" writes the databases and returns.
 */
#include "adv/game/name_entry.h"

#include "adv/game/director.h"
#include "adv/game/name_dialog.h"
#include "adv/widgets/scenario_player.h"
#include "adv/widgets/system_fonts.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "platform/sjis.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/picture_builder.h"
#include "presentation/sprite/sprite_pattern.h"
#include "presentation/text/text_image.h"

namespace {

// The second font of the query's text style, beside SysFont20.
constexpr GUID kQueryRubyFont = MakeGuid("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}");
// Extra frame height for a second button row; buttons 1 and 2 sit this far above button 0.
constexpr std::int32_t kSecondRow = 40;

// A failed lookup gives an all-zero rectangle, so the size arithmetic below falls back to zeros
// instead of reading garbage.
BgRect Layer(VeskBgInfo& info, const char* name) {
  BgRect r{0, 0, 0, 0};
  if (FAILED(info.GetLayerRect(name, 0, &r))) r = BgRect{0, 0, 0, 0};
  return r;
}

// Empty when the node, the entry or its value is null.
std::string ReadString(IGCDBNode* node, const char* path) {
  IGCDBDataString* s = node ? node->GetString(path) : nullptr;
  return s && s->Get() ? std::string(s->Get()) : std::string();
}

// Writes nothing when the node or the entry is missing; WriteLong below does the same.
void WriteString(IGCDBNode* node, const char* path, const std::string& value) {
  if (IGCDBDataString* s = node ? node->GetString(path) : nullptr) s->Set(value.c_str());
}

void WriteLong(IGCDBNode* node, const char* path, std::int32_t value) {
  if (IGCDBDataLong* l = node ? node->GetLong(path) : nullptr) l->Set(value);
}

}  // namespace

NameEnteryQueryWindow::NameEnteryQueryWindow(const char* text) : message_(text ? text : "") { SetFlags(0x7001); }

NameEnteryQueryWindow::~NameEnteryQueryWindow() = default;

void NameEnteryQueryWindow::OnEnterRoot() {
  VeskScWindow::OnEnterRoot();
  // The window is built only once; entering the root again keeps the sprites it already has.
  if (frame_) return;
  ref_ptr<IGBg> picture = LoadBg("pic/parts/common/cmn_window_yesno.pgx", kLoadFlags);
  std::int32_t W = 0, H = 0;
  if (picture) picture->GetSize(&W, &H);
  VeskBgInfo info(picture.get());
  const BgRect T = Layer(info, "%text");
  ref_ptr<IGBg> text = MakeTextImage(message_.c_str(), 5, SysFont20, kQueryRubyFont);
  std::int32_t tw = 0, th = 0;
  if (text) text->GetSize(&tw, &th);
  // The border is the frame outside its text layer. With a 300 x 120 frame and %text
  // {20,15,280,55}, borderW is 40 and borderH is 80. Text 200 wide keeps width at 300 (max of 300
  // and 240), and height is th + 120.
  const std::int32_t borderW = W - (T.right - T.left), borderH = H - (T.bottom - T.top);
  const std::int32_t width = W > tw + borderW ? W : tw + borderW;
  const std::int32_t height = th + borderH + kSecondRow;

  frame_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  if (picture) {
    ref_ptr<IGBg> face = CreateZoomBg(picture.get(), nullptr, width, height);
    if (face && text) face->Blt(text.get(), T.left, T.top, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
    frame_->SetImage(face.get());
  }
  AddChild(frame_.get(), 0);
  const BgSize size = *frame_->GetSizePtr();
  SetSizeFromPoint(&size);

  ref_ptr<IGBg> sheet = LoadBg("pic/parts/common/cmn_buttons.pgx", kLoadFlags);
  const BgRect N = Layer(info, "%no"), Y = Layer(info, "%yes");
  // Buttons keep their distance from the stretched frame's right and bottom edges. With width 300,
  // W 300, height 160 and H 120, button 0 lands at (170,115), button 1 at (40,75) and button 2 at
  // (170,75).
  const BgPoint places[3] = {{N.left + width - W, N.top + height - H},
                             {Y.left + width - W, Y.top + height - H - kSecondRow},
                             {N.left + width - W, N.top + height - H - kSecondRow}};
  const VeskKeyNavigation navigation{-1, -1, -1, -1, 0};
  for (int i = 0; i < 3; ++i) {
    // The six-state look of the common buttons, one cell rectangle per state.
    ref_ptr<VeskSpritePatternEx> look;
    if (sheet)
      look = ref_ptr<VeskSpritePatternEx>(
          new VeskSpritePatternEx(sheet.get(), patterns_[i], PatternCells{0, 1, 2, 3, 4, 5}, true));
    buttons_[i] = ref_ptr<VeskBasicButton>(new VeskBasicButton(look.get(), VESK_BUTTON_PUSH, false));
    buttons_[i]->SetKeyNavigation(&navigation);
    buttons_[i]->SetPosition(places[i].x, places[i].y, 0);
    AddChild(buttons_[i].get(), 1);
  }
}

void NameEnteryQueryWindow::UpdateEffect(std::int32_t t) {
  const std::string effect = GetEffectName();
  if (effect.empty()) {
    SetSelected(false);
  } else if (effect == "open") {
    if (t >= 300) {
      SetAlpha(255);
      ResetEffect();
    } else {
      SetAlpha(EaseByte(VESK_EASE_QUAD_OUT, 300, t, 0, 255));
    }
  } else if (effect == "close") {
    SetSelected(true);
    if (t >= 600) {
      SetAlpha(0);
      ResetEffect();
    } else {
      // Full alpha for the first 200 ms, then eased from 255 to 0 over 400 ms. At t = 400, for
      // example, the ease is 200 ms into its 400.
      SetAlpha(t < 200 ? 255 : EaseByte(VESK_EASE_QUAD_OUT, 400, t - 200, 255, 0));
      if (t < 200) NoteChangeIn(200 - t);  // the hold draws nothing; the fade must still start on time
    }
  } else {
    SetSelected(true);
    ResetEffect();
  }
  // Later indices overwrite earlier ones, so the highest button that is on gives the answer.
  for (int i = 0; i < 3; ++i)
    if (buttons_[i] && buttons_[i]->IsOn()) answer_ = i;
  // Once answered, the window stays selected.
  if (answer_ != 3) SetSelected(true);
}

std::int32_t AskNameConfirmation(const char* text, std::int32_t order, const BgPoint* position) {
  VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
  // Returns 0 with no root job, and RunNameEntry takes 0 as "accept".
  if (!root) return 0;
  ref_ptr<NameEnteryQueryWindow> window(new NameEnteryQueryWindow(text));
  root->AddChild(window.get(), order);
  // Hidden for the first frame, so OnEnterRoot can build the window and give it a size before it
  // is placed. Example: a 300 x 160 window is centred at (250,220).
  window->SetVisible(false);
  YieldFrame();
  std::int32_t w = 0, h = 0;
  window->GetSize(&w, &h);
  if (position)
    window->SetPosition(position->x, position->y, 0);
  else
    window->SetPosition((800 - w) / 2, (600 - h) / 2, 0);
  window->SetVisible(true);
  window->StartEffect("open");
  while (window->IsEffectRunning()) YieldFrame();
  while (window->GetAnswer() == 3) YieldFrame();
  window->StartEffect("close");
  while (window->IsEffectRunning()) YieldFrame();
  // The answer is read after the close fade, so a button switched on during the fade can still
  // change it.
  const std::int32_t answer = window->GetAnswer();
  window->Detach();
  return answer;
}

bool AvgDirector::RunNameEntry() {
  IGScPlayer* player = GetScenarioPlayer();
  IGCDBNode* local = player ? player->GetLocalDB() : nullptr;
  IGCDBNode* global = player ? player->GetGlobalDB() : nullptr;
  IGCDBNode* system = player ? player->GetSystemDB() : nullptr;
  // The defaults come from the local database, while the last entered names come from the global
  // one.
  const std::string defaultGiven = ReadString(local, "namemod/default/first");
  const std::string defaultFamily = ReadString(local, "namemod/default/last");
  std::string given = ReadString(global, "namemod/last_enter/first");
  std::string family = ReadString(global, "namemod/last_enter/last");
  for (;;) {
    const std::string prompt = std::string(SJ("主人公の名前を決定してください。\n現在の名前は「")) + family + SJ("　") + given +
                               SJ("」です。");
    const std::int32_t answer = AskNameConfirmation(prompt.c_str(), 100000, nullptr);
    if (answer == 0) {
      // Accepting names equal to the defaults only switches the name off and leaves current and
      // last_enter as they were.
      if (given == defaultGiven && family == defaultFamily) {
        WriteLong(local, "namemod/enable", 0);
      } else {
        WriteLong(local, "namemod/enable", 1);
        WriteString(local, "namemod/current/first", given);
        WriteString(local, "namemod/current/last", family);
        WriteString(global, "namemod/last_enter/first", given);
        WriteString(global, "namemod/last_enter/last", family);
      }
      return true;
    }
    if (answer == 1) {
      // Given name first, matching NameDialogNames. After a Cancel the dialog leaves these
      // unchanged, so the prompt shows the same name again.
      StoredDialogNames() = {given, family};
      if (const std::int32_t handle = OpenNameDialog()) {
        // Cleared also when quitting unwinds the dialog's loop.
        struct Marks {
          IGCDBNode* system;
          void Set(std::int32_t active, std::int32_t hwnd) {
            WriteLong(system, "win_dialog/active", active);
            WriteLong(system, "win_dialog/hwnd", hwnd);
          }
          ~Marks() { Set(0, 0); }
        } marks{system};
        // The routing marks are set only when the dialog exists, and the destructor clears them on
        // every exit from this block.
        marks.Set(1, handle);
        RunNameDialogLoop();
      }
      given = StoredDialogNames().given;
      family = StoredDialogNames().family;
    } else {
      given = defaultGiven;
      family = defaultFamily;
    }
  }
}

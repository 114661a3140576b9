/*
 * Turns input actions into player requests each frame and lowers the music while a voice plays.
 * OnWinHide fades out the text and menu windows, waits for a key or click, and fades them back in.
 * ManagerJob::Update reads actions only while the player is not handling a request. Its ducking
 * state lives in duckClock_'s mark and time, with the volume to return to kept in savedVolume_.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "core/input.h"
#include "core/instance_mng.h"
#include "core/shortcuts.h"
#include "presentation/sprite/easing.h"
#include "scenario/db_read.h"
#include "sound/music_mng.h"
#include "stage/sc_director.h"

namespace {

constexpr int kActionSkipToMenu = 0x10000018;
constexpr int kActionHistoryBack = 0x10000014;
constexpr int kActionForward = 0x10000016;
// A history action this soon after a forward action is the wheel turned back, not a request.
constexpr int kForwardGuardMs = 300;

// In table order: the first action that went down decides. A null request only restarts the
// forward clock.
const struct {
  int code;
  const char* request;
} kActions[] = {
    {0x10000013, "RCsys"},   {0x1000001B, "system"},   {0x10000017, "win_hide"},
    {kActionHistoryBack, "history"}, {kActionForward, nullptr}, {0x10000015, "history"},
    {0x10000019, "autoplay"}, {0x1000001A, "mute"},     {0x53, "savetest"},
    {0x4C, "loadtest"},
};

constexpr std::int32_t kDuckMs = 700;
constexpr std::int32_t kDuckDepth = 1000;  // 10 dB

// A window fade step: the opacity at elapsed ms of a 100 ms cosine ease, fading in or out.
std::uint8_t WindowFadeAlpha(std::int32_t elapsed, bool in) {
  if (elapsed >= 100) return in ? 255 : 0;
  const float t = static_cast<float>(std::max(elapsed, 0));
  // A cosine ease: elapsed 50 gives f = 0.5, so both fading in and fading out return 127; elapsed
  // 0 gives 0 fading in and 255 fading out.
  const float f = (1.0f + std::cos(3.141592f - 3.141592f * t / 100.0f)) / 2.0f;
  return static_cast<std::uint8_t>(255.0f * (in ? f : 1.0f - f));
}

}  // namespace

void VeskScDirector::ManagerJob::Update() {
  IGScPlayer* player = director_->GetPlayer();
  if (!player) return;
  IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
  const auto wentDown = [input](int code) { return input && (input->GetKeyState(code) & kKeyPressed); };

  // A request already being handled blocks every new one, so actions that go down during it are
  // dropped rather than queued.
  if (!player->IsProcessingRequest()) {
    IGCDBNode* system = player->GetSystemDB();
    const bool skipEnabled = ReadDbLong(system, "avg/skip_to_menu/enable") != 0;
    if (ReadDbLong(system, "avg/skip_to_menu/state") == 0) {
      if (wentDown(kActionSkipToMenu) && skipEnabled) player->PostRequest("skip_to_menu", nullptr);
    } else if (input && input->IsAnyPressed() && skipEnabled) {
      system->GetLong("avg/skip_to_menu/state")->Set(0);
    }
    // Only the first action in table order that went down this frame is considered; the break
    // stops later ones, even when its own request is suppressed.
    for (const auto& action : kActions) {
      if (!wentDown(action.code)) continue;
      if (action.code == kActionForward)
        forwardClock_.Set(0, 0);
      else if (action.code != kActionHistoryBack || forwardClock_.GetTime() > kForwardGuardMs)
        player->PostRequest(action.request, nullptr);
      break;
    }
  }

  const std::string over = ReadDbString(player->GetGlobalDB(), "config/avg/music_over_voice");
  VeskScVoiceMng* voices = director_->GetVoiceMng();
  // Ducking applies only with "down" or "down_more" and a playing voice; any other setting leaves
  // the music untouched, though a duck already under way still finishes its raise.
  const bool lower = (over == "down" || over == "down_more") && voices && voices->IsPlaying();
  IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(SID_MusicMng);
  const std::int32_t t = duckClock_.GetTime();
  switch (duckClock_.GetMark()) {
    case DUCK_NORMAL:
      if (lower) {
        // The volume is captured once when lowering starts and restored exactly at the end of the
        // raise; for example, -300 sinks to -1300 and returns to -300.
        savedVolume_ = music ? music->GetVolume() : 0;
        duckClock_.Set(0, DUCK_LOWERING);
      }
      break;
    case DUCK_LOWERING:
      if (t < kDuckMs) {
        if (music) music->SetVolume(savedVolume_ - EaseInt(0, kDuckMs, t, 0, kDuckDepth));
        NoteChangeIn(0);  // the ramp steps every frame, heard if not seen
      } else {
        duckClock_.Set(0, DUCK_LOWERED);
        if (music) music->SetVolume(savedVolume_ - kDuckDepth);
      }
      break;
    case DUCK_LOWERED:
      // Reapplied every frame while lowered, so the music stays at savedVolume_ - kDuckDepth until
      // the voice stops.
      if (music) music->SetVolume(savedVolume_ - kDuckDepth);
      if (!lower) duckClock_.Set(0, DUCK_RAISING);
      break;
    case DUCK_RAISING:
      if (t < kDuckMs) {
        if (music) music->SetVolume(savedVolume_ - EaseInt(0, kDuckMs, t, kDuckDepth, 0));
        NoteChangeIn(0);
      } else {
        duckClock_.Set(0, DUCK_NORMAL);
        if (music) music->SetVolume(savedVolume_);
      }
      break;
  }
}

VESK_SC_SEQ_RESULT VeskScDirector::OnWinHide(const char*, const char*, IGScPlayer*) {
  VeskSprite* windows[] = {GetTextWindow(), GetMenuWindow()};
  const auto setAlpha = [&windows](std::uint8_t alpha) {
    for (VeskSprite* w : windows)
      if (w) w->SetAlpha(alpha);
  };
  IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
  const auto anyWentDown = [input] { return input && input->IsAnyPressed(); };

  VeskTimeCounter clock;
  YieldFrame();
  // The clock is set one frame after the request arrives and the fade starts after a further
  // frame, so the first fade step counts from a settled frame.
  clock.Set(0, 0);
  YieldFrame();
  bool visible[2];
  // Visibility is captured before hiding, so a window that was hidden beforehand stays hidden when
  // the windows come back.
  for (int i = 0; i < 2; ++i) visible[i] = windows[i] && windows[i]->IsVisible();
  for (std::int32_t elapsed = 0;; ) {
    elapsed = clock.GetTime();
    setAlpha(WindowFadeAlpha(elapsed, false));
    YieldFrame();
    // The break comes after the yield, so the frame at elapsed >= 100 still shows the final alpha
    // before the loop ends.
    if (elapsed >= 100) break;
  }
  // The first wait that follows lets the key or click still held from the request go up; the next
  // press then ends the hidden state.
  for (VeskSprite* w : windows)
    if (w) w->SetVisible(false);
  while (anyWentDown()) YieldFrame();
  while (!anyWentDown()) YieldFrame();
  // The windows are made visible at alpha 0 so the fade-in begins from fully transparent.
  setAlpha(0);
  for (int i = 0; i < 2; ++i)
    if (windows[i]) windows[i]->SetVisible(visible[i]);
  YieldFrame();
  clock.Set(0, 0);
  YieldFrame();
  for (std::int32_t elapsed = 0;; ) {
    elapsed = clock.GetTime();
    setAlpha(WindowFadeAlpha(elapsed, true));
    YieldFrame();
    if (elapsed >= 100) break;
  }
  setAlpha(255);
  // Clears the pending win_hide request so it does not fire again once this handler returns.
  if (IGScPlayer* player = GetPlayer()) player->CancelRequest();
  return SC_SEQ_CONTINUE;
}

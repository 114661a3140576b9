// A text page from its hand-over to the reader's click: advance settings, effects, backlog,
// plane with its transition, music, voice, text, and the wait.
#include "stage/text_page.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "presentation/fade/cross_fade.h"
#include "scenario/db_read.h"
#include "stage/sc_director.h"
#include "stage/scene_fade_stage.h"
#include "storage/text_scanner.h"

namespace {

// Input actions that end a page: advance, its alternative, skip and the next-page key.
constexpr int kPageEndActions[] = {0x10000010, 0x10000016, 0x10000012, 0x10000018};

// Case-insensitive, so "Auto", "AUTO" and "auto" all match.
bool Is(const std::string& field, const char* word) { return strcasecmp(field.c_str(), word) == 0; }

// A field that decides auto advance or the wait time, as the "page" word reads its second field;
// an absent field changes nothing.
void ReadAdvanceField(const std::vector<std::string>& fields, std::size_t index, VeskScPageAdvance& advance) {
  if (index >= fields.size()) return;
  if (Is(fields[index], "auto")) {
    advance.autoAdvance = true;
    advance.waitTime = 0;
  } else {
    // atoi gives 0 for text that is not a number, which leaves the page with no timed wait.
    advance.waitTime = std::atoi(fields[index].c_str());
  }
}

}  // namespace

// Splits at commas into at most ten fields and stops at the first empty field, so "p,,500" gives
// only "p" and "a," gives only "a". After ten fields, the rest is trimmed of leading whitespace
// and cut at the next whitespace into an eleventh field. Null text gives no fields.
std::vector<std::string> SplitPageFlag(const char* text) {
  std::vector<std::string> fields;
  if (!text) return fields;
  const char* p = text;
  while (fields.size() < 10) {
    const char* end = p;
    while (*end && *end != ',') ++end;
    if (end == p) return fields;
    fields.emplace_back(p, end);
    if (*end != ',') return fields;
    p = end + 1;
  }
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* end = p;
  while (*end && *end != ' ' && !(*end >= '\t' && *end <= '\r')) ++end;
  if (end != p) fields.emplace_back(p, end);
  return fields;
}

// Starts from a default VeskScPageAdvance and replaces pageAdvance_ whole, so no setting carries
// over from the previous page.
void VeskScDirector::ReadPageAdvance(IGCDBNode* page) {
  VeskScPageAdvance advance;
  IGCDBNode* global = player_ ? player_->GetGlobalDB() : nullptr;
  // When message_skip is "readonly" and the page's readflag is 0, levelCap starts at 2.
  if (page && ReadDbString(global, "config/avg/message_skip") == "readonly" &&
      page->GetLong("page_setting/page_skip/readflag")->Get() == 0)
    advance.levelCap = 2;
  const bool auto_play = ReadDbLong(player_ ? player_->GetSystemDB() : nullptr, "avg/auto_play/state") != 0;
  IGCDBData* flag = page ? page->FindData("page_setting/page_skip/pageflag") : nullptr;
  if (flag && flag->GetType() == CDB_TYPE_STRING) {
    const std::vector<std::string> f = SplitPageFlag(static_cast<IGCDBDataString*>(flag)->Get());
    // cap only ever lowers levelCap, so a starting cap of 2 survives a later cap(6).
    const auto cap = [&advance](std::int32_t limit) { advance.levelCap = std::min(advance.levelCap, limit); };
    const bool second_false = f.size() >= 2 && Is(f[1], "false");
    const bool second_true = f.size() >= 2 && Is(f[1], "true");
    // An empty flag leaves the defaults, apart from the auto-play rule below.
    if (f.empty()) {
    } else if (Is(f[0], "page")) {
      // "page,auto" turns on auto advance, while "page,1500" sets a 1500 ms wait.
      cap(6);
      ReadAdvanceField(f, 1, advance);
    } else if (Is(f[0], "s") || Is(f[0], "stop")) {
      cap(1);
      ReadAdvanceField(f, 1, advance);
    } else if (Is(f[0], "p") || Is(f[0], "pause")) {
      // "pause,false" makes the page unskippable with cap 1; any other second field keeps it
      // skippable with cap 6. The wait comes from the third field. Since pageBreak is false, the
      // history entry is marked 0 and the text is not cleared at the end.
      advance.skippable = !second_false;
      cap(second_false ? 1 : 6);
      ReadAdvanceField(f, 2, advance);
      advance.pageBreak = false;
    } else if (Is(f[0], "w") || Is(f[0], "wait")) {
      // "wait" means no skipping, cap 0 and 700 ms unless the second field sets otherwise. With no
      // input wait, the page ends by time.
      advance.skippable = false;
      advance.levelCap = 0;
      advance.waitTime = 700;
      ReadAdvanceField(f, 1, advance);
      advance.inputWait = false;
    } else if (Is(f[0], "a") || Is(f[0], "auto")) {
      // "auto" is skippable only when the second field is "true", and it advances by time without
      // waiting for input.
      advance.skippable = second_true;
      if (second_true)
        cap(6);
      else
        advance.levelCap = 0;
      advance.autoAdvance = true;
      advance.waitTime = 0;
      advance.inputWait = false;
    }
  }
  // With the player's auto play on, a page that still waits for input and has no timed wait
  // advances by itself.
  if (auto_play && advance.inputWait && advance.waitTime == 0) advance.autoAdvance = true;
  pageAdvance_ = advance;
}

// Sums a per-character amount chosen by the code from PeekChar and scaled by the autoplay speed s,
// clamped to -5 .. 5. It then adds a base of 300 * s + 1700 ms. Empty or null text gives only the
// base: 200 ms at s = -5, 1700 at 0 and 3200 at 5.
std::int32_t VeskScDirector::ComputeAutoWait(const char* text) {
  const std::int32_t s = std::clamp(ReadDbLong(player_ ? player_->GetGlobalDB() : nullptr, "config/avg/autoplay_speed"), -5, 5);
  std::int32_t sum = 0;
  if (text && *text) {
    VeskTextScanner scanner(text, false);
    while (!scanner.IsEnd()) {
      const std::uint32_t c = scanner.PeekChar();
      scanner.Advance();
      if (c < 0xFF) sum += 5 * s + 40;
      if (c <= 0x824E)
        sum += 5 * s + 50;
      else if (c <= 0x829D)
        sum += 5 * s + 40;
      else if (c <= 0x939D)
        sum += 10 * s + 70;
      else
        sum += 10 * s + 140;
    }
  }
  return sum + 300 * s + 1700;
}

// Returns at once when the window is already hidden (for hide) or already shown (for show), so it
// never fades twice in a row.
void VeskScDirector::FadeTextWindow(bool hide, std::int32_t ms) {
  VeskScTextWindow* window = textWindow_.get();
  if (!window || window->IsVisible() != hide) return;
  // A zero or negative time switches visibility at once with no frames.
  if (ms <= 0) {
    window->SetVisible(!hide);
    if (!hide) window->SetAlpha(255);
    return;
  }
  StepFrame();
  VeskTimeCounter clock;
  clock.Set(0, 0);
  for (std::int32_t e = clock.GetTime(); e < ms; e = clock.GetTime()) {
    const float t = static_cast<float>(std::clamp(e, 0, ms)), total = static_cast<float>(ms);
    // h = 1 - (t - T)^2 / T^2 eases from 0 to 1. With T = 700 and t = 350, h is 0.75, giving alpha
    // 191 when showing and 63 when hiding.
    const float h = 1.0f - (t - total) * (t - total) / (total * total);
    window->SetVisible(true);
    window->SetAlpha(static_cast<std::uint8_t>(255.0f * (hide ? 1.0f - h : h)));
    StepFrame();
  }
  // The end state is set after the loop so the fade finishes exactly at 0 or 255 even when the
  // last frame fell short. Hiding drops alpha one frame before turning visibility off.
  if (hide) {
    window->SetAlpha(0);
    StepFrame();
    window->SetVisible(false);
  } else {
    StepFrame();
    window->SetVisible(true);
    window->SetAlpha(255);
  }
}

// Runs one page to its end. It returns SC_SEQ_END only when ProcessRequest does; with no player or
// no page it returns SC_SEQ_CONTINUE.
VESK_SC_SEQ_RESULT VeskScDirector::PlayTextPage() {
  if (!player_) return SC_SEQ_CONTINUE;
  VeskScTextWindow* window = textWindow_.get();
  if (standMng_) standMng_->ClearMode();
  ReadPageAdvance(player_->GetPageNode());
  PlayEffects(player_->GetPageNode());
  IGCDBNode* page = player_->GetPageNode();
  IGCDBNode* previous = player_->GetPrevPageNode();
  if (!page) return SC_SEQ_CONTINUE;
  ReadPageAdvance(page);
  const std::string text = page->GetString("text/text")->Get();
  // Only a page with text joins the history, marked 1 when it breaks the page.
  if (!text.empty()) player_->AddHistoryPage(page, pageAdvance_.pageBreak ? 1 : 0);
  const bool hide = page->GetLong("page_setting/window/hide")->Get() != 0;
  bool raised = false;
  VeskJob* root = rootSprite_ ? rootSprite_->GetParent() : nullptr;
  // Puts the text window back under the director's root sprite after it was raised above the
  // scene fader.
  const auto lower = [&] {
    if (raised && window && rootSprite_) rootSprite_->AddChild(window, 100);
    raised = false;
  };
  if (!FindDbLong(page, "page_setting/scene_fade/nonwait")) page->GetLong("page_setting/scene_fade/nonwait")->Set(1);
  // Up to the text, and again once the page is done, each frame is a step of the staging
  // (StepFrame): only the wait for the reader may idle.
  if (standMng_) standMng_->CheckSceneChange(previous, page);

  // On a skippable page at skip mode 2 or more, the plane and window change at once and stand
  // moves finish without any fade.
  if (pageAdvance_.skippable && player_->GetSkipMode() >= 2) {
    UpdatePlane(page, previous, 0);
    FadeTextWindow(hide, 0);
    if (standMng_) {
      standMng_->BuildMoves();
      standMng_->FinishMoves(2);
    }
  } else if (page->GetLong("page_setting/scene_fade/dynamic")->Get() != 0) {
    // A dynamic page changes its plane and fades its window together over 700 ms.
    UpdatePlane(page, previous, 700);
    FadeTextWindow(hide, 700);
  } else {
    // flags holds the plane changes between the two pages. A change with nonwait 0 prepares the
    // fade, changes everything behind it and then fades. A change with nonwait set fades the
    // window first and raises it above the fader. No change at all runs a plain SfCrossFade.
    const std::int32_t flags = ComparePlanes(page, previous);
    if (flags != 0 && page->GetLong("page_setting/scene_fade/nonwait")->Get() == 0) {
      PrepareSceneFade();
      StepFrame();
      UpdatePlane(page, previous, 0);
      FadeTextWindow(hide, 0);
      if (standMng_) {
        standMng_->BuildMoves();
        standMng_->FinishMoves(3);
      }
      StepFrame();
      SceneFade(page, flags);
      ZoomLetterbox(page, previous);
    } else if (flags != 0) {
      FadeTextWindow(hide, 700);
      // The window stays above the scene fader's picture while the new scene fades in.
      if (window && root) {
        root->AddChild(window, 10001);
        raised = true;
      }
      StepFrame();
      PrepareSceneFade();
      StepFrame();
      UpdatePlane(page, previous, 0);
      StepFrame();
      SceneFade(page, flags);
      ZoomLetterbox(page, previous);
    } else {
      PrepareSceneFade();
      UpdatePlane(page, previous, 0);
      ref_ptr<SfCrossFade> cut(new SfCrossFade(4));
      RunSceneFade(cut.get(), 0);
    }
    if (standMng_) {
      standMng_->BuildMoves();
      // A positive move wait level holds the page until the stands stop or the skip mode reaches
      // that level, then resets the level to 0.
      if (const std::int32_t level = standMng_->GetMoveWaitLevel(); level > 0) {
        while (standMng_->IsMoving() && player_->GetSkipMode() < level) StepFrame();
        standMng_->SetMoveWaitLevel(0);
        StepFrame();
      }
    }
  }

  PlayPageMusic(page, previous);
  // The voice plays unless skipping has reached the level that ends the page: 3 for a page break,
  // 2 otherwise, the same test as in the loop.
  if (GetSkipLevel() < (pageAdvance_.pageBreak ? 3 : 2)) {
    const std::string voice = page->GetString("text/voice")->Get();
    if (!voice.empty() && voiceMng_) {
      voiceMng_->Prepare(voice.c_str(), page->GetString("text/true_name")->Get(),
                         page->GetLong("page_setting/voice_setting/volume")->Get());
      voiceMng_->PlayAll();
    }
  }
  // Restarted here, so a timed wait counts from the start of the text rather than the start of the
  // page.
  pageClock_.Set(0, 0);
  if (!text.empty() && window) {
    FadeTextWindow(false, 700);
    window->SetSpeaker(page->GetString("text/name")->Get(), page->GetString("text/true_name")->Get());
    window->SetText(text.c_str());
    window->StartEffect("text_effect");
    // With text speed "high", a skippable page ends its text effect at once.
    if (pageAdvance_.skippable && ReadDbString(player_->GetGlobalDB(), "config/screen/text_speed") == "high")
      window->EndEffect(3);
  }
  // A director without a text window still advances an auto page by time.
  if (!text.empty() && pageAdvance_.autoAdvance) pageAdvance_.waitTime = ComputeAutoWait(text.c_str());

  VESK_SC_SEQ_RESULT result = SC_SEQ_CONTINUE;
  const auto hurry = [&] {
    if (window) window->EndEffect(3);
    if (standMng_) standMng_->FinishMoves(1);
  };
  // Each pass yields one frame. A page without text ends once layers and the scene fade are idle,
  // and a running text effect only allows hurrying. Otherwise the page ends on SC_SEQ_END,
  // endFlag_, a page-end key with no focused job, the skip level, or the timed wait passing while
  // no voice plays.
  for (;;) {
    // Cleared on every pass, so only an endFlag_ set after this line ends the page.
    endFlag_ = false;
    YieldFrame();
    const bool idle = !AnyLayerBusy() && !SceneFadeRunning();
    if (pageAdvance_.skippable && player_->GetSkipMode() >= 1) hurry();
    if (text.empty()) {
      if (idle) break;
      continue;
    }
    if (window && window->IsEffectRunning()) {
      if (GetSkipLevel() >= 1) hurry();
      continue;
    }
    if (pageAdvance_.inputWait) {
      // A pending request clears the wait mark, lowers the window and cancels the timed wait
      // before ProcessRequest handles it.
      if (player_->GetPendingRequest()) {
        if (window) window->SetWaitMark(0);
        lower();
        pageAdvance_.waitTime = 0;
      }
      const VESK_SC_SEQ_RESULT q = player_->ProcessRequest();
      // With auto play state 1 and no wait set, a wait is computed from the text and timed from
      // now.
      if (pageAdvance_.waitTime == 0 && ReadDbLong(player_->GetSystemDB(), "avg/auto_play/state") == 1) {
        pageClock_.Set(0, 0);
        pageAdvance_.waitTime = ComputeAutoWait(text.c_str());
      }
      if (q == SC_SEQ_END) {
        result = SC_SEQ_END;
        break;
      }
      if (window) window->SetWaitMark(1);
      if (endFlag_) break;
      VeskRootJob* tree = rootSprite_ ? rootSprite_->GetRoot() : nullptr;
      IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
      // Page-end keys count only when the root has no focused job.
      if ((!tree || !tree->GetFocusJob()) && input &&
          std::any_of(std::begin(kPageEndActions), std::end(kPageEndActions),
                      [input](int code) { return (input->GetKeyState(code) & kKeyPressed) != 0; }))
        break;
    }
    if (GetSkipLevel() >= (pageAdvance_.pageBreak ? 3 : 2)) break;
    if (endFlag_) break;
    // NoteChangeAt asks for a frame at waitTime + 1 ms so the loop wakes once the > comparison can
    // be true.
    if (pageAdvance_.waitTime > 0 && !(voiceMng_ && voiceMng_->IsPlaying()) && idle) {
      if (pageClock_.GetTime() > pageAdvance_.waitTime) break;
      pageClock_.NoteChangeAt(pageAdvance_.waitTime + 1);
    }
  }

  // The cleanup finishes what the page started: the scene fade, the text effect, stand moves and
  // layer animations. It then stops voices with 300 and finishes the music job.
  if (window) window->SetWaitMark(0);
  if (SceneFadeRunning()) FinishSceneFade();
  if (window) window->EndEffect(3);
  if (standMng_) standMng_->FinishMoves(1);
  FinishLayerAnimations();
  StepFrame();
  if (voiceMng_) voiceMng_->StopAll(300);
  if (musicJob_) musicJob_->Finish();
  // Only a page break clears the text, so a pause page's text stays on screen for the next page.
  if (pageAdvance_.pageBreak && window) window->ClearText();
  // Puts the window back under the root sprite if it is still raised.
  lower();
  StepFrame();
  return result;
}

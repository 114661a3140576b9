/*
 * Implements the request callbacks declared in the header. Each one shows a screen or asks a
 * question through the boxes held in g_boxes, then returns whether the run should end. Most of
 * them also call CancelRequest, so a request posted while their screen was up is dropped.
 * RegisterSystemCommands files each callback under its request name. SetSystemCommandBoxes swaps
 * the boxes for every later call, and null restores the game's own.
 */
#include "adv/game/system_commands.h"

#include <string_view>

#include "adv/game/config_screen.h"
#include "adv/game/save_load_screen.h"
#include "adv/game/system_menu.h"
#include "adv/widgets/message_box.h"
#include "core/callback.h"
#include "platform/sjis.h"
#include "storage/open_stream.h"

namespace {

constexpr const char* kQuickSave = "save/quick.sav";

// The game's own boxes are kept apart from g_boxes so that SetSystemCommandBoxes(nullptr) can put
// them back after a test has replaced them.
const SystemCommandBoxes kGameBoxes{&AskYesNo, &ShowNotice};
SystemCommandBoxes g_boxes = kGameBoxes;

// Every question uses default button 0, order 100000 (kOverEveryScreen) and no position, so it
// sits over whatever screen is up.
bool Ask(const char* text) { return g_boxes.ask(text, 0, 100000, nullptr); }

}  // namespace

void ShowGameNotice(const char* text, int displayMs, int order) { g_boxes.notice(text, 0, displayMs, order); }

// The struct is copied by value, so the caller's struct need not outlive this call.
void SetSystemCommandBoxes(const SystemCommandBoxes* boxes) { g_boxes = boxes ? *boxes : kGameBoxes; }

VESK_SC_SEQ_RESULT SysCmdContextMenu(const char*, const char*, IGScPlayer*) {
  RunContextSystemMenu();
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdReturn(const char*, const char*, IGScPlayer* player) {
  // The replay question is asked only when a player exists and its "%memory%" flag is nonzero;
  // without a player the title question is asked.
  const bool replay = player && player->GetFlag("%memory%") != 0;
  const bool yes = replay ? Ask(SJ("回想をを終了します。よろしいですか？")) : Ask(SJ("タイトルに戻ります。よろしいですか？"));
  return yes ? SC_SEQ_END : SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdSave(const char*, const char*, IGScPlayer* player) {
  RunSaveLoadScreen(0);
  if (player) player->CancelRequest();
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdLoad(const char*, const char*, IGScPlayer* player) {
  // RunSaveLoadScreen(1) returning zero means a save was chosen, and END lets the running game
  // restart from it.
  const bool chosen = !RunSaveLoadScreen(1);
  if (player) player->CancelRequest();
  return chosen ? SC_SEQ_END : SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdQuickLoad(const char*, const char*, IGScPlayer* player) {
  if (!player) return SC_SEQ_CONTINUE;
  ref_ptr<IGStream> quick = OpenStream(kQuickSave);
  // With no quick save nothing is asked. In that case, or on No, posted requests are dropped and
  // the run goes on.
  if (!quick || !Ask(SJ("クイックロードします。よろしいですか？"))) {
    player->CancelRequest();
    return SC_SEQ_CONTINUE;
  }
  // The opened stream becomes the player's pending load; the END below lets the running game
  // restart from it.
  player->SetPendingLoad(quick.get());
  player->CancelRequest();
  return SC_SEQ_END;
}

VESK_SC_SEQ_RESULT SysCmdQuickSave(const char*, const char* parameter, IGScPlayer* player) {
  if (!player) return SC_SEQ_CONTINUE;
  // Only the exact word "need_conf" asks first; a null, empty or any other parameter saves at
  // once.
  const bool confirm = parameter && std::string_view(parameter) == "need_conf";
  // A No returns before CancelRequest, so a request posted meanwhile is still waiting afterwards.
  if (confirm && !Ask(SJ("クイックセーブします。よろしいですか？"))) return SC_SEQ_CONTINUE;
  const bool saved = SUCCEEDED(player->SaveToFile(kQuickSave, nullptr));
  player->CancelRequest();
  // Only a save that was written is announced as one; a failed save is said to have failed.
  if (saved) ShowGameNotice(SJ("クイックセーブしました"), 4000);
  else ShowGameNotice(SJ("クイックセーブに失敗しました"), 4000);
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdConfig(const char*, const char*, IGScPlayer* player) {
  RunConfigScreen("", false);
  if (player) player->CancelRequest();
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdVolume(const char*, const char*, IGScPlayer* player) {
  RunConfigScreen("volume", false);
  if (player) player->CancelRequest();
  return SC_SEQ_CONTINUE;
}

void RegisterSystemCommands(IGScPlayer* player) {
  if (!player) return;
  struct Entry {
    const char* name;
    VESK_SC_SEQ_RESULT (*callback)(const char*, const char*, IGScPlayer*);
  };
  static constexpr Entry kEntries[] = {
      {"RCsys", &SysCmdContextMenu}, {"return", &SysCmdReturn}, {"save", &SysCmdSave},
      {"load", &SysCmdLoad},         {"qload", &SysCmdQuickLoad}, {"qsave", &SysCmdQuickSave},
      {"config", &SysCmdConfig},     {"volume", &SysCmdVolume},
  };
  for (const Entry& entry : kEntries) player->RegisterRequest(entry.name, MakeCallbackProc(entry.callback).get());
}

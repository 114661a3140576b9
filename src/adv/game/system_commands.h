// The running game's answers to the requests that the toolbar, the director's keys and the
// system menus post: the save/load and settings screens, quick save and quick load, the
// right-button menu and the return to the title. Each returns SC_SEQ_CONTINUE (handled, keep
// waiting) or SC_SEQ_END (handled, leave the run; the running game then restarts from the
// player's pending load or goes back to the title).
#pragma once
#include "core/geometry.h"
#include "scenario/sc_player.h"

// "RCsys": the right-button system menu.
VESK_SC_SEQ_RESULT SysCmdContextMenu(const char* name, const char* parameter, IGScPlayer* player);
// "return": asks whether to end the replay (while "%memory%" is set) or to go back to the
// title; END on Yes.
VESK_SC_SEQ_RESULT SysCmdReturn(const char* name, const char* parameter, IGScPlayer* player);
// "save": the save/load screen in save mode; requests posted meanwhile are dropped.
VESK_SC_SEQ_RESULT SysCmdSave(const char* name, const char* parameter, IGScPlayer* player);
// "load": the save/load screen in load mode; END when a save was chosen (it is the player's
// pending load then).
VESK_SC_SEQ_RESULT SysCmdLoad(const char* name, const char* parameter, IGScPlayer* player);
// "qload": nothing without "save/quick.sav"; else asks, and on Yes makes it the pending load: END.
VESK_SC_SEQ_RESULT SysCmdQuickLoad(const char* name, const char* parameter, IGScPlayer* player);
// "qsave": writes "save/quick.sav" (after asking when the parameter is "need_conf") and tells
// whether it was written.
VESK_SC_SEQ_RESULT SysCmdQuickSave(const char* name, const char* parameter, IGScPlayer* player);
// "config": the settings screen on its first page, over the game.
VESK_SC_SEQ_RESULT SysCmdConfig(const char* name, const char* parameter, IGScPlayer* player);
// "volume": the settings screen on its "volume" page, over the game.
VESK_SC_SEQ_RESULT SysCmdVolume(const char* name, const char* parameter, IGScPlayer* player);

// Files every callback above under its request name with the player.
void RegisterSystemCommands(IGScPlayer* player);

// The message boxes the callbacks ask and tell with; a test replaces them to answer and record.
struct SystemCommandBoxes {
  bool (*ask)(const char* text, int defaultButton, int order, const BgPoint* position);
  void (*notice)(const char* text, int kind, int displayMs, int order);
};
// null goes back to the game's own boxes.
void SetSystemCommandBoxes(const SystemCommandBoxes* boxes);
// The order of a question, or of a notice that must be seen whatever screen is up: above the
// screens (1000), the stage's windows (10001) and the toolbar (40000).
inline constexpr int kOverEveryScreen = 100000;
// A notice of the running game (kind 0; order 300 is over the game, a screen's own is above it)
// through those boxes.
void ShowGameNotice(const char* text, int displayMs, int order = 300);

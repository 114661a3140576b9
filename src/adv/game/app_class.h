// The game's application object: the engine application with the one scenario player of the
// game, the game's main flow and the routing of window messages to the modeless name-entry
// dialog while it is open. Every game screen reaches the player through GetScenarioPlayer
// (adv/widgets/scenario_player.h), which answers this object's player.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "app/app.h"
#include "core/ref_ptr.h"
#include "platform/backend.h"
#include "scenario/sc_player.h"
#include "storage/stream.h"

// What stands in for the dialog manager's message check: true when the dialog took the message.
using DialogMessageProc = bool (*)(std::intptr_t dialog, const platform::Msg& msg);

class AppClass : public VeskApp {
 public:
  // Records itself as the game's one application.
  AppClass();
  // Forgets itself first, then lets the player go.
  ~AppClass() override;

  // The game's main flow: the title loop.
  void MainLoop() override { RunTitleLoop(); }
  // Initialises the game once, waits out the start-up time (1600 ms since the flow began, or
  // a key), then shows the title again and again and carries out each choice until quit.
  // Returns at once when the initialisation failed.
  void RunTitleLoop();
  // The running game: a new game for a null stream, else the stream loaded; restarts from the
  // player's pending load without passing through the title. E_FAIL when a load failed (the
  // notice shown, the global save data written); else 0.
  HRESULT RunSession(IGStream* stream);
  // Once per process: archive aliases and folders from "config.cfg", text styles, window icons,
  // the scenario player with its system-database defaults, the logos, the extra data folders of
  // "archive/add", the global save probe and the system sounds. The player's Initialize result.
  HRESULT InitGame();
  // The six game-wide font ids over fresh "ＭＳ ゴシック" fonts of 10, 12, 16 and 20 points,
  // replacing earlier registrations. 0.
  HRESULT SetupTextStyles();
  // The two logos, each cross-faded in over 1000 ms; the second stays on screen as the old
  // picture of the next scene fade. Input does not shorten it (adv/game/title_screen.h).
  void ShowLogos();
  // The title screen until the player chooses: 1 new game, 2 load, 3 quick load, 4 settings,
  // 7 gallery, 13 quit. previousChoice is what the previous call returned (0 the first time).
  int RunTitleScreen(int previousChoice);
  // Messages go to the name-entry dialog first while the system database marks it open
  // ("win_dialog/active" and "win_dialog/hwnd" both non-zero); else the engine's translation.
  long PreTranslateMessage(const platform::Msg& msg) override;

  // The two system sounds, one voice each: 0 "se/se_select01.wav" (focus), 1
  // "se/se_confirm01.wav" (confirm). 0.
  HRESULT RegisterSystemSounds();
  // Terminates the player and lets it go. 0.
  HRESULT ReleasePlayer();
  // A save the player did not ask for could not be written (what null: the global save data;
  // else a save stream's kind, "autosave" or "history"): said once a run for each. Once the
  // program is quitting or leaving its title loop (no frame is stepped then), in a box at once.
  // In a game, the notice waits for the next page that waits for the reader: the game's first
  // write comes before any of its screens is up, where a notice would stand alone on black, hold
  // back the story and go with the first click meant for the page. Elsewhere (the title's
  // screens), the game's notice at once, over every screen: the write that fails may be the one
  // of the screen still up (the settings' OK), which would hide a notice put under it and spend
  // the one telling unseen. Later failures are not repeated; the old files stay as they were.
  void OnSaveFailed(IGScPlayer* player, const char* what);
  // Before a new game: no chapter title, no last loaded line, no name entry.
  void ResetNewGameState();
  // "exitcount" of the global database, created as 0 when absent.
  std::int32_t GetExitCount();

  ref_ptr<IGScPlayer>& Player() { return player_; }
  // The application, or null.
  static AppClass* Current();
  // The name-entry dialog installs its check while it exists; null removes it.
  static void SetDialogMessageProc(DialogMessageProc proc);

 protected:
  // The global save data written as at a normal end, but without a word on failure: nothing can
  // be shown any more.
  void SaveOnLostDisplay() override;

 private:
  class NoticePoster;

  // The request a page wait of the game takes to tell the notices kept for it: the global save
  // data are written again, and their notice shows over the page only if that still fails; a
  // lost save of a stream is told.
  VESK_SC_SEQ_RESULT OnTellSaveFailures(const char* name, const char* parameter, IGScPlayer* player);
  bool AnySaveFailureKept() const;
  // A global save file found at start but not taken is told once, over every screen: what was not
  // read, that the defaults are used, and what became of the file.
  void TellGlobalSaveRead();
  // The project table and every scenario file it names must open: else the program ends, naming
  // what is missing, as it does for a missing archive.
  void CheckScenarioFiles();
  // Each entry of the comma-separated list whose "<entry>/alias" file opens becomes an
  // alternative location for the prefix that file holds.
  void AddExtraFolders(const std::string& list);
  // The game's own icons, large and small, on the main window.
  void SetWindowIcons();

  ref_ptr<IGScPlayer> player_;
  bool leaving_ = false;
  bool in_game_ = false;  // from the start to the end of RunSession
  bool telling_ = false;  // a kept notice's page wait: a failure is told at once
  struct SaveFailure {
    bool told = false;
    bool kept = false;  // for the game's next page wait
  };
  // By what failed: "" the global save data, else a save stream's kind.
  std::map<std::string, SaveFailure> save_failures_;
};

// The entry point: one instance per user, the descriptor, the application around "config.cfg"
// in the current folder. The backend must be chosen first. 0 in every case, also when another
// instance runs (then nothing else happens).
int RunGame(const char* command_line);

// The game's director: the engine's page director with the game's text and choice windows, the
// fonts of the text window's speaker styles and of the choice plates, the save summary and the
// game's "system" request. The running game and the gallery's event replay each make one.
#pragma once
#include <cstdint>

#include "adv/widgets/menu_window.h"
#include "adv/widgets/text_window.h"
#include "core/ref_ptr.h"
#include "stage/sc_director.h"
#include "storage/stream.h"

class AvgDirector : public VeskScDirector {
 public:
  // galleryMode: made by the event replay; stored only.
  explicit AvgDirector(bool galleryMode);
  ~AvgDirector() override;

  // The engine's Init, then the game's request callbacks on the application's player and the
  // fonts. 0.
  HRESULT Init(IGScPlayer* player) override;
  // The node gets "page" (a copy of the current page) and "chaptor" (a copy of the local
  // "/system/chaptor"). 0.
  HRESULT WriteSaveInfo(IGCDBNode* node) override;
  // The engine's layers, one frame step, then the text window (hidden) and the choice window.
  HRESULT SetupStage() override;
  // Both windows off the stage and let go, then the engine's layers. 0.
  HRESULT ReleaseStage() override;
  // The fonts again, then the text window's settings.
  void OnConfigChanged() override;
  // Registers every text-window and choice font id from "/config/screen/textfont" and
  // "config/screen/textsize_adj".
  void SetupText() override;
  // The hero-name entry of "$name_entry": the whole dialog, then the names stored. Always true.
  bool RunNameEntry();
  // The game's "$" commands (director_commands.cpp), compared exactly; a handler's false ends
  // the run, a command not known here is ignored.
  VESK_SC_SEQ_RESULT ExecCommand(IGCDBNode* page) override;
  // Entering a label named like a row of the "chapter" table (any letter case) makes that row's
  // title the chapter title. 0.
  HRESULT ShowChapterTitle(const char* label) override;
  // "avg/viewpoint/frametype" and "avg/viewpoint/person" of the system database.
  bool SetViewpoint(bool on, std::int32_t person);
  // The current row staged again as a page without text, the letterbox bars sliding in or out
  // over ms under a cross fade that does not wait.
  bool ApplyPageSettings(bool letterbox, std::int32_t ms);
  bool SetChapterTitle(const char* title);
  // The screen turns to "bg/w.pgx" at once and stand 0 leaves.
  bool RunStaffRoll();
  // "/Ostera/HeroineView" of the local database.
  bool SetHeroineView(bool on);
  bool OnUnknownCommand(const char* command);
  // The backlog mode (history_screen.cpp): one entry at a time over a grey veil until the
  // reader leaves, with "/system/history/active" 1 meanwhile. 0.
  HRESULT RunHistory(IGCDBNode* history, std::int32_t reserved) override;
  // The toolbar's system menu. 1.
  virtual VESK_SC_SEQ_RESULT OnSystemCommand(const char* name, const char* parameter, IGScPlayer* player);

  AVG_TextWindow* GetGameTextWindow() { return textWindow_.get(); }
  AVG_MenuWindow* GetGameMenuWindow() { return menuWindow_.get(); }
  // What the running game reads when a run ends; nothing here fills it.
  ref_ptr<IGStream>& HeldStream() { return heldStream_; }
  bool IsGalleryMode() const { return galleryMode_; }

 private:
  ref_ptr<AVG_TextWindow> textWindow_;
  ref_ptr<AVG_MenuWindow> menuWindow_;
  ref_ptr<IGStream> heldStream_;
  bool galleryMode_;
};

// A choice menu: the menu window above the text window until the reader picks a choice.
#include "core/app.h"
#include "core/shortcuts.h"
#include "scenario/db_read.h"
#include "stage/sc_director.h"

namespace {

void WaitForWindowEffect(VeskScWindow* window) {
  while (window->IsEffectRunning()) YieldFrame();
}

}  // namespace

VESK_SC_SEQ_RESULT VeskScDirector::PlayMenuPage(IGCDBNode* menu) {
  if (player_) {
    // A choice reached anew is saved automatically, but not the one a save was just loaded at
    // and not in a gallery replay.
    const std::int32_t line = ReadDbLong(player_->GetPageNode(), "/exec_ptr/lineno");
    if (line != ReadDbLong(player_->GetLocalDB(), "/autosave/lastload_lineno") &&
        ReadDbLong(player_->GetSystemDB(), "avg/memory/ismemory") == 0)
      player_->SaveStream("autosave");
  }
  ref_ptr<VeskScMenuWindow> window = menuWindow_;
  if (!window) return SC_SEQ_CONTINUE;
  VESK_SC_SEQ_RESULT result = SC_SEQ_CONTINUE;
  try {
    window->Build(menu);
    if (rootSprite_) rootSprite_->AddChild(window.get(), 110);
    window->StartEffect("open");
    WaitForWindowEffect(window.get());
    for (;;) {
      if (window->IsDecided()) break;
      if (player_ && player_->ProcessRequest() == SC_SEQ_END) {
        result = SC_SEQ_END;
        break;
      }
      YieldFrame();
    }
    window->StartEffect("close");
    WaitForWindowEffect(window.get());
  } catch (const VeskAppQuitException&) {
    window->Detach();
    YieldFrame();
    throw;
  }
  window->Detach();
  YieldFrame();
  return result;
}

// What the scenario player needs of a stage director: it hands each page over to be staged and
// waited on, passes the commands it does not know, and asks for the save summary, the backlog
// and the chapter title. The operations keep the relative order of the director's slots.
//
// Waits (PlayTextPage, PlayMenuPage and the director's other waits) call the player's
// ProcessRequest on each pass before the frame step; SC_SEQ_END from it ends the wait.
#pragma once
#include <cstdint>

#include "scenario/sc_player.h"

struct IGScDirector : IUnknown {
  // Binds the director to the player and registers its request handlers. The result is unused.
  virtual HRESULT Init(IGScPlayer* player) = 0;
  // Lets go of what Init made and forgets the player. The result is unused.
  virtual HRESULT Shutdown() = 0;
  // Fills the empty node with the summary a save shows on the save/load screen. 0.
  virtual HRESULT WriteSaveInfo(IGCDBNode* node) = 0;
  // Stages the player's current page and waits for the reader: SC_SEQ_CONTINUE, or SC_SEQ_END
  // when a request handler asked to leave.
  virtual VESK_SC_SEQ_RESULT PlayTextPage() = 0;
  // The run passes a label row (full label name). The result is unused.
  virtual HRESULT ShowChapterTitle(const char* label) = 0;
  // Shows the menu node's choices and waits; on a choice writes "result/id" and gives
  // SC_SEQ_CONTINUE; SC_SEQ_END when a request handler asked to leave.
  virtual VESK_SC_SEQ_RESULT PlayMenuPage(IGCDBNode* menu) = 0;
  // Script check of a built page: one report line per problem into the stream.
  virtual HRESULT CheckPage(IGScPlayer* player, IGCDBNode* page, IGStream* stream) = 0;
  // A command row the player does not know ("sequence/command", "sequence/param" of the page):
  // SC_SEQ_CONTINUE, or SC_SEQ_END to end the run.
  virtual VESK_SC_SEQ_RESULT ExecCommand(IGCDBNode* page) = 0;
  // Shows the backlog of "history/%d", "info/max" and "info/num".
  virtual HRESULT RunHistory(IGCDBNode* history, std::int32_t reserved) = 0;
  // The configuration changed; the director reads it again.
  virtual void OnConfigChanged() = 0;
};

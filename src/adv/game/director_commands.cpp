// The game's own "$" commands and the chapter lookup on entering a label.
#include <string>
#include <strings.h>

#include "adv/game/director.h"
#include "adv/game/select_drum.h"
#include "core/class_ids.h"
#include "core/data.h"
#include "core/instance_mng.h"
#include "core/shortcuts.h"
#include "presentation/fade/cross_fade.h"
#include "scenario/db_read.h"
#include "storage/csv_read.h"

namespace {

// The curve argument for the staff roll's cross fade.
constexpr std::int32_t kCrossFadeCurve = 4;

// Element i of the page's "sequence/param"; empty when absent.
std::string Param(IGCDBNode* page, std::int32_t i) {
  // Empty when there is no page, no "sequence/param", an item of another type, or an index past
  // the end.
  IGCDBData* item = page ? page->FindData("sequence/param") : nullptr;
  if (!item || item->GetType() != CDB_TYPE_STRING_ARRAY) return {};
  auto* array = static_cast<IGCDBDataStringArray*>(item);
  return i < array->GetCount() ? array->Get(i) : "";
}

}  // namespace

VESK_SC_SEQ_RESULT AvgDirector::ExecCommand(IGCDBNode* page) {
  const std::string command = ReadDbString(page, "sequence/command");
  // Reads a param as a decimal; per the command tests, "-2x" gives -2, and "abc", an empty param
  // or a missing one give 0.
  const auto number = [page](std::int32_t i) { return CsvDecimal(Param(page, i).c_str()); };
  // Each handler defined in this file returns true on every path.
  bool done = true;
  // "$logic_main" only keeps the run going.
  if (command == "$logic_main") {
    done = true;
  } else if (command == "$otherview_begin") {
    // Only the first param is read; any further params are ignored.
    done = SetViewpoint(true, number(0));
  } else if (command == "$otherview_end") {
    done = SetViewpoint(false, 0);
  } else if (command == "$name_entry") {
    done = RunNameEntry();
  } else if (command == "$st_L_begin") {
    done = ApplyPageSettings(true, number(0));
  } else if (command == "$st_L_end") {
    done = ApplyPageSettings(false, number(0));
  } else if (command == "$set_title") {
    done = SetChapterTitle(Param(page, 0).c_str());
  } else if (command == "$staffroll") {
    done = RunStaffRoll();
  } else if (command == "$heroine_begin") {
    done = SetHeroineView(true);
  } else if (command == "$heroine_end") {
    done = SetHeroineView(false);
  } else if (command == "$M_select") {
    done = RunSelectDrum();
  } else {
    done = OnUnknownCommand(command.c_str());
  }
  return done ? SC_SEQ_CONTINUE : SC_SEQ_END;
}

HRESULT AvgDirector::ShowChapterTitle(const char* label) {
  IGScPlayer* player = GetPlayer();
  IGCDBNode* chapters = player && player->GetTableDB() ? player->GetTableDB()->FindNode("chapter") : nullptr;
  // A null label or a player without a "chapter" table leaves the title unchanged and still
  // returns 0, and so does a label that matches no row.
  if (!chapters || !label) return 0;
  // Every match is applied, so the last row named like the label wins.
  CDBEnum* position = chapters->BeginNodes();
  while (IGCDBNode* chapter = chapters->NextNode(position)) {
    // strcasecmp compares whole names, so "ch_dus" does not match a row named "ch_dusk".
    if (strcasecmp(chapter->GetName(), label) == 0)
      player->GetLocalDB()->GetString("system/chaptor/title")->Set(ReadDbString(chapter, "title").c_str());
  }
  chapters->EndNodes(position);
  return 0;
}

bool AvgDirector::SetViewpoint(bool on, std::int32_t person) {
  if (IGScPlayer* player = GetPlayer()) {
    player->GetSystemDB()->GetLong("avg/viewpoint/frametype")->Set(on ? 1 : 0);
    // Turning the viewpoint off writes person 0, whatever person is passed.
    player->GetSystemDB()->GetLong("avg/viewpoint/person")->Set(on ? person : 0);
  }
  return true;
}

bool AvgDirector::SetChapterTitle(const char* title) {
  if (IGScPlayer* player = GetPlayer()) player->GetLocalDB()->GetString("/system/chaptor/title")->Set(title);
  return true;
}

bool AvgDirector::SetHeroineView(bool on) {
  if (IGScPlayer* player = GetPlayer()) player->GetLocalDB()->GetLong("/Ostera/HeroineView")->Set(on ? 1 : 0);
  return true;
}

bool AvgDirector::OnUnknownCommand(const char*) { return true; }

bool AvgDirector::ApplyPageSettings(bool letterbox, std::int32_t ms) {
  IGScPlayer* player = GetPlayer();
  IGCDBNode* page = player ? player->GetPageNode() : nullptr;
  if (!page) return true;
  // The page as it was, text included, is kept as the previous page before it is stripped.
  if (IGCDBNode* previous = player->GetPrevPageNode()) previous->CopyFrom(page);
  // The hide setting is read before page_setting is removed and is written back afterwards, so the
  // window keeps its state.
  const bool hidden = ReadDbLong(page, "page_setting/window/hide") != 0;
  for (const char* node : {"info", "sequence", "effect/line", "text", "page_setting", "plane/cg", "plane/stand", "plane/overlap"})
    page->RemoveNode(node);
  // The current row is staged again into the stripped page; text and effect/line are then removed
  // again so the rebuilt page carries no text.
  player->BuildPage(page, page);
  page->RemoveNode("text");
  page->RemoveNode("effect/line");
  page->GetLong("page_setting/window/hide")->Set(hidden ? 1 : 0);
  page->GetLong("page_setting/scene_fade/nonwait")->Set(1);
  page->GetString("page_setting/scene_fade/type")->Set("cross");
  page->GetLong("page_setting/scene_fade/time")->Set(ms);
  // For example, "$st_L_begin" with "1800" gives a cross fade and a zoom of 1800 ms with mode 10,
  // while "$st_L_end" sets mode 0.
  page->GetLong("plane/zoom/mode")->Set(letterbox ? 10 : 0);
  page->GetLong("plane/zoom/time")->Set(ms);
  PlayTextPage();
  return true;
}

bool AvgDirector::RunStaffRoll() {
  IGScPlayer* player = GetPlayer();
  IGCDBNode* page = player ? player->GetPageNode() : nullptr;
  if (!page) return true;
  // Requests stay off while the screen is captured and the planes are rebuilt, and are turned back
  // on before the fade runs.
  player->EnableRequests(false);
  YieldFrame();
  // Start runs before the page changes, so what it captures is the screen from before the staff
  // roll.
  if (IGSceneFader* fader = SceneFader()) fader->Start();
  YieldFrame();
  // The overlap turns to the white picture and stand 0 loses its name; ClearMode and the rebuild
  // then apply these changes.
  page->GetString("plane/overlap/name")->Set("bg/w.pgx");
  page->GetString("plane/stand/0/name")->Set("");
  if (VeskStandMng* stands = GetStandMng()) stands->ClearMode();
  RebuildPlane(page);
  if (VeskStandMng* stands = GetStandMng()) {
    stands->BuildMoves();
    stands->FinishMoves(3);
  }
  player->EnableRequests(true);
  ref_ptr<IGFaderPlugin> fade(new SfCrossFade(kCrossFadeCurve));
  // A fade time of 0 shows the new screen at once.
  RunSceneFade(fade.get(), 0);
  return true;
}

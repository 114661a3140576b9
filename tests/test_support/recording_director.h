// A director for tests of the scenario player: it records every call the player makes and runs
// its waits as a fixed number of passes, each calling the player's ProcessRequest and then a
// frame step the test supplies (where a test posts requests as a widget would).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "scenario/db_read.h"
#include "scenario/sc_director.h"

class VeskRecordingDirector : public VeskUnknown<IGScDirector> {
 public:
  HRESULT Init(IGScPlayer* p) override {
    calls.push_back("Init");
    player = p;
    return S_OK;
  }
  HRESULT Shutdown() override {
    calls.push_back("Shutdown");
    player = nullptr;
    return S_OK;
  }
  HRESULT WriteSaveInfo(IGCDBNode*) override {
    calls.push_back("WriteSaveInfo");
    return S_OK;
  }
  // Records "PlayTextPage <text>", with " [read]" when the page is marked read, and keeps a copy
  // of the page.
  VESK_SC_SEQ_RESULT PlayTextPage() override {
    IGCDBNode* page = player ? player->GetPageNode() : nullptr;
    std::string call = "PlayTextPage " + ReadDbString(page, "text/text");
    if (ReadDbLong(page, "page_setting/page_skip/readflag") == 1) call += " [read]";
    calls.push_back(call);
    ref_ptr<IGCDBNode> copy(new VeskCDBNode());
    if (page) copy->CopyFrom(page);
    pages.push_back(copy);
    return Wait();
  }
  HRESULT ShowChapterTitle(const char* label) override {
    calls.push_back(std::string("ShowChapterTitle ") + (label ? label : ""));
    return S_OK;
  }
  VESK_SC_SEQ_RESULT PlayMenuPage(IGCDBNode* menu) override {
    calls.push_back("PlayMenuPage");
    ref_ptr<IGCDBNode> copy(new VeskCDBNode());
    if (menu) copy->CopyFrom(menu);
    menus.push_back(copy);
    const VESK_SC_SEQ_RESULT r = Wait();
    if (r != SC_SEQ_END && menu) menu->GetLong("result/id")->Set(menu_choice);
    return r;
  }
  HRESULT CheckPage(IGScPlayer*, IGCDBNode*, IGStream*) override {
    calls.push_back("CheckPage");
    return S_OK;
  }
  // Records "ExecCommand <name> <parameters joined by commas>".
  VESK_SC_SEQ_RESULT ExecCommand(IGCDBNode* page) override {
    std::string params;
    IGCDBData* item = page ? page->FindData("sequence/param") : nullptr;
    if (item && item->GetType() == CDB_TYPE_STRING_ARRAY) {
      auto* array = static_cast<IGCDBDataStringArray*>(item);
      for (std::int32_t i = 0; i < array->GetCount(); ++i) params += (i ? "," : "") + std::string(array->Get(i));
    }
    calls.push_back("ExecCommand " + ReadDbString(page, "sequence/command") + " " + params);
    return command_result;
  }
  HRESULT RunHistory(IGCDBNode*, std::int32_t) override {
    calls.push_back("RunHistory");
    return S_OK;
  }
  void OnConfigChanged() override { calls.push_back("OnConfigChanged"); }

  // One wait: SC_SEQ_END as soon as a processed request asks to leave, else SC_SEQ_CONTINUE
  // after wait_passes passes.
  VESK_SC_SEQ_RESULT Wait() {
    for (int pass = 0; pass < wait_passes; ++pass) {
      ++passes;
      if (player && player->ProcessRequest() == SC_SEQ_END) return SC_SEQ_END;
      if (frame_step) frame_step(pass);
    }
    return SC_SEQ_CONTINUE;
  }

  IGScPlayer* player = nullptr;
  std::vector<std::string> calls;
  std::vector<ref_ptr<IGCDBNode>> pages;  // each text page as it was shown
  std::vector<ref_ptr<IGCDBNode>> menus;  // each menu node as it was handed over
  int wait_passes = 1;
  int passes = 0;  // every pass of every wait so far
  std::function<void(int pass)> frame_step;
  std::int32_t menu_choice = 0;
  VESK_SC_SEQ_RESULT command_result = SC_SEQ_CONTINUE;
};

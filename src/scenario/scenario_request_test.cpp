#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/callback.h"
#include "test_support/recording_director.h"
#include "scenario/scenario.h"

namespace {

// Handlers that record what they were given and answer a set result.
class Handlers {
 public:
  VESK_SC_SEQ_RESULT On(const char* name, const char* parameter, IGScPlayer* player) {
    seen.push_back(std::string(name) + ":" + parameter);
    pending_while_running = player->GetPendingRequest() != nullptr;
    processing_while_running = player->IsProcessingRequest();
    if (!post_from_handler.empty()) player->PostRequest(post_from_handler.c_str(), "again");
    return result;
  }
  ref_ptr<IGScRequestProc> Proc() { return MakeCallbackProc(&Handlers::On, this); }

  std::vector<std::string> seen;
  VESK_SC_SEQ_RESULT result = SC_SEQ_CONTINUE;
  std::string post_from_handler;
  bool pending_while_running = false;
  bool processing_while_running = false;
};

class RequestTest : public testing::Test {
 protected:
  ref_ptr<VeskScenario> player_{new VeskScenario()};
  Handlers handlers_;
};

TEST_F(RequestTest, TheLastPostWinsAndOnlyTheOutermostRunProcesses) {
  player_->RegisterRequest("qsave", handlers_.Proc().get());
  player_->RegisterRequest("qload", handlers_.Proc().get());
  player_->PostRequest("qsave", "need_conf");
  player_->PostRequest("qload", nullptr);
  EXPECT_STREQ(player_->GetPendingRequest(), "qload");

  // No run (the title screen): the request stays pending.
  EXPECT_EQ(player_->ProcessRequest(), SC_SEQ_CONTINUE);
  EXPECT_TRUE(handlers_.seen.empty());
  {
    VeskScenario::RunScope outer(*player_.get());
    VeskScenario::RunScope nested(*player_.get());  // a macro call inside the run
    EXPECT_EQ(player_->ProcessRequest(), SC_SEQ_CONTINUE);
    EXPECT_TRUE(handlers_.seen.empty());
  }
  VeskScenario::RunScope run(*player_.get());
  EXPECT_EQ(player_->ProcessRequest(), SC_SEQ_CONTINUE);
  EXPECT_EQ(handlers_.seen, std::vector<std::string>{"qload:"});
  EXPECT_EQ(player_->GetPendingRequest(), nullptr);
  EXPECT_EQ(player_->ProcessRequest(), SC_SEQ_CONTINUE);  // nothing pending
  EXPECT_EQ(handlers_.seen.size(), 1u);
}

TEST_F(RequestTest, DisablingGuardsPostingOnly) {
  player_->RegisterRequest("history", handlers_.Proc().get());
  EXPECT_EQ(player_->SetRequestDisabled("nothing", true), E_FAIL);
  EXPECT_FALSE(player_->IsRequestDisabled("nothing"));

  player_->PostRequest("history", "a");  // pending before the name is disabled
  EXPECT_EQ(player_->SetRequestDisabled("history", true), S_OK);
  EXPECT_TRUE(player_->IsRequestDisabled("history"));
  player_->PostRequest("history", "b");  // dropped
  VeskScenario::RunScope run(*player_.get());
  player_->ProcessRequest();
  EXPECT_EQ(handlers_.seen, std::vector<std::string>{"history:a"});

  player_->PostRequest("history", "c");
  EXPECT_EQ(player_->GetPendingRequest(), nullptr);
  // Registering again enables the name again.
  player_->RegisterRequest("history", handlers_.Proc().get());
  EXPECT_FALSE(player_->IsRequestDisabled("history"));
  player_->PostRequest("history", "d");
  EXPECT_STREQ(player_->GetPendingRequest(), "history");

  // Posting switched off drops every post; a pending one stays.
  player_->EnableRequests(false);
  EXPECT_FALSE(player_->AreRequestsEnabled());
  player_->PostRequest("other", "e");
  EXPECT_STREQ(player_->GetPendingRequest(), "history");
  EXPECT_EQ(player_->CancelRequest(), S_OK);
  EXPECT_EQ(player_->GetPendingRequest(), nullptr);
  player_->EnableRequests(true);

  // Removing the handler: the name is processed to "no handler".
  player_->RegisterRequest("history", nullptr);
  player_->PostRequest("history", "f");
  EXPECT_EQ(player_->ProcessRequest(), SC_SEQ_NONE);
  EXPECT_EQ(handlers_.seen.size(), 1u);
}

TEST_F(RequestTest, AHandlersOwnPostWaitsForTheNextPass) {
  player_->RegisterRequest("system", handlers_.Proc().get());
  player_->RegisterRequest("qsave", handlers_.Proc().get());
  handlers_.post_from_handler = "qsave";
  handlers_.result = SC_SEQ_END;
  VeskScenario::RunScope run(*player_.get());
  player_->PostRequest("system", "menu");
  EXPECT_EQ(player_->ProcessRequest(), SC_SEQ_END);
  EXPECT_FALSE(handlers_.pending_while_running);
  EXPECT_TRUE(handlers_.processing_while_running);
  EXPECT_FALSE(player_->IsProcessingRequest());
  EXPECT_STREQ(player_->GetPendingRequest(), "qsave");
  handlers_.post_from_handler.clear();
  EXPECT_EQ(player_->ProcessRequest(), SC_SEQ_END);
  EXPECT_EQ(handlers_.seen, (std::vector<std::string>{"system:menu", "qsave:again"}));
}

TEST_F(RequestTest, APendingThumbnailIsTakenOnEveryCall) {
  player_->SavePoint().thumbnail_pending = true;
  EXPECT_EQ(player_->ProcessRequest(), SC_SEQ_CONTINUE);  // no run, nothing pending
  EXPECT_FALSE(player_->SavePoint().thumbnail_pending);
}

// A widget posts a request from inside the frame step of a page wait; the wait's next pass runs
// the handler, whose result decides whether the page goes on waiting.
TEST_F(RequestTest, RequestsPostedDuringAWaitAreProcessedInIt) {
  ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
  director->Init(player_.get());
  director->wait_passes = 5;
  director->frame_step = [this](int pass) {
    if (pass == 1) player_->PostRequest("qsave", "need_conf");
    if (pass == 2) player_->PostRequest("quit", nullptr);
  };
  Handlers quit;
  quit.result = SC_SEQ_END;
  player_->RegisterRequest("qsave", handlers_.Proc().get());
  player_->RegisterRequest("quit", quit.Proc().get());

  VeskScenario::RunScope run(*player_.get());
  EXPECT_EQ(director->PlayTextPage(), SC_SEQ_END);
  EXPECT_EQ(handlers_.seen, std::vector<std::string>{"qsave:need_conf"});
  EXPECT_EQ(quit.seen, std::vector<std::string>{"quit:"});
  EXPECT_EQ(director->passes, 4);  // the quit posted on pass 2 ends the wait on pass 3

  // Without a request the page waits its passes out.
  director->frame_step = nullptr;
  EXPECT_EQ(director->PlayTextPage(), SC_SEQ_CONTINUE);
  EXPECT_EQ(director->calls, (std::vector<std::string>{"Init", "PlayTextPage ", "PlayTextPage "}));
}

}  // namespace

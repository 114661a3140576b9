/*
 * Tests the reporters on the headless platform, where message boxes are recorded rather than
 * shown. Each test runs in a scratch folder, so the logs start from nothing. RegisteredWindow
 * builds an interface manager with a real window filed under SID_Window, so tests can check which
 * window owns a box. TearDown closes both logs and re-enables every reporter, because these are
 * globals shared by all tests. The death tests run FatalError in a child process and check its
 * stderr and its exit code.
 */
#include "core/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/window.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "test_support/scratch_dir.h"

namespace {

// The main window as the application registers it, for the boxes to belong to.
class RegisteredWindow {
 public:
  RegisteredWindow() {
    // The window is created even if the manager fails, but it is registered only when the manager
    // exists; Ready checks both.
    created_ = CreateInterfaceMng() == S_OK;
    window_->Create("main", WS_CAPTION | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
    if (created_) GetInterfaceMng()->RegisterInstance(SID_Window, window_.get());
  }
  ~RegisteredWindow() {
    if (!created_) return;
    // Clearing the slot drops the registry's reference to the window before the manager is
    // released.
    GetInterfaceMng()->RegisterInstance(SID_Window, nullptr);
    ReleaseInterfaceMng();
  }
  bool Ready() { return created_ && window_->GetHandle(); }
  void* Handle() { return window_->GetHandle(); }

 private:
  bool created_ = false;
  ref_ptr<VeskWindow> window_{new VeskWindow};
};

// Runs each test in a fresh current folder, where the logs are written.
class DiagnosticsTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
    ASSERT_TRUE(scratch_.Ready());
  }
  void TearDown() override {
    g_SystemLog.Close();
    g_DeviceLog.Close();
    g_SystemLog.enabled = g_DeviceLog.enabled = g_WarningBox.enabled = g_DebugTrace.enabled = true;
    platform::headless::ClearMessageBoxes();
  }
  static std::string Slurp(const char* name) { return platform::FileText(name); }
  platform::ScratchDir scratch_{true};
};

TEST_F(DiagnosticsTest, LogsHoldOneLinePerMessageAndStartAnewEachRun) {
  g_SystemLog.Printf("a");
  g_SystemLog.Printf("%c", 'b');
  g_SystemLog.Printf("%s", "c");
  EXPECT_EQ(Slurp("log_system.txt"), "a\nb\nc\n");
  // No message has gone to the device log yet, so its file does not exist.
  EXPECT_EQ(::access("log_device.txt", F_OK), -1);  // a log nobody wrote is not created

  g_DeviceLog.Printf("%s(%08X)", "PresentError", 0x8876086Cu);
  g_DeviceLog.Printf("%s", SJ("デバイス"));  // Shift-JIS bytes as given
  EXPECT_EQ(Slurp("log_device.txt"), std::string("PresentError(8876086C)\n") + SJ("デバイス") + "\n");

  // The next run: a log written again starts anew; one not written keeps the old file.
  g_SystemLog.Close();
  g_DeviceLog.Close();
  // Its first message after Close truncates the system log; the device log, not written again,
  // keeps its earlier text.
  g_SystemLog.Printf("only");
  EXPECT_EQ(Slurp("log_system.txt"), "only\n");
  EXPECT_EQ(Slurp("log_device.txt"), std::string("PresentError(8876086C)\n") + SJ("デバイス") + "\n");

  g_SystemLog.enabled = false;
  g_SystemLog.Printf("ignored");
  EXPECT_EQ(Slurp("log_system.txt"), "only\n");
}

TEST_F(DiagnosticsTest, ALogThatCannotBeCreatedIsTriedAgain) {
  // A folder with the log's name makes fopen fail, so the first message is lost and no file is
  // left open.
  ASSERT_EQ(::mkdir("log_system.txt", 0755), 0);  // a folder stands in the way
  g_SystemLog.Printf("lost");
  ASSERT_EQ(::rmdir("log_system.txt"), 0);
  // Once the folder is gone, this message opens the file and is its only line.
  g_SystemLog.Printf("kept");
  EXPECT_EQ(Slurp("log_system.txt"), "kept\n");
}

TEST_F(DiagnosticsTest, LongMessagesAreNotCut) {
  std::string big(100000, 'x');
  // A message of 100000 bytes checks that formatting sizes the text first instead of cutting it.
  g_SystemLog.Printf("%s!", big.c_str());
  EXPECT_EQ(Slurp("log_system.txt"), big + "!\n");
}

TEST_F(DiagnosticsTest, WarningBoxShowsTheTextAndGoesOn) {
  // The queued answer 7 goes to the next box only; the box after it answers IDOK.
  platform::headless::QueueMessageBoxAnswer(7);
  EXPECT_EQ(g_WarningBox.Printf("FillAlpha:%s", "Can't use  this method"), 7);
  void* main_window = nullptr;
  {
    RegisteredWindow window;
    ASSERT_TRUE(window.Ready());
    main_window = window.Handle();
    EXPECT_EQ(g_WarningBox.Printf("second"), platform::IDOK);
    g_WarningBox.enabled = false;
    // A disabled box records nothing and returns 0, which is why only three boxes are expected.
    EXPECT_EQ(g_WarningBox.Printf("hidden"), 0);
    g_WarningBox.enabled = true;
  }
  // The RegisteredWindow's scope has ended, so the slot is cleared and this box has no owner.
  g_WarningBox.Printf("third");

  const auto& boxes = platform::headless::MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, SJ("エラー"));
  EXPECT_EQ(boxes[0].text, "FillAlpha:Can't use  this method");
  EXPECT_EQ(boxes[0].type, platform::MB_OK);
  EXPECT_EQ(boxes[0].owner, nullptr);  // no main window yet
  EXPECT_EQ(boxes[1].owner, main_window);  // over the game
  EXPECT_EQ(boxes[2].owner, nullptr);  // the window is gone again
}

TEST_F(DiagnosticsTest, DebugTraceWritesEachMessageAsALineOfUtf8) {
  testing::internal::CaptureStderr();
  // As the expected text shows, the headless trace writes the Shift-JIS text to stderr as UTF-8.
  g_DebugTrace.Printf("%s:%d", SJ("リソースリークポイント"), 5);
  g_DebugTrace.enabled = false;
  g_DebugTrace.Printf("hidden");
  g_DebugTrace.enabled = true;
  g_DebugTrace.Printf("two");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "リソースリークポイント:5\ntwo\n");
}

TEST(DiagnosticsDeathTest, FatalErrorShowsTwoBoxesAndExitsWith255) {
  // The threadsafe style runs the statement in a freshly started copy of the test binary rather
  // than a plain fork.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  platform::UseHeadless();
  // The headless boxes echo to stderr in order: the message, then the closing one.
  EXPECT_EXIT(FatalError("%s(%d)", SJ("必要モジュールの呼び出しに失敗しました"), 3),
              testing::ExitedWithCode(255),
              "システムエラー: 必要モジュールの呼び出しに失敗しました\\(3\\).*システムエラー: システムを終了します");
}

TEST(DiagnosticsDeathTest, FatalErrorBoxesOpenOverTheMainWindow) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  platform::UseHeadless();
  // The boxes are told at exit, which FatalError ends the process through.
  EXPECT_EXIT(
      {
        static RegisteredWindow window;
        if (!window.Ready()) std::_Exit(1);
        static void* const handle = window.Handle();
        platform::headless::ClearMessageBoxes();
        std::atexit([] {
          // Printed from an atexit handler because FatalError never returns; the handler runs
          // during exit, after both boxes were recorded.
          for (const auto& box : platform::headless::MessageBoxes())
            std::fprintf(stderr, "owner: %s\n", box.owner == handle ? "main window" : "none");
        });
        FatalError("%s", "broken");
      },
      testing::ExitedWithCode(255), "owner: main window\nowner: main window\n");
}

}  // namespace

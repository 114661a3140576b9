/*
 * Tests the resource tracker on the headless platform backend, which records message boxes instead
 * of showing them, and captures stderr to read the leak dump. One test walks creations and
 * releases, checking the live count and which complaint, if any, each step shows. The other builds
 * trackers with given live and released ids and checks the report made when the last reference
 * goes.
 */
#include "core/if_debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"

namespace {

class Tracker : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
  }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : platform::headless::MessageBoxes()) texts.push_back(b.text);
    return texts;
  }
};

TEST_F(Tracker, ComplainsAboutBadCreationAndReleaseAndCountsAnyway) {
  const std::string created = SJ("リソース取り扱い異常（生成時）");
  const std::string released = SJ("リソース取り扱い異常（開放時）");
  struct Step {
    bool create;
    std::uint32_t id;
    const std::string* complaint;
    int live;
  } steps[] = {
      {true, 4, nullptr, 1},       {true, 4, &created, 2},   {false, 4, nullptr, 1},
      {false, 4, &released, 0},    {false, 8, &released, -1}, {true, 4, nullptr, 0},
  };
  ref_ptr<VeskIfDebug> t(new VeskIfDebug());
  for (const Step& s : steps) {
    // Cleared before each step, so a step sees only its own boxes.
    platform::headless::ClearMessageBoxes();
    if (s.create)
      t->OnCreate(s.id);
    else
      t->OnRelease(s.id);
    EXPECT_EQ(t->Live(), s.live);
    if (s.complaint) {
      ASSERT_EQ(BoxTexts(), std::vector<std::string>{*s.complaint});
      // Complaints carry this caption, unlike the leak report's box.
      EXPECT_EQ(platform::headless::MessageBoxes()[0].caption, SJ("エラー"));
    } else {
      EXPECT_TRUE(BoxTexts().empty());
    }
  }
  platform::headless::ClearMessageBoxes();
  t.Reset();  // one id live: no report
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Tracker, LeakReportListsLiveIdsInOrder) {
  struct Case {
    std::vector<std::uint32_t> live;
    std::vector<std::uint32_t> released;
    std::string dump;  // empty: no report at all
    std::string box;
  } cases[] = {
      {{9, 5, 7}, {6},
       "DWORD breakpoint[]={\n0x00000005,0x00000007,0x00000009,0 };\n",
       "InterfaceResource Left:( 3 )"},
      {{42}, {}, "", ""},
      {{0xFFFFFFFFu, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {},
       "DWORD breakpoint[]={\n0x00000001,0x00000002,0x00000003,0x00000004,0x00000005,"
       "0x00000006,0x00000007,0x00000008,0x00000009,0x0000000a,\n0xffffffff,0 };\n",
       "InterfaceResource Left:( 11 )"},
  };
  for (const Case& c : cases) {
    platform::headless::ClearMessageBoxes();
    // A manual reference, so the Release below destroys the tracker while stderr is being
    // captured.
    auto* t = new VeskIfDebug();
    t->AddRef();
    // Released ids are created first and released after, so they end RELEASED and stay out of the
    // dump: in the first case 6 is absent.
    for (std::uint32_t id : c.released) t->OnCreate(id);
    for (std::uint32_t id : c.live) t->OnCreate(id);
    for (std::uint32_t id : c.released) t->OnRelease(id);
    std::vector<std::uint32_t> watch = c.live;
    watch.push_back(0);
    t->SetWatchIds(watch.data());  // watching changes nothing but the trace
    ::testing::internal::CaptureStderr();
    t->Release();
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.dump.empty()) {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(BoxTexts().empty());
    } else {
      // Only the start of stderr is compared, since other output may follow the dump.
      EXPECT_EQ(err.substr(0, c.dump.size()), c.dump);
      ASSERT_EQ(BoxTexts(), std::vector<std::string>{c.box});
      EXPECT_EQ(platform::headless::MessageBoxes()[0].caption, SJ("異常"));
    }
  }
}

}  // namespace

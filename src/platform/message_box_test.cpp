#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/sjis.h"

namespace {

TEST(MessageBox, HeadlessRecordsAndAnswersAsQueued) {
  platform::UseHeadless();
  platform::headless::ClearMessageBoxes();
  platform::headless::QueueMessageBoxAnswer(platform::IDCANCEL);
  EXPECT_EQ(platform::ShowMessageBox(nullptr, SJ("終了してもよろしいですか？"), "Title", platform::MB_OKCANCEL),
            platform::IDCANCEL);
  EXPECT_EQ(platform::ShowMessageBox(nullptr, "second", SJ("エラー"), platform::MB_OK), platform::IDOK);
  EXPECT_EQ(platform::ShowMessageBox(nullptr, nullptr, nullptr, platform::MB_OK), platform::IDOK);

  const auto& boxes = platform::headless::MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Title");
  EXPECT_EQ(boxes[0].text, SJ("終了してもよろしいですか？"));  // Shift-JIS, as given
  EXPECT_EQ(boxes[0].type, platform::MB_OKCANCEL);
  // Labelled in the game's language, whatever the desktop's.
  EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"OK", "キャンセル"}));
  EXPECT_EQ(boxes[1].caption, SJ("エラー"));
  EXPECT_EQ(boxes[1].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(boxes[2].text, "");
  platform::headless::ClearMessageBoxes();
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

}  // namespace

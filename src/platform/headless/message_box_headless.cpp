/*
 * Keeps process-wide records of message boxes with a queue of answers: each box shown is recorded
 * and logged to stderr, then takes the oldest queued answer, and ClearMessageBoxes empties both.
 */
#include <cstdio>
#include <deque>

#include "platform/message_box.h"
#include "platform/sjis.h"

namespace platform::headless {
namespace {
std::vector<MessageBoxRecord>& Records() {
  static std::vector<MessageBoxRecord> records;
  return records;
}
std::deque<int>& Answers() {
  static std::deque<int> answers;
  return answers;
}
}  // namespace

const std::vector<MessageBoxRecord>& MessageBoxes() { return Records(); }

void ClearMessageBoxes() {
  Records().clear();
  Answers().clear();
}

void QueueMessageBoxAnswer(int answer) { Answers().push_back(answer); }

int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  Records().push_back({caption, text, type, owner});
  std::fprintf(stderr, "[message box] %s: %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
  std::fflush(stderr);
  // An empty queue answers IDOK, so an unprepared box never blocks.
  if (Answers().empty()) return IDOK;
  int answer = Answers().front();
  Answers().pop_front();
  return answer;
}

}  // namespace platform::headless

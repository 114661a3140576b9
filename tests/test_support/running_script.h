// An input script written on a running clock: each line comes a given number of ms after the one
// before, so a `wait` line's hold moves everything after it on together.
#pragma once
#include <string>

struct RunningScript {
  std::string text;  // what is written so far
  int t = 0;         // the time of the last line
  int clickX = 700, clickY = 520;  // where a page is clicked on

  void At(int dt, const std::string& line) {
    t += dt;
    text += std::to_string(t) + " " + line + "\n";
  }
  // Waits for a page by its text and clicks it on `after` ms later, once its typing is done.
  void Page(const char* page, int after = 2500) {
    At(0, std::string("wait text:") + page);
    At(after, "move " + std::to_string(clickX) + " " + std::to_string(clickY));
    At(10, "press left");
    At(40, "release left");
  }
};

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
  // A left click at (x, y): the pointer moved there `after` ms on, the button pressed `press` ms
  // later and released 40 ms after that.
  void ClickAt(int after, int x, int y, int press = 20) {
    At(after, "move " + std::to_string(x) + " " + std::to_string(y));
    At(press, "press left");
    At(40, "release left");
  }
  // A key pressed `after` ms on and let go 40 ms later.
  void Key(int after, const std::string& key) {
    At(after, "key down " + key);
    At(40, "key up " + key);
  }
  // Waits for a page by its text and clicks it on `after` ms later, once its typing is done.
  void Page(const char* page, int after = 2500) {
    At(0, std::string("wait text:") + page);
    ClickAt(after, clickX, clickY, 10);
  }
};

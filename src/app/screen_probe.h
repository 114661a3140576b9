// What an input script's wait, click and dump lines see of a run: the job tree under the root
// job, each sprite with its screen box, visibility, opacity, a window's effect, a button's state
// and a text sprite's text. Scripts name what they look for by class ("AvgTitleButton", the
// third one "AvgTitleButton#2", counted in tree order among the visible ones) or by text
// ("text:はじめから", a visible text sprite whose text holds it). A match shows once it or what it
// holds has a size on the screen and its centre lies on the screen.
#pragma once
#include <string>

#include "core/geometry.h"
#include "platform/input_script.h"

class VeskJob;

// One line per job, children indented under their parent in order.
std::string DescribeJobTree(VeskJob* root);
// The centre of the first visible match on the screen; false when nothing matches.
bool FindOnScreen(VeskJob* root, const std::string& what, BgPoint* centre);

// The probe over the registered root job. A dump goes to "<label>.txt" in the folder that
// VESK_TREE_DUMP names (the label's characters other than letters, digits, '-' and '_' become
// '_'), else to the standard error.
class JobTreeProbe : public platform::ScriptProbe {
 public:
  bool Find(const std::string& what, int* x, int* y) override;
  void Dump(const std::string& label) override;
};

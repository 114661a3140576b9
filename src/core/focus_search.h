// The two searches that move the keyboard focus with the arrow keys, over a table of the frame's
// interface sprites in tree order (the last entry is drawn on top): the first focus when nothing
// has it, and the best neighbour in a direction through widening cones.
#pragma once
#include <cstdint>
#include <vector>

struct FocusBox {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// One interface sprite as the searches see it.
struct FocusEntry {
  std::uint32_t flags = 0;  // job flags: 0x2000 input barrier, 0x4000 mouse stop
  bool visible = true;
  bool blocked = false;    // its draw state's input-blocked word is not 0
  bool navigable = false;  // it has a key-navigation record
  bool in_scope = true;    // inside the modal scope, or no scope is set
  bool transformed = false;
  FocusBox box;  // the candidate box (see FocusBoxOf)
};

enum class FocusDirection { LEFT, RIGHT, UP, DOWN };

// The candidate box: untransformed, the position truncated and the size; transformed, the
// smallest corner coordinates truncated and the extent to the fourth corner (at least 0).
FocusBox FocusBoxOf(bool transformed, float x, float y, std::int32_t width, std::int32_t height,
                    const float corner_x[4], const float corner_y[4]);

// The entry to focus first, or -1: among visible, unblocked, navigable entries in the scope above
// any visible barrier with a corner in the view (left, top, right, bottom), the one whose
// top-left corner has the smallest x² + 10·y²; on a tie the one nearer the top stays.
int InitialFocusCandidate(const std::vector<FocusEntry>& list, std::int32_t view_left, std::int32_t view_top,
                          std::int32_t view_right, std::int32_t view_bottom);

// The best entry in the direction from the focused box, or -1. focus_index is the focused
// entry's index (skipped), or -1 when it is not listed.
int DirectionalFocusSearch(const std::vector<FocusEntry>& list, const FocusBox& focus, int focus_index,
                           FocusDirection direction);

// What the root job's input pass needs of an interface sprite, declared in the core so that the
// pass reaches widgets without knowing their classes. The widget base implements it.
#pragma once
#include <cstdint>

class VeskJob;
struct IGMouse;
struct IGInput;

// Key-navigation record: the neighbours for left, right, up and down, and a spare word that
// nothing reads. A neighbour is a job, 0 (that key does nothing) or a search code.
struct VeskKeyNavigation {
  std::intptr_t left = 0;
  std::intptr_t right = 0;
  std::intptr_t up = 0;
  std::intptr_t down = 0;
  std::intptr_t spare = 0;
};
// Search in the pressed key's direction; search left, right, up, down whatever the key.
inline constexpr std::intptr_t kNavSearch = -1;
inline constexpr std::intptr_t kNavSearchLeft = -2;
inline constexpr std::intptr_t kNavSearchRight = -3;
inline constexpr std::intptr_t kNavSearchUp = -4;
inline constexpr std::intptr_t kNavSearchDown = -5;
inline std::intptr_t NavTarget(VeskJob* job) { return reinterpret_cast<std::intptr_t>(job); }

class IGUIJob {
 public:
  // Null when the widget takes no keyboard focus from the keys.
  virtual const VeskKeyNavigation* GetKeyNavigation() = 0;
  // Once per pass, topmost first. flags: the widget-flags word, bit 0 also set outside the modal
  // scope; input is null for widgets without a navigation record. The answer is not used.
  virtual bool ProcessInput(std::uint32_t flags, IGMouse* mouse, IGInput* input) = 0;
  virtual void OnFocusIn() = 0;
  virtual void OnFocusOut() = 0;

 protected:
  ~IGUIJob() = default;
};

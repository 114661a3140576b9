// The adventure window: every window the stage director and the screens show runs at most one
// named effect at a time ("open", "close", "text_effect"), timed by its own effect clock from the
// first frame after the start, and stepped once per frame while it is in the job tree. A caller
// starts an effect and runs frame steps until IsEffectRunning turns false.
//
// A window that animates overrides UpdateEffect: with the empty name it does nothing; for a name
// it knows it sets its look from the elapsed milliseconds and, at the end of the effect or at
// once when an end was requested, sets the final look and calls ResetEffect; any other name it
// ends at once with ResetEffect. The base ends every effect in its first frame.
#pragma once
#include <cstdint>
#include <string>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "presentation/widget/ui_sprite.h"

struct IGCDBNode;

class VeskScWindow : public VeskUISprite {
 public:
  // Flags 0x5001: draws, takes input, keeps the mouse hover from what lies below.
  VeskScWindow();

  // Replaces a running effect after a warning box; the clock of the running effect goes on.
  // Null starts nothing. Returns 0.
  virtual HRESULT StartEffect(const char* name);
  // The empty text when no effect runs.
  virtual const char* GetEffectName() { return effectName_.c_str(); }
  virtual bool IsEffectRunning() { return !effectName_.empty(); }
  // Asks the running effect to reach its end look at once (callers pass 3); only stored here.
  virtual void EndEffect(std::int32_t code);
  // One step of the running effect, elapsed ms since its first frame; 0 in idle frames.
  virtual void UpdateEffect(std::int32_t elapsed);
  // Drives the effect clock and calls UpdateEffect, in every frame.
  void Update() override;

  // Idle: no name, no end requested, the clock at 0 and not started.
  void ResetEffect();
  bool IsEndRequested() const { return endRequested_; }

 private:
  static constexpr int kStarted = 1;

  bool endRequested_ = false;
  std::string effectName_;
  VeskTimeCounter clock_;  // its mark: 0 not started, kStarted started
};

// The text window the stage director drives.
class VeskScTextWindow : public VeskScWindow {
 public:
  // What the name area shows (empty: narration, the area hidden) and the name that selects the
  // speaker's text style (name when empty).
  virtual void SetSpeaker(const char* name, const char* trueName) = 0;
  // The page text (marked up) goes into the text sprite; "text_effect" shows it.
  virtual void SetText(const char* text) = 0;
  // Empties the text and the name.
  virtual void ClearText() = 0;
  // 1 shows the page-wait cursor, 0 hides it; the value is kept.
  virtual void SetWaitMark(std::int32_t on) = 0;
  virtual std::int32_t GetWaitMark() = 0;
  // After laying out: the text, the name, fit their areas.
  virtual bool TextFits() = 0;
  virtual bool NameFits() = 0;
};

// The choice window the stage director drives.
class VeskScMenuWindow : public VeskScWindow {
 public:
  // Builds the choices from the page node and keeps the node; the chosen item is written back
  // into it.
  virtual std::int32_t Build(IGCDBNode* page) = 0;
  // True once the user has chosen; false after Build.
  virtual bool IsDecided() = 0;

 protected:
  // The page node of the last Build, held until the window goes.
  void HoldPage(IGCDBNode* page);
  IGCDBNode* GetPage() { return page_.get(); }

 private:
  ref_ptr<IGCDBNode> page_;
};

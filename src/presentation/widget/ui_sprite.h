// The base of every sprite that reacts to the user: widget flags (selected, disabled) that its
// descendants inherit, keyboard navigation between widgets, tips with a help level, and the
// per-frame input hook. The focus itself is kept by the root job.
#pragma once
#include <cstdint>
#include <string>

#include "core/ui_job.h"
#include "presentation/sprite/sprite.h"

// Widget-flag bits.
inline constexpr std::int32_t kWidgetSelected = 1;
inline constexpr std::int32_t kWidgetDisabled = 2;

class VeskUISprite : public VeskSprite, public IGUIJob {
 public:
  // Flags 0x1001: draws, takes input.
  VeskUISprite();

  // Leaving the tree (reset) gives the focus up first.
  void Realize(bool reset) override;

  // Asks the root to focus the widget; a refusal is not reported. Returns 0.
  virtual HRESULT TakeFocus();
  virtual HRESULT ReleaseFocus();
  virtual bool HasFocus();
  virtual HRESULT SetEnabled(bool enabled);
  virtual bool IsEnabled() { return !(GetSettings().widgetFlags & kWidgetDisabled); }
  virtual HRESULT SetSelected(bool selected);
  virtual bool IsSelected() { return GetSettings().widgetFlags & kWidgetSelected; }
  // Copies the record and makes the widget navigable; null makes it not navigable.
  virtual HRESULT SetKeyNavigation(const VeskKeyNavigation* navigation);
  const VeskKeyNavigation* GetKeyNavigation() override { return navigable_ ? &navigation_ : nullptr; }
  // The tip when one is set and the help level is at least level, else null.
  virtual const char* GetTipText(int level);
  virtual HRESULT SetTipText(const char* text);
  virtual IUnknown* GetTipObject(int level);
  virtual HRESULT SetTipObject(IUnknown* object);
  virtual HRESULT SetHelpLevel(int level) {
    helpLevel_ = level;
    return 0;
  }
  virtual int GetHelpLevel() { return helpLevel_; }
  // The base uses nothing and answers false.
  bool ProcessInput(std::uint32_t, IGMouse*, IGInput*) override { return false; }
  void OnFocusIn() override {}
  void OnFocusOut() override {}

 private:
  VeskKeyNavigation navigation_;
  bool navigable_ = false;
  std::int32_t helpLevel_ = 0;
  std::string tipText_;
  bool tipSet_ = false;
  ref_ptr<IUnknown> tipObject_;
};

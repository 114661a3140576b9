/*
 * Implements the widget base's focus, flag and tip accessors. The focus is held by the root job,
 * so each focus call reaches it through GetRoot and does nothing when the widget has no root.
 */
#include "presentation/widget/ui_sprite.h"

#include "core/root_job.h"

VeskUISprite::VeskUISprite() { SetFlags(VESK_JOB_SPRITE | VESK_JOB_UI); }

void VeskUISprite::Realize(bool reset) {
  // Only a reset gives the focus up; a realize without reset keeps it.
  if (reset && HasFocus()) ReleaseFocus();
  VeskSprite::Realize(reset);
}

HRESULT VeskUISprite::TakeFocus() {
  if (VeskRootJob* root = GetRoot()) root->SetFocusJob(this);
  return 0;
}

HRESULT VeskUISprite::ReleaseFocus() {
  // Clears the root's focus only when it is this widget, so another widget's focus is left alone.
  if (HasFocus()) GetRoot()->SetFocusJob(nullptr);
  return 0;
}

bool VeskUISprite::HasFocus() {
  VeskRootJob* root = GetRoot();
  return root && root->GetFocusJob() == this;
}

HRESULT VeskUISprite::SetEnabled(bool enabled) {
  std::int32_t& w = Settings().widgetFlags;
  // Only the disabled bit changes, so the selected bit survives; Settings() gives the writable
  // word that the getters read through GetSettings().
  w = enabled ? (w & ~kWidgetDisabled) : (w | kWidgetDisabled);
  return 0;
}

HRESULT VeskUISprite::SetSelected(bool selected) {
  std::int32_t& w = Settings().widgetFlags;
  w = selected ? (w | kWidgetSelected) : (w & ~kWidgetSelected);
  return 0;
}

HRESULT VeskUISprite::SetKeyNavigation(const VeskKeyNavigation* navigation) {
  navigable_ = navigation != nullptr;
  if (navigation) navigation_ = *navigation;
  return 0;
}

const char* VeskUISprite::GetTipText(int level) {
  // An empty string still counts as a set tip, because tipSet_ records null and not emptiness.
  return tipSet_ && helpLevel_ >= level ? tipText_.c_str() : nullptr;
}

HRESULT VeskUISprite::SetTipText(const char* text) {
  tipSet_ = text != nullptr;
  tipText_ = text ? text : "";
  return 0;
}

// Unlike the text, there is no set flag: a null tip object gives null at every level.
IUnknown* VeskUISprite::GetTipObject(int level) { return helpLevel_ >= level ? tipObject_.get() : nullptr; }

HRESULT VeskUISprite::SetTipObject(IUnknown* object) {
  tipObject_ = ref_ptr<IUnknown>(object);
  return 0;
}

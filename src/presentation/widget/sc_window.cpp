/*
 * Runs one named effect at a time on a window sprite: StartEffect names it, Update times it from
 * its first running frame, and UpdateEffect, by default, ends it at once.
 */
#include "presentation/widget/sc_window.h"

#include "core/diagnostics.h"
#include "platform/sjis.h"
#include "storage/cdb_node.h"

VeskScWindow::VeskScWindow() { SetFlags(VESK_JOB_SPRITE | VESK_JOB_UI | VESK_JOB_MOUSE_STOP); }

HRESULT VeskScWindow::StartEffect(const char* name) {
  if (IsEffectRunning()) g_WarningBox.Printf("%s", SJ("エフェクトの終了を待つ必要があります"));
  effectName_ = name ? name : "";
  endRequested_ = false;
  return 0;
}

void VeskScWindow::EndEffect(std::int32_t) { endRequested_ = true; }

void VeskScWindow::UpdateEffect(std::int32_t) { ResetEffect(); }

void VeskScWindow::ResetEffect() {
  effectName_.clear();
  endRequested_ = false;
  clock_.Set(0, 0);
}

void VeskScWindow::Update() {
  if (!IsEffectRunning()) {
    clock_.Set(0, 0);
  } else if (clock_.GetMark() != kStarted) {
    clock_.Set(0, kStarted);
  }
  UpdateEffect(clock_.GetTime());
}

void VeskScMenuWindow::HoldPage(IGCDBNode* page) { page_ = ref_ptr<IGCDBNode>(page); }

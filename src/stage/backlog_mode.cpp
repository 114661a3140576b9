/*
 * Runs the backlog screen as a blocking series of frames inside the director. It hides the text
 * and menu windows, cross-fades the HisotryTextJob in at one order, then raises it above
 * everything. It then waits until the screen closes, optionally replaying each selected entry's
 * plane behind it. Finally it lowers the screen, rebuilds the page's own plane and cross-fades
 * back. Each picture change has a Capture before it and a scene fade after it, with YieldFrame
 * calls spacing the steps, and the local flag /system/history/active is 1 for the whole run.
 */
#include "core/class_ids.h"
#include "core/data.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/sprite/sprite_effector.h"
#include "scenario/db_read.h"
#include "stage/backlog_screen.h"
#include "stage/sc_director.h"

namespace {

constexpr std::int32_t kBacklogOrder = 900;
constexpr std::int32_t kBacklogTopOrder = 10001;
constexpr std::int32_t kEffectorOrder = 5;
constexpr std::int32_t kCrossFadeCurve = 4;

void Capture() {
  if (IGSceneFader* fader = SceneFader()) fader->Start();
}

// Every call makes a new plugin, so no fade shares one.
ref_ptr<IGFaderPlugin> CrossFade() { return ref_ptr<IGFaderPlugin>(new SfCrossFade(kCrossFadeCurve)); }

}  // namespace

HRESULT VeskScDirector::RunHistory(IGCDBNode* history, std::int32_t) {
  // While it is set, comparing planes leaves out the text window, which the backlog hides.
  IGCDBNode* local = GetPlayer() ? GetPlayer()->GetLocalDB() : nullptr;
  if (local) local->GetLong("/system/history/active")->Set(1);
  VeskSprite* windows[] = {GetTextWindow(), GetMenuWindow()};
  // One frame passes before the capture so the screen is drawn as it is. The windows are hidden
  // only after the capture, so the fade starts from a picture that still shows them.
  YieldFrame();
  Capture();
  YieldFrame();
  YieldFrame();
  for (VeskSprite* w : windows)
    if (w) w->SetVisible(false);

  VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
  ref_ptr<HisotryTextJob> backlog(new HisotryTextJob(GetPlayer(), history));
  if (root) root->AddChild(backlog.get(), kBacklogOrder);
  RunSceneFade(CrossFade().get(), 700);
  // Re-adding the job once the 700 ms fade is over moves it from order 900 to 10001, above
  // everything.
  if (root) root->AddChild(backlog.get(), kBacklogTopOrder);

  ref_ptr<VeskSpriteEffector> effector;
  // The effector hangs under the backlog at order 5, enabled but paused. It runs only while a
  // replayed plane cross-fades, and from the teardown on.
  CreateByClassId(CLSID_VeskSpriteEffector, effector);
  backlog->AddChild(effector.get(), kEffectorOrder);
  effector->SetEnabled(1);
  effector->SetPaused(1);

  IGCDBNode* global = GetPlayer() ? GetPlayer()->GetGlobalDB() : nullptr;
  // Any value other than "enable", including an unset one, just waits for the screen to close.
  if (ReadDbString(global, "config/history/screen_replay") != "enable") {
    while (!backlog->IsClosed()) YieldFrame();
    YieldFrame();
  } else {
    // The picture plane behind the list follows the entry being read, once its scroll settles.
    std::int32_t replayed = -1;
    ref_ptr<IGCDBNode> shown;
    for (;;) {
      // A replay happens only once the scroll has settled and the selection differs from the last
      // one handled. replayed is updated even when no page node is found, so that entry is not
      // retried every frame.
      if (backlog->GetSettleTime() > 0 && backlog->GetSelected() != replayed) {
        IGCDBNode* page = history->FindNode(FormatString("history/%d", backlog->GetSelected()).c_str());
        // With nothing shown yet, the first replayed entry always fades. After that, an entry
        // whose plane compares equal only becomes the shown one.
        if (page && shown && ComparePlanes(page, shown.get()) == 0) {
          shown = ref_ptr<IGCDBNode>(page);
        } else if (page) {
          effector->SetPaused(0);
          YieldFrame();
          YieldFrame();
          Capture();
          YieldFrame();
          RebuildPlane(page);
          YieldFrame();
          if (IGSceneFader* fader = SceneFader()) fader->SetPlugin(CrossFade().get(), 500);
          YieldFrame();
          while (IGSceneFader* fader = SceneFader()) {
            if (!fader->IsRunning()) break;
            YieldFrame();
            // Closing during the fade ends it at once through FinishSceneFade, rather than waiting
            // out the 500 ms.
            if (backlog->IsClosed()) {
              FinishSceneFade();
              YieldFrame();
              effector->SetPaused(1);
              YieldFrame();
              YieldFrame();
              break;
            }
          }
          effector->SetPaused(1);
          YieldFrame();
          shown = ref_ptr<IGCDBNode>(page);
        }
        replayed = backlog->GetSelected();
      }
      if (backlog->IsClosed()) break;
      YieldFrame();
    }
    YieldFrame();
    shown.Reset();
  }

  effector->SetPaused(0);
  effector->SetEnabled(0);
  // The screen goes back to order 900 before the capture, so the fade-out shows the page around
  // it.
  if (root) root->AddChild(backlog.get(), kBacklogOrder);
  YieldFrame();
  YieldFrame();
  Capture();
  YieldFrame();
  backlog->Detach();
  // Rebuilding from the page node replaces any replayed plane with the page's own.
  if (GetPlayer()) RebuildPlane(GetPlayer()->GetPageNode());
  for (VeskSprite* w : windows)
    if (w) w->SetVisible(true);
  RunSceneFade(CrossFade().get(), 500);
  if (local) local->GetLong("/system/history/active")->Set(0);
  return 0;
}

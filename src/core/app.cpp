/*
 * Tracks the current application in a manager filed in the interface registry under
 * SID_AppManager, looked up afresh on each call. MakeCurrentApp retires a running predecessor and
 * stores the new application; Run brackets Init, MainLoop and Term between becoming current and
 * clearing the slot.
 */
#include "core/app.h"

#include "core/interface_mng.h"

namespace {

// The manager filed in the registry, with a new reference; empty when there is none.
ref_ptr<IGAppManager> FindManager() {
  ref_ptr<IGAppManager> manager;
  IGInterfaceMng* mng = GetInterfaceMng();
  IUnknown* found = nullptr;
  if (mng && SUCCEEDED(mng->GetInstance(SID_AppManager, &found)) && found) {
    manager = ref_ptr<IGAppManager>(static_cast<IGAppManager*>(found));
    // The handle now holds the manager, so the reference GetInstance handed out is given back.
    found->Release();
  }
  return manager;
}

}  // namespace

HRESULT VeskAppManager::SetCurrentApp(IGApp* app) {
  // Cleared first so the previous application is let go even when app is null.
  current_.Reset();
  if (app) current_ = ref_ptr<IGApp>(app);
  return 0;
}

IGApp* GetCurrentApp() {
  ref_ptr<IGAppManager> manager = FindManager();
  return manager ? manager->GetCurrentApp() : nullptr;
}

HRESULT MakeCurrentApp(IGApp* app) {
  // RequestQuit only sets the predecessor's flag; its own next Frame throws to unwind it.
  if (IGApp* current = GetCurrentApp(); current && current->IsRunning()) current->RequestQuit(0);
  ref_ptr<IGAppManager> manager = FindManager();
  if (manager) manager->SetCurrentApp(nullptr);
  if (!manager) {
    manager = ref_ptr<IGAppManager>(new VeskAppManager);
    if (IGInterfaceMng* mng = GetInterfaceMng()) mng->RegisterInstance(SID_AppManager, manager.get());
  }
  return manager->SetCurrentApp(app);
}

HRESULT VeskAppBase::Run() {
  // The manager holds a reference only while this application is current: keep one here.
  ref_ptr<IGApp> self(this);
  running_ = true;
  MakeCurrentApp(this);
  Init();
  try {
    MainLoop();
  } catch (const VeskAppQuitException&) {
  }
  Term();
  // When this application is still current, running_ is still true here, so its own quit flag gets
  // set before the slot is cleared.
  if (IGApp* current = GetCurrentApp(); current && current->IsRunning()) current->RequestQuit(0);
  if (ref_ptr<IGAppManager> manager = FindManager()) manager->SetCurrentApp(nullptr);
  running_ = false;
  return 0;
}

void VeskAppBase::CheckQuit() {
  if (quit_) throw VeskAppQuitException();
}

void VeskAppBase::Frame() { CheckQuit(); }

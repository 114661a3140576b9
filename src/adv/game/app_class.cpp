#include "adv/game/app_class.h"

#include "adv/widgets/scenario_player.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/instance_lock.h"
#include "platform/sjis.h"
#include "scenario/scenario.h"
#include "sound/se_mng.h"

#ifndef VESK_GAME_TITLE
#define VESK_GAME_TITLE "Vesk"
#endif

namespace {

AppClass* g_app = nullptr;
DialogMessageProc g_dialogProc = nullptr;

IGScPlayer* ApplicationPlayer() { return g_app ? g_app->Player().get() : nullptr; }

}  // namespace

AppClass::AppClass() {
  g_app = this;
  SetScenarioPlayerSource(&ApplicationPlayer);
}

AppClass::~AppClass() {
  if (g_app == this) {
    g_app = nullptr;
    SetScenarioPlayerSource(nullptr);
  }
  player_.Reset();
}

AppClass* AppClass::Current() { return g_app; }

void AppClass::SetDialogMessageProc(DialogMessageProc proc) { g_dialogProc = proc; }

void AppClass::MainLoop() {
  for (;;) Frame();
}

long AppClass::PreTranslateMessage(const platform::Msg& msg) {
  if (player_) {
    IGCDBNode* system = player_->GetSystemDB();
    const std::int32_t active = system ? system->GetLong("win_dialog/active")->Get() : 0;
    const std::int32_t dialog = system ? system->GetLong("win_dialog/hwnd")->Get() : 0;
    if (active != 0 && dialog != 0 && g_dialogProc && g_dialogProc(dialog, msg)) return 1;
  }
  return VeskApp::PreTranslateMessage(msg);
}

HRESULT AppClass::RegisterSystemSounds() {
  if (IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(SID_SeMng)) {
    se->Load(0, "se/se_select01.wav", 1);
    se->Load(1, "se/se_confirm01.wav", 1);
  }
  return 0;
}

HRESULT AppClass::ReleasePlayer() {
  if (player_) player_->Terminate();
  player_.Reset();
  return 0;
}

void AppClass::ResetNewGameState() {
  IGCDBNode* local = player_ ? player_->GetLocalDB() : nullptr;
  if (!local) return;
  local->GetString("/system/chaptor/title")->Set("");
  local->GetLong("/autosave/lastload_lineno")->Set(0);
  local->GetLong("namemod/enable")->Set(0);
}

std::int32_t AppClass::GetExitCount() {
  IGCDBNode* global = player_ ? player_->GetGlobalDB() : nullptr;
  return global ? global->GetLong("exitcount")->Get() : 0;
}

int RunGame(const char* command_line) {
  platform::InstanceLock lock;
  if (!lock.Acquire("Tavelo_APP")) return 0;
  InstallEngineClasses();
  if (CreateInterfaceMng() != S_OK) return 0;
  {
    AppDescriptor descriptor;
    descriptor.window_class = "Tavelo_APP_CLASS";
    descriptor.title = SJ(VESK_GAME_TITLE);
    descriptor.confirm_close = true;
    ref_ptr<AppClass> app(new AppClass);
    app->SetDescriptor(&descriptor, nullptr);
    app->LoadConfig("config.cfg");
    RegisterScenarioFactory(GetInterfaceMng());
    app->SetCommandLine(command_line);
    app->Run();
    app->SaveConfig("config.cfg");
  }
  ReleaseInterfaceMng();
  return 0;
}

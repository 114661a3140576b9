#include "adv/game/app_class.h"

#include "adv/game/director.h"
#include "adv/game/frame_host.h"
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
#ifndef VESK_FIRST_LABEL
#define VESK_FIRST_LABEL "start"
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
  // Stands in for the title loop until the title screen exists: one new game, then quit.
  IGInterfaceMng* services = GetInterfaceMng();
  ref_ptr<AvgFrameHost> host(new AvgFrameHost(this));
  services->RegisterInstance(SID_ScFrameHost, host.get());
  struct Unfile {
    IGInterfaceMng* services;
    ~Unfile() { services->RegisterInstance(SID_ScFrameHost, nullptr); }
  } unfile{services};
  if (!player_) {
    ref_ptr<IGCDBNode> system;
    if (FAILED(CreateByClassId(CLSID_VeskCDBNode, system)) || !system) system = ref_ptr<IGCDBNode>(new VeskCDBNode());
    ref_ptr<IGScPlayer> player;
    if (FAILED(CreateByClassId(CLSID_VeskScenario, player)) || !player) return;
    if (FAILED(player->Initialize(system.get(), true))) return;
    player_ = player;
  }
  RegisterSystemSounds();
  IGCDBNode* tables = player_->GetTableDB();
  if (!tables || tables->GetStringArray("project/files")->GetCount() == 0) {
    // No scenario to play: the stage runs until the user closes the window.
    try {
      for (;;) Frame();
    } catch (...) {
      ReleasePlayer();
      throw;
    }
  }
  try {
    RunNewGame();
  } catch (...) {
    ReleasePlayer();
    throw;
  }
  ReleasePlayer();
}

HRESULT AppClass::RunNewGame() {
  if (!player_) return E_FAIL;
  if (FAILED(player_->Restart(VESK_FIRST_LABEL))) return E_FAIL;
  ResetNewGameState();
  ref_ptr<AvgDirector> director(new AvgDirector(false));
  director->Start();
  player_->GetSystemDB()->GetString("exit/code")->Set("");
  player_->Run(director.get());
  Frame();
  director->Stop();
  director.Reset();
  player_->SaveGlobal();
  return 0;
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

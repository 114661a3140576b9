#include "app/app.h"

#include <algorithm>

#include "app/sc_picture_host.h"

#include "core/class_ids.h"
#include "core/core_classes.h"
#include "core/config_info.h"
#include "core/counter.h"
#include "core/diagnostics.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/search_path.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "platform/timer.h"
#include "platform/virtual_keys.h"
#include "presentation/display/draw_target.h"
#include "presentation/fade/scene_fader.h"
#include "presentation/sprite/sprite_classes.h"
#include "presentation/text/startup_fonts.h"
#include "raster/bg.h"
#include "storage/storage_classes.h"

void InstallEngineClasses() {
  InstallCoreClasses();
  InstallStorageClasses();
  InstallRasterClasses();
  InstallDisplayClasses();
  InstallSpriteClasses();
  InstallFadeClasses();
  InstallImageClasses();
  InstallTextClasses();
  InstallSoundClasses();
}

namespace {

constexpr std::uint32_t kMainWindowStyle = 0x12CB0000u;  // visible, clip children, caption, menu, boxes
constexpr std::uint32_t kPumpWaitMs = 20000;
constexpr int kActivityThresholdMs = 200;
// The longest wait of a frame after frames that drew nothing: what the clock alone brings on (a
// blinking cursor, the end of a timed wait) shows at most this late.
constexpr std::uint32_t kStillWaitMs = 100;

// The application whose settings and data a lost display saves.
VeskApp* g_displayLostApp = nullptr;

}  // namespace

bool WINHAccel::Add(const ACCEL& entry) {
  entries_.push_back(entry);
  return true;
}

bool WINHAccel::Translate(const platform::Msg& msg) {
  if (!msg.hwnd || (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)) return false;
  platform::Backend& backend = msg.hwnd->GetBackend();
  const bool alt = (static_cast<unsigned long>(msg.lParam) >> 29) & 1;
  const bool control = backend.IsKeyHeld(VK_CONTROL), shift = backend.IsKeyHeld(VK_SHIFT);
  for (const ACCEL& a : entries_) {
    if (!(a.fVirt & FVIRTKEY) || a.key != msg.wParam) continue;
    if (alt != bool(a.fVirt & FALT) || control != bool(a.fVirt & FCONTROL) || shift != bool(a.fVirt & FSHIFT))
      continue;
    msg.hwnd->Send(WM_COMMAND, a.cmd, 0);
    return true;
  }
  return false;
}

bool VeskApp::Host::IsFullScreen() {
  bool full = false;
  if (app_.display_) app_.display_->GetMode(nullptr, nullptr, nullptr, &full);
  return full;
}

void VeskApp::Host::SetDisplayMode(int width, int height, int bits_per_pixel, bool full_screen) {
  if (app_.display_) app_.display_->SetMode(width, height, bits_per_pixel, full_screen);
}

void VeskApp::Host::SuppressInput() {
  if (app_.input_) app_.input_->Suppress();
}

VeskApp::VeskApp() {
  window_settings_.client_width = descriptor_.design_width;
  window_settings_.client_height = descriptor_.design_height;
  window_settings_.title = descriptor_.title;
}

VeskApp::~VeskApp() {
  if (g_displayLostApp == this) {
    platform::SetDisplayLostHandler(nullptr);
    g_displayLostApp = nullptr;
  }
  // The window may outlive the application (a service accessor can still hold it): it must
  // not call back into a destroyed application.
  if (window_ && windowHook_) window_->RemoveHook(windowHook_.get());
  windowHook_.Reset();
  activity_.reset();
  accel_.Clear();
  fontMaker_.Reset();
  seMng_.Reset();
  musicMng_.Reset();
  pcmDevice_.Reset();
  mouse_.Reset();
  input_.Reset();
  bgMng_.Reset();
  window_.Reset();
  clock_.Reset();
  rootJob_.Reset();
  display_.Reset();
}

HRESULT VeskApp::SetDescriptor(const AppDescriptor* descriptor, const AppWindowRecord* record) {
  if (descriptor) {
    descriptor_ = *descriptor;
    window_settings_.title = descriptor_.title;
    window_settings_.confirm_close = descriptor_.confirm_close;
    window_settings_.design_width = descriptor_.design_width;
    window_settings_.design_height = descriptor_.design_height;
  }
  if (record) {
    window_settings_.window_x = record->x;
    window_settings_.window_y = record->y;
    window_settings_.client_width = record->client_width;
    window_settings_.client_height = record->client_height;
    fullScreen_ = record->full_screen != 0;
    depth_ = record->depth;
  }
  return 0;
}

HRESULT VeskApp::LoadConfig(const char* file_name) {
  configFile_ = file_name ? file_name : "";
  StartupSettings s;
  s.module_folder = descriptor_.module_folder;
  s.window_x = window_settings_.window_x;
  s.window_y = window_settings_.window_y;
  s.full_screen = fullScreen_;
  s.depth = depth_;
  s.use_sse = descriptor_.use_sse;
  s.use_d3d = descriptor_.use_d3d;
  s.no_resolution_change = descriptor_.no_resolution_change;
  ::LoadConfig(file_name, s);
  descriptor_.module_folder = s.module_folder;
  window_settings_.window_x = s.window_x;
  window_settings_.window_y = s.window_y;
  fullScreen_ = s.full_screen;
  depth_ = s.depth;
  descriptor_.use_sse = s.use_sse;
  descriptor_.use_d3d = s.use_d3d;
  descriptor_.no_resolution_change = s.no_resolution_change;
  return 0;
}

HRESULT VeskApp::SaveConfig(const char* file_name) {
  StartupSettings s;
  s.window_x = window_settings_.window_x;
  s.window_y = window_settings_.window_y;
  s.full_screen = fullScreen_;
  s.depth = depth_;
  return ::SaveConfig(file_name, s);
}

void VeskApp::SaveOfLostDisplay() {
  VeskApp* app = g_displayLostApp;
  if (!app) return;
  if (!app->configFile_.empty()) {
    if (app->display_) {
      bool full = false;
      app->display_->GetMode(nullptr, nullptr, &app->depth_, &full);
      app->fullScreen_ = full;
    }
    app->SaveConfig(app->configFile_.c_str());
  }
  app->SaveOnLostDisplay();
}

void VeskApp::LoadRequiredModule(const char* file_name, int number) {
  std::string path = descriptor_.module_folder + file_name;
  // A bare name: beside the program first, then the current folder (dlopen searches neither).
  if (descriptor_.module_folder.empty()) {
    std::string found = platform::SearchPath(file_name);
    if (!found.empty()) path = found;
  }
  if (FAILED(LoadModules(path.c_str()))) FatalError(SJ("必要モジュールの呼び出しに失敗しました(%d)"), number);
}

void VeskApp::Init() {
  IGInterfaceMng* mng = GetInterfaceMng();
  EnsureTrailingSlash(descriptor_.module_folder);
  // The frame event starts set: the first frame step does not wait.
  eventSet_ = true;
  timerArmed_ = false;

  LoadRequiredModule("cipher.so", 3);
  LoadRequiredModule("picture.so", 7);

  CreateByClassId(CLSID_VeskCounter, clock_);
  if (clock_) {
    clock_->Init(0);
    VeskIfSingleton<IGCounter>::Set(SID_Counter, clock_.get());
    mng->RegisterInstance(SID_Counter, clock_.get());
  }

  const int w = descriptor_.design_width, h = descriptor_.design_height;
  CreateByClassId(CLSID_VeskWindow, window_);
  if (window_) {
    // Screens left of or above the primary one have negative coordinates.
    const platform::Rect screen = platform::GetBackend().GetVirtualScreen();
    AppWindowSettings& s = window_settings_;
    s.window_x = std::min(std::max(s.window_x, screen.left), screen.right - w);
    s.window_y = std::min(std::max(s.window_y, screen.top), screen.bottom - h);
    s.client_width = std::min(std::max(s.client_width, w / 100), w);
    s.client_height = std::min(std::max(s.client_height, h / 100), h);
    window_->Create(descriptor_.title.c_str(), kMainWindowStyle, s.window_x, s.window_y, w, h, nullptr,
                    descriptor_.window_class.c_str());
    windowHook_ = MakeCallbackProc(&VeskApp::WindowHook, this);
    window_->AddHook(windowHook_.get());
    mng->RegisterInstance(SID_Window, window_.get());
  }
  g_displayLostApp = this;
  platform::SetDisplayLostHandler(&VeskApp::SaveOfLostDisplay);

  accel_.Clear();
  accel_.Add({FVIRTKEY | FALT, VK_RETURN, kCommandToggle});

  if (SUCCEEDED(CreateByClassId(CLSID_VeskBgMng, bgMng_)) && bgMng_) mng->RegisterInstance(SID_BgMng, bgMng_.get());

  if (FAILED(CreateByClassId(CLSID_VeskDisplayDx9, display_)) || !display_)
    FatalError("%s", SJ("必要インターフェイスの取得に失敗しました(2)"));
  if (descriptor_.use_d3d) {
    const int type = descriptor_.no_resolution_change ? DISPLAY_TYPE_ACCELERATED_DESKTOP : DISPLAY_TYPE_ACCELERATED;
    if (FAILED(display_->Create(window_.get(), w, h, depth_, fullScreen_, w, h, 32, type)))
      descriptor_.use_d3d = descriptor_.no_resolution_change = false;
  }
  if (!descriptor_.use_d3d) display_->Create(window_.get(), w, h, depth_, fullScreen_, w, h, 32, DISPLAY_TYPE_WINDOW);
  rootJob_ = ref_ptr<VeskRootJob>(display_->GetRootJob());
  mng->RegisterInstance(SID_Display, display_.get());
  mng->RegisterInstance(SID_RootJob, rootJob_.get());
  platform::SetScriptProbe(&probe_);
  {
    ref_ptr<VeskScPictureHost> pictures(new VeskScPictureHost(display_.get()));
    mng->RegisterInstance(SID_ScPictureHost, pictures.get());
  }

  CreateByClassId(CLSID_VeskInput, input_);
  // The mouse hangs its sampling job on the registered root job as it is made.
  CreateByClassId(CLSID_VeskMouse, mouse_);
  if (input_) mng->RegisterInstance(SID_Input, input_.get());
  if (mouse_) mng->RegisterInstance(SID_Mouse, mouse_.get());
  if (input_) input_->Init(window_.get());
  if (mouse_) mouse_->Init(window_.get());
  if (rootJob_) rootJob_->SetInputDevices(mouse_.get(), input_.get());

  // The managers are made in any case and updated by every frame step; only with a sound
  // device are the three initialised and filed as services.
  CreateByClassId(CLSID_VeskPcmDevice, pcmDevice_);
  CreateByClassId(CLSID_VeskMusicMng, musicMng_);
  CreateByClassId(CLSID_VeskSeMng, seMng_);
  if (pcmDevice_) {
    pcmDevice_->Init(window_.get());
    if (musicMng_) musicMng_->Init(pcmDevice_.get());
    if (seMng_) seMng_->Init(pcmDevice_.get());
    mng->RegisterInstance(SID_PcmDevice, pcmDevice_.get());
    mng->RegisterInstance(SID_MusicMng, musicMng_.get());
    mng->RegisterInstance(SID_SeMng, seMng_.get());
  }

  CreateStartupFontMaker(fontMaker_);

  activity_ = std::make_unique<VeskTimeCounter>();
  activity_->Set(1000, 0);
}

int VeskApp::Term() {
  VeskRootJob* root = rootJob_.get();
  if (display_) {
    bool full = false;
    display_->GetMode(nullptr, nullptr, &depth_, &full);
    fullScreen_ = full;
    display_->Term();
    root = display_->GetRootJob();
  }
  if (root) root->FlushPass();
  if (platform::GetScriptProbe() == &probe_) platform::SetScriptProbe(nullptr);
  IGInterfaceMng* mng = GetInterfaceMng();
  HRESULT last = 0;
  if (!mng) return 0;
  for (const GUID* sid : {&SID_Display, &SID_ScPictureHost, &SID_RootJob, &SID_CounterAccessor, &SID_Window, &SID_BgMng, &SID_AppReserved,
                          &SID_Mouse, &SID_Input, &SID_PcmDevice, &SID_MusicMng, &SID_SeMng, &SID_FontMaker,
                          &SID_FontMaker2})
    last = mng->RegisterInstance(*sid, nullptr);
  return last;
}

bool VeskApp::IsActive() {
  HWND handle = window_ ? window_->GetHandle() : nullptr;
  return handle && handle->HasInputFocus() && activity_ && activity_->GetTime() > kActivityThresholdMs;
}

long VeskApp::PreTranslateMessage(const platform::Msg& msg) {
  if (!accel_.Translate(msg)) platform::GetBackend().DispatchMessage(msg);
  if (msg.message == WM_QUIT) RequestQuit(0);
  return 0;
}

long VeskApp::WindowHook(HWND hwnd, unsigned message, unsigned wParam, long lParam, VeskWindowCallbackInfo& info) {
  return appHook_.WindowHook(hwnd, message, wParam, lParam, info);
}

bool VeskApp::FrameEventSignalled() {
  if (eventSet_) return true;
  if (timerArmed_ && static_cast<std::int32_t>(platform::NowMs() - deadline_) >= 0) {
    timerArmed_ = false;
    eventSet_ = true;
  }
  return eventSet_;
}

bool VeskApp::FrameWasStill() {
  IGMultiRects* drawn = rootJob_ ? rootJob_->GetFrameDirtyRects() : nullptr;
  const std::size_t sprites = rootJob_ ? rootJob_->GetDrawList().size() : 0;
  const bool same = sprites == lastSprites_;
  lastSprites_ = sprites;
  // A shaken view, a mode switch or a window shown again reaches the screen with no sprite
  // redrawn: such a frame is as ordinary as one that moves a sprite.
  if (display_ && display_->PresentShowedChange()) return false;
  // What was presented says it all, whatever layers lie over the screen: a live one shows what
  // it draws, and a paused one (a frozen screen, the backlog's) shows nothing new until it is
  // live again. A scene set up under a frozen screen adds its sprites, which keeps its frames
  // ordinary; a staging step that must not wait says so (StepFrame).
  return drawn && drawn->GetCount() == 0 && same;
}

void VeskApp::PumpMessages() {
  platform::Backend& backend = platform::GetBackend();
  platform::Msg m;
  bool woken = false;
  while (backend.PeekMessage(&m)) {
    PreTranslateMessage(m);
    woken |= m.message != WM_TIMER;
  }
  platform::Timers().Pump();
  // Input or a window change: the frame after a still one comes as soon as an ordinary one
  // would. Timers keep their own pace and leave the wait as it is.
  if (woken && timerArmed_ && static_cast<std::int32_t>(deadline_ - ordinaryDeadline_) > 0) {
    deadline_ = ordinaryDeadline_;
    stillPeriod_ = 0;
    changeWake_ = false;
  }
}

void VeskApp::WaitForFrameEvent() {
  platform::Backend& backend = platform::GetBackend();
  // Reading the window's messages is not waiting: a frame that finds its event set already (a
  // period of 0, or work that outlasted the period) takes them too, or keys, clicks, the close
  // box and quit requests would not reach the game while anything on the screen moves.
  PumpMessages();
  // The event wins over messages that come while waiting.
  while (!FrameEventSignalled()) {
    std::uint32_t wait = kPumpWaitMs;
    if (timerArmed_) {
      const auto left = static_cast<std::int32_t>(deadline_ - platform::NowMs());
      wait = std::min<std::uint32_t>(wait, left > 0 ? static_cast<std::uint32_t>(left) : 0);
    }
    backend.WaitMessage(wait);
    if (FrameEventSignalled()) break;
    PumpMessages();
  }
  eventSet_ = false;  // auto-reset
}

void VeskApp::WakeForChange(std::uint32_t change) {
  changeWake_ = static_cast<std::int32_t>(change - ordinaryDeadline_) > 0;
  deadline_ = changeWake_ ? change : ordinaryDeadline_;
}

void VeskApp::Frame() {
  frameMeter_.Step();
  if (clock_) clock_->Tick();
  HWND handle = window_ ? window_->GetHandle() : nullptr;
  if (window_) {
    if (mouse_) mouse_->Update(IsActive());
    if (input_) input_->Update(IsActive());
  }
  if (seMng_) seMng_->Update();
  if (musicMng_) musicMng_->Update();
  if (activity_ && (!handle || !handle->HasInputFocus() || (platform::GetBackend().GetAsyncKeyState(VK_MENU) & 0x8000)))
    activity_->Set(0, 0);
  if (display_)
    display_->Present(true);
  else if (rootJob_)
    rootJob_->FramePass();
  std::uint32_t change = 0;
  const bool changeNoted = TakeNextChange(&change);
  const bool still = FrameWasStill();
  // Drawn only because a change came that was announced for now (a blink): once the next frame
  // shows nothing else moves, the still waits go on where they were.
  const bool announcedDraw = !still && wokeForChange_;
  const bool active = IsActive();
  platform::SleepMs(active ? 0 : 4);
  if (window_) {
    const int period = active ? activePeriod_ : inactivePeriod_;
    // The wait the last frame set is cut short by this frame: one that drew may go on moving and
    // gets its next frame as an ordinary one; a change announced comes on time.
    if (timerArmed_ && !still && static_cast<std::int32_t>(deadline_ - ordinaryDeadline_) > 0) {
      deadline_ = ordinaryDeadline_;
      changeWake_ = false;
    } else if (timerArmed_ && changeNoted && static_cast<std::int32_t>(change - deadline_) < 0) {
      WakeForChange(change);
    }
    WaitForFrameEvent();
    wokeForChange_ = changeWake_;
    // Timers whose expiry came while the frame worked (the sound device's among them).
    platform::Timers().Pump();
    // A frame that drew nothing shows that nothing moves until a timer, the clock or input says
    // so: each still frame in a row waits twice as long as the last, up to kStillWaitMs.
    const auto ordinary = static_cast<std::uint32_t>(std::max(period, 0));
    if (still) {
      stillPeriod_ = resumePeriod_ ? resumePeriod_
                                   : std::min(std::max(2 * stillPeriod_, std::max(ordinary, 1u)), std::max(kStillWaitMs, ordinary));
      resumePeriod_ = 0;
    } else {
      resumePeriod_ = announcedDraw ? std::max(stillPeriod_, resumePeriod_) : 0;
      stillPeriod_ = 0;
    }
    const std::uint32_t now = platform::NowMs();
    ordinaryDeadline_ = now + ordinary;
    if (period > 0 || stillPeriod_ > 0) {
      deadline_ = now + std::max(ordinary, stillPeriod_);
      // A timer that expires before then wakes the loop anyway: the still frame comes with it
      // rather than on a wake of its own.
      if (std::uint32_t due = 0; platform::Timers().NextDue(&due) &&
                                 static_cast<std::int32_t>(due - ordinaryDeadline_) > 0 &&
                                 static_cast<std::int32_t>(due - deadline_) < 0)
        deadline_ = due;
      // So does a change a job announced, though never before an ordinary frame would come.
      changeWake_ = false;
      if (changeNoted && static_cast<std::int32_t>(change - deadline_) < 0) WakeForChange(change);
      timerArmed_ = true;
    } else {
      eventSet_ = true;
      changeWake_ = false;
    }
    platform::SleepMs(0);
    if (clock_) clock_->SetPaused(false);
  }
  CheckQuit();
}

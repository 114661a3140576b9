// The engine's application: starts the services in their fixed order (clock, main window,
// image manager, display with the root job, keyboard and mouse, sound, fonts), runs the frame
// step that every wait of the system calls, and removes the services again at the end. It
// starts services of every subsystem, so it sits above them all; the game derives from it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/app_window_hook.h"
#include "core/counter.h"
#include "core/display.h"
#include "core/input.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "core/window.h"
#include "app/frame_meter.h"
#include "app/screen_probe.h"
#include "platform/backend.h"
#include "presentation/image/bg_mng.h"
#include "presentation/text/font_maker.h"
#include "sound/music_mng.h"
#include "sound/pcm_device.h"
#include "sound/se_mng.h"

// What the game tells the application about itself.
// Registers the class factories of every engine folder the application starts services from.
void InstallEngineClasses();

struct AppDescriptor {
  std::string title = "VESK2 APP";  // Shift-JIS; the caption
  std::string window_class;
  std::string module_folder = "./module/";
  int design_width = 800;
  int design_height = 600;
  bool confirm_close = false;
  bool use_sse = true;
  bool use_d3d = false;
  bool no_resolution_change = false;
};

// The window-mode record of the start-up settings.
struct AppWindowRecord {
  int x = 0;
  int y = 0;
  int client_width = 800;
  int client_height = 600;
  int full_screen = 0;
  int depth = 32;
};

// Accelerator flags and entries: a key with modifiers that becomes a window command.
inline constexpr std::uint8_t FVIRTKEY = 0x01;
inline constexpr std::uint8_t FSHIFT = 0x04;
inline constexpr std::uint8_t FCONTROL = 0x08;
inline constexpr std::uint8_t FALT = 0x10;
struct ACCEL {
  std::uint8_t fVirt;
  std::uint16_t key;
  std::uint16_t cmd;
};

class WINHAccel : public VeskObject {
 public:
  // Appends the entry. Returns true.
  bool Add(const ACCEL& entry);
  void Clear() { entries_.clear(); }
  // A key-down message matching an entry (the modifiers exactly) sends its command to the
  // window as WM_COMMAND; true then.
  bool Translate(const platform::Msg& msg);
  const std::vector<ACCEL>& Entries() const { return entries_; }

 private:
  std::vector<ACCEL> entries_;
};

// Service ids Term clears although nothing is filed under them.
inline constexpr GUID SID_AppReserved = MakeGuid("{F44C6C35-8D9E-4701-B66A-5C21C9428EAA}");

class VeskApp : public VeskAppBase {
 public:
  VeskApp();
  ~VeskApp() override;

  bool IsActive() override;
  void Frame() override;
  void Init() override;
  int Term() override;

  // The accelerator, then dispatch; WM_QUIT requests quitting. Returns 0.
  virtual long PreTranslateMessage(const platform::Msg& msg);
  virtual long WindowHook(HWND hwnd, unsigned message, unsigned wParam, long lParam, VeskWindowCallbackInfo& info);

  HRESULT SetDescriptor(const AppDescriptor* descriptor, const AppWindowRecord* record);
  // The start-up settings file ("config.cfg"): read before Run, written after it.
  HRESULT LoadConfig(const char* file_name);
  HRESULT SaveConfig(const char* file_name);
  IGDisplay* GetDisplay() { return display_.get(); }

  // The frame timer's periods (ms) while active and not; 0 runs frames back to back.
  void SetTimerPeriods(int active, int inactive) {
    activePeriod_ = active;
    inactivePeriod_ = inactive;
  }
  const AppDescriptor& Descriptor() const { return descriptor_; }
  const AppWindowSettings& WindowSettings() const { return window_settings_; }
  bool IsFullScreen() const { return fullScreen_; }
  int Depth() const { return depth_; }
  IGWindow* GetWindow() { return window_.get(); }
  VeskRootJob* GetRootJob() { return rootJob_.get(); }

 protected:
  // What a lost display leaves to save besides the settings file (the game's own data): called
  // once, right after that file, on the thread that met the broken connection, which is the
  // main thread, the only one that talks to the display. No window, display, sound or box may
  // be touched, and a failure stays silent: the process ends as this returns.
  virtual void SaveOnLostDisplay() {}

 private:
  class Host : public IGAppWindowHost {
   public:
    explicit Host(VeskApp& app) : app_(app) {}
    void RequestQuit() override { app_.RequestQuit(0); }
    bool IsFullScreen() override;
    void SetDisplayMode(int width, int height, int bits_per_pixel, bool full_screen) override;
    void SuppressInput() override;

   private:
    VeskApp& app_;
  };

  void LoadRequiredModule(const char* file_name, int number);
  // The display lost handler (platform/backend.h) of the running application: the settings file
  // written as the entry point writes it after a run, with the mode in force, then what
  // SaveOnLostDisplay saves.
  static void SaveOfLostDisplay();
  // The frame event: set by the deadline the frame timer armed, or at once.
  bool FrameEventSignalled();
  // The last frame pass changed no pixel and no layer is open.
  bool FrameWasStill();
  // Takes every waiting message and runs the due timers; input or a window change cuts a still
  // frame's wait back to an ordinary one.
  void PumpMessages();
  void WaitForFrameEvent();
  // The wait ends when an announced change is due, or with an ordinary frame if that comes later.
  void WakeForChange(std::uint32_t change);

  ref_ptr<IGDisplay> display_;
  ref_ptr<VeskRootJob> rootJob_;
  ref_ptr<IGCounter> clock_;
  ref_ptr<IGWindow> window_;
  ref_ptr<IGBgMng> bgMng_;
  ref_ptr<IGInput> input_;
  ref_ptr<IGMouse> mouse_;
  ref_ptr<IGPcmDevice> pcmDevice_;
  ref_ptr<IGMusicMng> musicMng_;
  ref_ptr<IGSeMng> seMng_;
  ref_ptr<IGFontMaker> fontMaker_;
  int activePeriod_ = 5;
  int inactivePeriod_ = 20;
  WINHAccel accel_;
  AppDescriptor descriptor_;
  AppWindowSettings window_settings_;  // window x, y and client size, with the descriptor's
  bool fullScreen_ = false;
  int depth_ = 32;
  std::string configFile_;  // the settings file LoadConfig read
  std::unique_ptr<VeskTimeCounter> activity_;
  FrameMeter frameMeter_;
  // Answers the input script's wait, click and dump lines while the root job exists.
  JobTreeProbe probe_;
  ref_ptr<IGWindowHook> windowHook_;
  Host host_{*this};
  VeskAppWindowHook appHook_{host_, window_settings_};
  bool eventSet_ = false;
  bool timerArmed_ = false;
  std::uint32_t deadline_ = 0;
  // The deadline an ordinary frame would have had: a still frame waits longer, until input cuts
  // its wait back to this.
  std::uint32_t ordinaryDeadline_ = 0;
  std::size_t lastSprites_ = 0;
  std::uint32_t stillPeriod_ = 0;  // the last still frame's wait; 0 after a frame that drew
  std::uint32_t resumePeriod_ = 0;  // the still wait to go back to after an announced change
  bool changeWake_ = false;         // the armed wait ends when an announced change is due
  bool wokeForChange_ = false;      // and the last one did
};

// The application: one object that starts the engine's services, drives every frame and shuts
// them down. There is no central loop: every routine that waits calls Frame on the current
// application (GetCurrentApp), and quitting unwinds them all by VeskAppQuitException up to Run.
// This is the base every application shares; VeskApp (app/app.h) adds the engine itself.
#pragma once
#include "core/object.h"
#include "core/ref_ptr.h"

struct IGApp : IUnknown {
  // Make current, Init, MainLoop (until it returns or quitting unwinds it), Term. Returns 0.
  virtual HRESULT Run() = 0;
  virtual bool IsRunning() = 0;
  virtual bool IsActive() = 0;
  // One frame step; throws VeskAppQuitException once quitting was requested.
  virtual void Frame() = 0;
  virtual void RequestQuit(int ignored) = 0;
  // A flag only the application's users read.
  virtual void SetFlag(bool flag) = 0;
  virtual bool GetFlag() = 0;
  virtual void Init() = 0;
  virtual int Term() = 0;
  virtual void MainLoop() = 0;
  virtual void SetCommandLine(const char* command_line) = 0;
};

class VeskException {
 public:
  explicit VeskException(int code) : code(code) {}
  virtual ~VeskException() = default;
  virtual const char* GetText() const { return ""; }
  int code;
};

// Thrown by the frame step when quitting was requested; caught only by Run.
class VeskAppQuitException : public VeskException {
 public:
  VeskAppQuitException() : VeskException(0) {}
};

class VeskAppBase : public VeskUnknown<IGApp> {
 public:
  HRESULT Run() override;
  bool IsRunning() override { return running_; }
  bool IsActive() override { return true; }
  // Only the quit check.
  void Frame() override;
  void RequestQuit(int) override { quit_ = true; }
  void SetFlag(bool flag) override { flag_ = flag; }
  bool GetFlag() override { return flag_; }
  void Init() override {}
  int Term() override { return 0; }
  void MainLoop() override {}
  void SetCommandLine(const char*) override {}

  bool IsQuitRequested() const { return quit_; }

 protected:
  // Throws VeskAppQuitException when quitting was requested.
  void CheckQuit();

 private:
  bool running_ = false;
  bool flag_ = true;
  bool quit_ = false;
};

struct IGAppManager : IUnknown {
  virtual HRESULT SetCurrentApp(IGApp* app) = 0;
  virtual IGApp* GetCurrentApp() = 0;
};

// Holds the current application; filed in the registry under SID_AppManager.
class VeskAppManager : public VeskUnknown<IGAppManager> {
 public:
  HRESULT SetCurrentApp(IGApp* app) override;
  IGApp* GetCurrentApp() override { return current_.get(); }

 private:
  ref_ptr<IGApp> current_;
};

inline constexpr GUID SID_AppManager = MakeGuid("{6AB09AE0-DE07-4B5D-B257-575987E7CFE3}");

// The current application, or null.
IGApp* GetCurrentApp();
// Asks a still-running current application to quit, then makes this one current (filing the
// manager when the registry has none). Returns 0.
HRESULT MakeCurrentApp(IGApp* app);

// For tests of blocking modes: a scene fader that only keeps a log ("capture", "fade <ms>",
// "cancel") with the frame times, and reports a fade running for its length of engine time;
// and the display as far as the scene-fade shortcuts reach it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/ref_ptr.h"

class LogFader : public VeskUnknown<IGSceneFader> {
 public:
  explicit LogFader(const int* now) : now_(now) {}
  void Start() override { log.push_back(std::to_string(*now_) + " capture"); }
  void SetPlugin(IGFaderPlugin* plugin, std::uint32_t duration) override {
    log.push_back(std::to_string(*now_) + " fade " + std::to_string(duration) + (plugin ? "" : " without plug-in"));
    end_ = *now_ + static_cast<int>(duration);
    running_ = true;
  }
  HRESULT Cancel() override {
    log.push_back(std::to_string(*now_) + " cancel");
    running_ = false;
    return 0;
  }
  bool IsStarted() override { return running_; }
  bool IsRunning() override {
    if (running_ && *now_ >= end_) running_ = false;
    return running_;
  }
  std::vector<std::string> log;

 private:
  const int* now_;
  int end_ = 0;
  bool running_ = false;
};

class LogFaderDisplay : public VeskUnknown<IGDisplay> {
 public:
  explicit LogFaderDisplay(IGSceneFader* fader) : fader_(fader) {}
  HRESULT Create(IGWindow*, int, int, int, bool, int, int, int, int) override { return 0; }
  HRESULT Term() override { return 0; }
  HRESULT SetMode(int, int, int, bool) override { return 0; }
  HRESULT SetScreenSize(int, int, int) override { return 0; }
  HRESULT SetViewRect(const BgRect*) override { return 0; }
  HRESULT GetViewRect(BgRect*) override { return E_FAIL; }
  HRESULT GetMode(int*, int*, int*, bool*) override { return E_FAIL; }
  HRESULT GetScreenSize(int*, int*, int*) override { return E_FAIL; }
  HRESULT Invalidate(const BgRect*) override { return 0; }
  IGWindow* GetWindow() override { return nullptr; }
  HRESULT CopyScreenTo(IGBg*) override { return E_FAIL; }
  HRESULT Present(bool) override { return 0; }
  VeskRootJob* GetRootJob() override { return nullptr; }
  IGDrawTarget* GetDrawTarget() override { return nullptr; }
  IGSceneFader* GetSceneFader() override { return fader_.get(); }

 private:
  ref_ptr<IGSceneFader> fader_;
};

// A frame host for the player's tests that answers every query with nothing and drives nothing;
// a test derives from it and replaces what it looks at.
#pragma once
#include <string>

#include "platform/sjis.h"
#include "scenario/frame_host.h"

class StubFrameHost : public VeskUnknown<IGScFrameHost> {
 public:
  HRESULT AttachObserver(VeskScObserveJob*) override { return S_OK; }
  HRESULT DetachObserver(VeskScObserveJob*) override { return S_OK; }
  const void* GetFocusJob() override { return nullptr; }
  bool HasInput() override { return true; }
  std::uint32_t GetKeyState(std::uint32_t) override { return 0; }
  void SetMasterVolume(std::int32_t) override {}
  void SetMusicVolume(std::int32_t) override {}
  void SetSeVolume(std::int32_t) override {}
  bool IsFadeRunning() override { return false; }
  bool IsAppActive() override { return true; }
  bool GetPointerFollow(const void*, ScFocusGeometry*) override { return false; }
  void MovePointer(std::int32_t, std::int32_t) override {}
  void SetCursorHideDelay(std::int32_t) override {}
};

// A text panel that appends what it is given, in UTF-8, to a string the test keeps.
class TextPanelStub : public VeskUnknown<IGScTextPanel> {
 public:
  explicit TextPanelStub(std::string* sink) : sink_(sink) {}
  void AddText(const char* sjis) override { *sink_ += platform::ToUtf8(sjis); }

 private:
  std::string* sink_;
};

// The display service as the engine core drives it: the frame step presents through it, the
// application creates it and shuts it down, and the scene-fade shortcuts reach its scene fader.
// The presentation classes implement these interfaces.
#pragma once
#include <cstdint>

#include "core/geometry.h"
#include "core/object.h"

struct IGBg;
struct IGDrawTarget;
struct IGWindow;
class VeskRootJob;

// Display types of Create: the window output, the accelerated output, and the accelerated
// output shown full screen at the desktop's resolution.
inline constexpr int DISPLAY_TYPE_WINDOW = 0;
inline constexpr int DISPLAY_TYPE_ACCELERATED = 1;
inline constexpr int DISPLAY_TYPE_ACCELERATED_DESKTOP = 2;

// Type codes of fade plug-ins.
inline constexpr std::uint32_t FADER_TYPE_BLEND = 0xE001;
inline constexpr std::uint32_t FADER_TYPE_SHAPE = 0x3001;

// A transition from the frozen old screen to the live new one. The scene fader calls it frame by
// frame: Start in the first frame after it is set, Update from the second (elapsed clamped to the
// duration), Prepare and the first Draw in the third; End when the fade ends or is cancelled.
struct IGFaderPlugin : IUnknown {
  virtual std::uint32_t GetType() = 0;
  virtual void Start(std::uint32_t duration, IGBg* old_picture) = 0;
  virtual void Prepare(std::uint32_t duration, IGBg* old_picture, IGBg* new_picture) = 0;
  virtual void Update(std::uint32_t duration, std::uint32_t elapsed, IGBg* new_picture) = 0;
  virtual void End() = 0;
  // Writes the blended picture into the clip rectangle of the destination.
  virtual void Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) = 0;
};

struct IGSceneFader : IUnknown {
  // Freezes the current screen (from the next frame pass on); nothing while a fade is prepared
  // or running, or without a root job.
  virtual void Start() = 0;
  // Starts the fade from the frozen screen; nothing unless Start froze one.
  virtual void SetPlugin(IGFaderPlugin* plugin, std::uint32_t duration) = 0;
  // Ends a frozen screen or a running fade at once. Returns 0.
  virtual HRESULT Cancel() = 0;
  virtual bool IsStarted() = 0;
  // True from Start until the fade ends.
  virtual bool IsRunning() = 0;
};

struct IGDisplay : IUnknown {
  // Binds to the window (null: the display makes one of its own), requests the mode and the
  // screen size and presents once. Returns the first Present's result.
  virtual HRESULT Create(IGWindow* window, int width, int height, int depth, bool full_screen, int screen_width,
                         int screen_height, int screen_depth, int display_type) = 0;
  // Back to window mode, releases the output and leaves the window. Returns 0.
  virtual HRESULT Term() = 0;
  // Requested; switched by the next Present.
  virtual HRESULT SetMode(int width, int height, int depth, bool full_screen) = 0;
  virtual HRESULT SetScreenSize(int width, int height, int depth) = 0;
  // Null: the whole requested screen.
  virtual HRESULT SetViewRect(const BgRect* rect) = 0;
  virtual HRESULT GetViewRect(BgRect* rect) = 0;
  // The requested mode; each pointer may be null.
  virtual HRESULT GetMode(int* width, int* height, int* depth, bool* full_screen) = 0;
  virtual HRESULT GetScreenSize(int* width, int* height, int* depth) = 0;
  // Adds to the area copied by the next Present; null: everything.
  virtual HRESULT Invalidate(const BgRect* rect) = 0;
  virtual IGWindow* GetWindow() = 0;
  // Copies the screen image into the image; E_FAIL without one.
  virtual HRESULT CopyScreenTo(IGBg* image) = 0;
  // One frame: with tick, the root job's frame pass; then the mode and view changes, and the
  // changed part of the screen to the output. Returns 0.
  virtual HRESULT Present(bool tick) = 0;
  // Whether the last Present put anything on the output: a redrawn area, and as much a moved
  // view, a mode switch or an invalidated window, which no sprite redraws. A display that cannot
  // tell answers false, and the frame step goes by the root job's redrawn areas alone.
  virtual bool PresentShowedChange() { return false; }
  virtual VeskRootJob* GetRootJob() = 0;
  virtual IGDrawTarget* GetDrawTarget() = 0;
  virtual IGSceneFader* GetSceneFader() = 0;
};

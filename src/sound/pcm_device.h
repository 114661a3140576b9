// The sound device: owns the software mixer and the output that pulls from it, creates the
// static and streamed sound objects, holds the master volume every sound object applies, and
// runs its streams' passes on a timer whose messages reach the main thread through the owner's
// pump: every 50 ms while a stream changes (starts, fades, ends, takes a new volume), every
// 500 ms while all of them play on steadily, and no timer at all while none plays, so that a
// still screen wakes nothing here. Without a sound card it stays usable and hands out silent
// objects.
#pragma once
#include <cstdint>
#include <memory>
#include <set>

#include "core/class_ids.h"  // CLSID_VeskPcmDevice, SID_PcmDevice
#include "core/ref_ptr.h"
#include "core/root_job.h"
#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/timer.h"
#include "sound/pcm_base.h"
#include "sound/wav_stream.h"

struct IGWindow;
class VeskRootJob;

// What a secondary buffer is made from.
struct SoundBufferDesc {
  std::uint32_t flags = 0;  // platform::DSBCAPS_*
  std::uint32_t bytes = 0;
  const WaveFormat* format = nullptr;
};

struct IGPcmDevice : IUnknown {
  // Opens the sound output. E_FAIL without a sound card (the device is then silent); the
  // caller goes on either way.
  virtual HRESULT Init(IGWindow* window) = 0;
  // Stops every live sound and the timer and closes the output; from then on new sounds are
  // silent. May run more than once. Returns 0.
  virtual HRESULT Term() = 0;
  // The mixer always delivers 16-bit stereo at 44100 Hz and the output converts for the card,
  // so there is nothing to set. Returns 0.
  virtual HRESULT SetPrimaryFormat(std::uint16_t bits, std::uint32_t samples_per_sec, std::uint16_t channels) = 0;
  // Stores the master volume and applies it again to every live sound. Returns 0.
  virtual HRESULT SetMasterVolume(std::int32_t volume) = 0;
  virtual std::int32_t GetMasterVolume() = 0;
  // A new sound object (one reference for the caller); a silent one without a sound card.
  virtual HRESULT CreatePcmMem(IGPcmMem** out) = 0;
  virtual HRESULT CreatePcmStream(IGPcmStream** out) = 0;
  // A new buffer in the device's mixer. Every buffer is a software one: DSBCAPS_STATIC is
  // replaced by DSBCAPS_LOCSOFTWARE. E_FAIL without a sound card or for a format the mixer
  // does not play.
  virtual HRESULT CreateSoundBuffer(const SoundBufferDesc& desc, std::unique_ptr<platform::SoundBuffer>* out) = 0;
  // The device's own job tree, run on every pass of its timer: streamed sounds hang their pump
  // jobs here and ask for the passes they need (VeskPcmDevice::WantPass). Null before Init and
  // after Term.
  virtual VeskRootJob* GetRootJob() = 0;
};

// The product of two volumes: floor((a + 10000) * (b + 10000) / 10000) - 10000, truncating.
constexpr std::int32_t CombineVolumes(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>((std::int64_t(a) + 10000) * (std::int64_t(b) + 10000) / 10000 - 10000);
}

class VeskPcmDevice : public VeskUnknown<IGPcmDevice> {
 public:
  VeskPcmDevice() = default;
  VeskPcmDevice(const VeskPcmDevice&) = delete;
  VeskPcmDevice& operator=(const VeskPcmDevice&) = delete;
  ~VeskPcmDevice() override;

  HRESULT Init(IGWindow* window) override;
  HRESULT Term() override;
  HRESULT SetPrimaryFormat(std::uint16_t, std::uint32_t, std::uint16_t) override { return 0; }
  HRESULT SetMasterVolume(std::int32_t volume) override;
  std::int32_t GetMasterVolume() override { return master_volume_; }
  HRESULT CreatePcmMem(IGPcmMem** out) override;
  HRESULT CreatePcmStream(IGPcmStream** out) override;
  HRESULT CreateSoundBuffer(const SoundBufferDesc& desc, std::unique_ptr<platform::SoundBuffer>* out) override;
  VeskRootJob* GetRootJob() override { return root_job_.get(); }

  // Brings play cursors up to what the output has consumed (the virtual output mixes up to
  // the virtual clock here; a real device needs nothing).
  void SyncOutput();
  // The timer's message: one pass of the device's job tree, then the timer the pass asked for.
  void OnTimer();
  // The next pass within ms (kBusyPassMs or kSteadyPassMs). During a pass each stream that goes
  // on asks again; a pass in which none asks stops the timer. Outside a pass the timer is
  // brought forward when it would come later.
  void WantPass(std::uint32_t ms);
  static constexpr std::uint32_t kBusyPassMs = 50;
  static constexpr std::uint32_t kSteadyPassMs = 500;
  // Sound objects leave the live set as they are destroyed.
  void RemoveLiveObject(IGPcmBase* object) { live_.erase(object); }

 private:
  platform::AudioMixer mixer_;  // outlives every buffer: sound objects hold the device
  std::unique_ptr<platform::AudioOutput> output_;
  // Starts the timer anew with this period unless it runs with it already (keeping its phase);
  // periods are whole steps of kBusyPassMs.
  void Arm(std::uint32_t period_ms);
  void Disarm();

  platform::TimerService* timers_ = nullptr;  // the service the timer runs on
  unsigned timer_ = 0;
  std::uint32_t period_ = 0;    // of the running timer
  std::uint32_t origin_ = 0;    // NowMs at Init: the passes' steps count from here
  bool in_pass_ = false;
  std::uint32_t wanted_ = 0;  // the shortest period asked for during the pass; 0 none
  std::int32_t master_volume_ = 0;
  std::set<IGPcmBase*> live_;
  ref_ptr<VeskRootJob> root_job_;
};

// The device filed as a service while the application runs (no new reference), or null.
IGPcmDevice* GetPcmDeviceService();

// Fills the engine-class slots of the sound classes (decoder, device, music and effects).
void InstallSoundClasses();

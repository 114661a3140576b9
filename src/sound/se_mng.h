// Sound effects. Short effects used again and again are loaded once under a number with a
// fixed count of voices, copies of one decoding; playing takes a free voice or steals the one
// started longest ago. Any other effect, and every looping one, plays streamed from its file.
// Every play gets an id (counting from 0) by which it is stopped, tested and given a volume of
// its own, which multiplies with the volume of all effects. Main thread; the frame step calls
// Update once a frame.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/class_ids.h"  // CLSID_VeskSeMng, SID_SeMng
#include "core/ref_ptr.h"
#include "sound/pcm_base.h"
#include "sound/pcm_device.h"

struct IGSeMng : IUnknown {
  // Term, then keeps the device. Returns 0.
  virtual HRESULT Init(IGPcmDevice* device) = 0;
  // Ends and forgets every play, releases the device, volumes 0, enabled, ids from 0 again;
  // the loaded sounds stay. Returns 0.
  virtual HRESULT Term() = 0;
  virtual HRESULT GetPcmDevice(IGPcmDevice** out) = 0;
  // Loads the file under the number with that many voices (at least 1). A file that does not
  // load gives silent voices. Returns 0.
  virtual HRESULT Load(std::int32_t number, const char* file, std::int32_t voices) = 0;
  // Counts the frame and lets go of the plays that have ended. Returns 0.
  virtual HRESULT Update() = 0;
  // Plays the file streamed; *play_id (may be null) is its id, -1 on failure. 0 or the
  // stream's failure.
  virtual HRESULT PlayStream(const char* file, std::uint8_t loop, std::int32_t* play_id) = 0;
  // Plays the sound of the number on a voice (looping: streamed). Once per number and frame;
  // a second call in the frame answers 0 with *play_id -1. E_FAIL for an unknown number.
  virtual HRESULT Play(std::int32_t number, std::uint8_t loop, std::int32_t* play_id) = 0;
  virtual HRESULT Stop(std::int32_t play_id) = 0;
  virtual std::uint8_t IsPlaying(std::int32_t play_id) = 0;
  // Stops every voice of the number (not its streamed plays); E_FAIL when unknown.
  virtual HRESULT StopSound(std::int32_t number) = 0;
  virtual std::uint8_t IsSoundPlaying(std::int32_t number) = 0;
  virtual HRESULT StopAll() = 0;
  // Disabled, new plays stay silent but still get their ids.
  virtual HRESULT SetEnable(std::uint8_t enabled) = 0;
  virtual HRESULT SetVolume(std::int32_t volume) = 0;
  virtual HRESULT SetDefaultPlayVolume(std::int32_t volume) = 0;
  virtual std::uint8_t IsEnabled() = 0;
  virtual std::int32_t GetVolume() = 0;
  virtual std::int32_t GetDefaultPlayVolume() = 0;
  virtual HRESULT SetPlayVolume(std::int32_t play_id, std::int32_t volume) = 0;
  // The volume last set on the play's sound (combined with the effect volume); 0 when the
  // play is not listed.
  virtual std::int32_t GetPlayVolume(std::int32_t play_id) = 0;
};

// The sound-effect manager filed as a service while the application runs (no new reference), or
// null.
IGSeMng* GetSeMng();

class VeskSeMng : public VeskUnknown<IGSeMng> {
 public:
  struct PlayingInfo {
    ref_ptr<IGPcmBase> sound;
    std::uint8_t loop = 0;
    bool playing = false;
    std::uint32_t start_stamp = 0;
    std::int32_t play_id = -1;
    std::int32_t play_volume = 0;
  };

  VeskSeMng() = default;
  VeskSeMng(const VeskSeMng&) = delete;
  VeskSeMng& operator=(const VeskSeMng&) = delete;
  ~VeskSeMng() override;

  HRESULT Init(IGPcmDevice* device) override;
  HRESULT Term() override;
  HRESULT GetPcmDevice(IGPcmDevice** out) override;
  HRESULT Load(std::int32_t number, const char* file, std::int32_t voices) override;
  HRESULT Update() override;
  HRESULT PlayStream(const char* file, std::uint8_t loop, std::int32_t* play_id) override;
  HRESULT Play(std::int32_t number, std::uint8_t loop, std::int32_t* play_id) override;
  HRESULT Stop(std::int32_t play_id) override;
  std::uint8_t IsPlaying(std::int32_t play_id) override;
  HRESULT StopSound(std::int32_t number) override;
  std::uint8_t IsSoundPlaying(std::int32_t number) override;
  HRESULT StopAll() override;
  HRESULT SetEnable(std::uint8_t enabled) override;
  HRESULT SetVolume(std::int32_t volume) override;
  HRESULT SetDefaultPlayVolume(std::int32_t volume) override;
  std::uint8_t IsEnabled() override { return enabled_; }
  std::int32_t GetVolume() override { return volume_; }
  std::int32_t GetDefaultPlayVolume() override { return default_play_volume_; }
  HRESULT SetPlayVolume(std::int32_t play_id, std::int32_t volume) override;
  std::int32_t GetPlayVolume(std::int32_t play_id) override;

 private:
  using Info = std::shared_ptr<PlayingInfo>;
  struct Sound {
    std::string file;
    std::vector<Info> voices;
    bool started_this_frame = false;
  };

  void StartEntry(const Info& info, std::int32_t* play_id);
  void StopEntry(const Info& info);
  // The listed play of that id, or null.
  Info Find(std::int32_t play_id) const;

  ref_ptr<IGPcmDevice> device_;
  std::map<std::int32_t, Sound> sounds_;
  std::map<std::int32_t, Info> plays_;
  std::int32_t volume_ = 0;
  std::int32_t default_play_volume_ = 0;
  std::uint8_t enabled_ = 1;
  std::uint32_t frame_count_ = 1;
  std::int32_t next_play_id_ = 0;
};

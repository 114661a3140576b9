// The background music: one current track at a time, streamed and looping at the file's
// "loop" label, changed with a fade-out of the old track and a fade-in of the new one, and not
// restarted when the same file is asked for again. Besides the current track at most two older
// ones are listed while they fade out. The music volume of the settings and a scene volume that
// page effects ramp multiply; an enable switch fades the music out and back in. Main thread;
// the frame step calls Update once a frame.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "core/class_ids.h"  // CLSID_VeskMusicMng, SID_MusicMng
#include "core/ref_ptr.h"
#include "sound/pcm_base.h"
#include "sound/pcm_device.h"

struct IGMusicMng : IUnknown {
  // Term, then keeps the device (null leaves none). Returns 0.
  virtual HRESULT Init(IGPcmDevice* device) = 0;
  // Releases the device; aliases and tracks go (their sound ends at once); volumes 0, enabled.
  virtual HRESULT Term() = 0;
  // The device with one reference for the caller; E_FAIL without one.
  virtual HRESULT GetPcmDevice(IGPcmDevice** out) = 0;
  // A null file name removes the alias. Names compare exactly.
  virtual HRESULT SetAlias(const char* alias, const char* file) = 0;
  // PlayFile of the alias's file; an unknown alias stops the music with fade_out_ms.
  virtual HRESULT PlayAlias(const char* alias, std::uint8_t loop, std::uint32_t fade_in_ms, std::uint32_t fade_out_ms,
                            std::uint32_t start_sample) = 0;
  // Music from an open stream (read from its beginning); the same stream object again goes on
  // playing. Returns 0.
  virtual HRESULT PlayStream(IGStream* stream, std::uint8_t loop, std::uint32_t fade_in_ms, std::uint32_t fade_out_ms,
                             std::uint32_t start_sample) = 0;
  // Music from a file; the file of the current track (letter case aside) goes on playing
  // untouched. 0, or the stream's failure.
  virtual HRESULT PlayFile(const char* file, std::uint8_t loop, std::uint32_t fade_in_ms, std::uint32_t fade_out_ms,
                           std::uint32_t start_sample) = 0;
  // The current track is no longer active and fades out. Returns 0.
  virtual HRESULT Stop(std::uint32_t fade_out_ms) = 0;
  // 1 when the current track is active and its stream plays.
  virtual std::int32_t IsPlaying() = 0;
  // Switches the music off or on with 500 ms fades. Returns 0.
  virtual HRESULT SetEnable(std::uint8_t enabled) = 0;
  virtual HRESULT SetVolume(std::int32_t volume) = 0;
  virtual HRESULT SetSceneVolume(std::int32_t volume) = 0;
  virtual std::uint8_t IsEnabled() = 0;
  virtual std::int32_t GetVolume() = 0;
  virtual std::int32_t GetSceneVolume() = 0;
  // Drops the tracks whose stream has stopped. Returns 0.
  virtual HRESULT Update() = 0;
  // The current track's play position; 0 when unknown.
  virtual std::uint32_t GetPositionMs() = 0;
  // The current track's stream fills what the record asks for; 1 for a null record.
  virtual HRESULT GetPlayInfo(PcmPlayInfo* info) = 0;
  // The current track's length; 0 without one.
  virtual std::uint32_t GetLengthMs() = 0;
};

// The music manager filed as a service while the application runs (no new reference), or null.
IGMusicMng* GetMusicMng();

class VeskMusicMng : public VeskUnknown<IGMusicMng> {
 public:
  // Fade times of the enable switch.
  static constexpr std::uint32_t kEnableFadeMs = 500;

  VeskMusicMng() = default;
  VeskMusicMng(const VeskMusicMng&) = delete;
  VeskMusicMng& operator=(const VeskMusicMng&) = delete;
  ~VeskMusicMng() override;

  HRESULT Init(IGPcmDevice* device) override;
  HRESULT Term() override;
  HRESULT GetPcmDevice(IGPcmDevice** out) override;
  HRESULT SetAlias(const char* alias, const char* file) override;
  HRESULT PlayAlias(const char* alias, std::uint8_t loop, std::uint32_t fade_in_ms, std::uint32_t fade_out_ms,
                    std::uint32_t start_sample) override;
  HRESULT PlayStream(IGStream* stream, std::uint8_t loop, std::uint32_t fade_in_ms, std::uint32_t fade_out_ms,
                     std::uint32_t start_sample) override;
  HRESULT PlayFile(const char* file, std::uint8_t loop, std::uint32_t fade_in_ms, std::uint32_t fade_out_ms,
                   std::uint32_t start_sample) override;
  HRESULT Stop(std::uint32_t fade_out_ms) override;
  std::int32_t IsPlaying() override;
  HRESULT SetEnable(std::uint8_t enabled) override;
  HRESULT SetVolume(std::int32_t volume) override;
  HRESULT SetSceneVolume(std::int32_t volume) override;
  std::uint8_t IsEnabled() override { return enabled_; }
  std::int32_t GetVolume() override { return volume_; }
  std::int32_t GetSceneVolume() override { return scene_volume_; }
  HRESULT Update() override;
  std::uint32_t GetPositionMs() override;
  HRESULT GetPlayInfo(PcmPlayInfo* info) override;
  std::uint32_t GetLengthMs() override;

 private:
  struct Track {
    bool active = true;
    std::uint8_t loop = 0;
    std::uint32_t start = 0;
    ref_ptr<IGStream> source;  // set when played from a stream
    std::string file;          // set when played by name
    ref_ptr<IGPcmStream> pcm;
    // Told to fade out: a later stop leaves its fade as it is.
    bool fading = false;
  };

  // The common course of PlayFile and PlayStream once the same music was ruled out.
  HRESULT PlayTrack(Track track, std::uint32_t fade_in_ms, std::uint32_t fade_out_ms);
  // Starts the current track's stream afresh from its start position.
  HRESULT StartCurrent(std::uint32_t fade_in_ms);
  void FadeOutCurrent(std::uint32_t fade_out_ms);
  std::int32_t EffectiveVolume() const { return CombineVolumes(volume_, scene_volume_); }
  // Ends every track's sound at once and forgets them.
  void ClearTracks();

  ref_ptr<IGPcmDevice> device_;
  std::map<std::string, std::string> aliases_;
  std::list<Track> tracks_;  // the current one first
  std::int32_t volume_ = 0;
  std::int32_t scene_volume_ = 0;
  std::uint8_t enabled_ = 1;
};

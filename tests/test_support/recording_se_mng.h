// A sound-effect manager that plays nothing and keeps what it was told: the streams started,
// each play's volume over time (with the engine time of the call) and the stops. Plays go on
// until stopped or ended by the test.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "sound/se_mng.h"

class RecordingSeMng : public VeskUnknown<IGSeMng> {
 public:
  struct Record {
    std::string file;
    bool loop = false;
    bool playing = true;
    std::vector<std::int32_t> volumes;  // every SetPlayVolume in order
  };
  HRESULT Init(IGPcmDevice*) override { return 0; }
  HRESULT Term() override { return 0; }
  HRESULT GetPcmDevice(IGPcmDevice** out) override {
    *out = nullptr;
    return E_FAIL;
  }
  HRESULT Load(std::int32_t, const char*, std::int32_t) override { return 0; }
  HRESULT Update() override { return 0; }
  HRESULT PlayStream(const char* file, std::uint8_t loop, std::int32_t* play_id) override {
    if (fail_files.count(file)) {
      if (play_id) *play_id = -1;
      return E_FAIL;
    }
    const std::int32_t id = static_cast<std::int32_t>(plays.size());
    plays.push_back({file, loop != 0, true, {}});
    if (play_id) *play_id = id;
    return 0;
  }
  HRESULT Play(std::int32_t, std::uint8_t, std::int32_t* play_id) override {
    if (play_id) *play_id = -1;
    return E_FAIL;
  }
  HRESULT Stop(std::int32_t id) override {
    if (Valid(id)) {
      plays[id].playing = false;
      stops.push_back(id);
    }
    return 0;
  }
  std::uint8_t IsPlaying(std::int32_t id) override { return Valid(id) && plays[id].playing; }
  HRESULT StopSound(std::int32_t) override { return E_FAIL; }
  std::uint8_t IsSoundPlaying(std::int32_t) override { return 0; }
  HRESULT StopAll() override { return 0; }
  HRESULT SetEnable(std::uint8_t) override { return 0; }
  HRESULT SetVolume(std::int32_t) override { return 0; }
  HRESULT SetDefaultPlayVolume(std::int32_t) override { return 0; }
  std::uint8_t IsEnabled() override { return 1; }
  std::int32_t GetVolume() override { return 0; }
  std::int32_t GetDefaultPlayVolume() override { return 0; }
  HRESULT SetPlayVolume(std::int32_t id, std::int32_t volume) override {
    if (Valid(id)) plays[id].volumes.push_back(volume);
    return 0;
  }
  std::int32_t GetPlayVolume(std::int32_t id) override {
    return Valid(id) && !plays[id].volumes.empty() ? plays[id].volumes.back() : 0;
  }
  // Files under it the stream does not open.
  std::map<std::string, bool> fail_files;
  std::vector<Record> plays;
  std::vector<std::int32_t> stops;

 private:
  bool Valid(std::int32_t id) const { return id >= 0 && id < static_cast<std::int32_t>(plays.size()); }
};

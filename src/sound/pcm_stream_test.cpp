#include "sound/pcm_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/message_box.h"
#include "test_support/sdl_dummy_audio.h"
#include "test_support/sound_device_test_env.h"

namespace {

using namespace sound_test;
using Samples = std::vector<std::int16_t>;

class PcmStreamTest : public SoundDeviceTest {};

// Index of the first difference, or -1.
std::int64_t FirstDifference(const Samples& a, const Samples& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<std::int64_t>(i);
  return a.size() == b.size() ? -1 : static_cast<std::int64_t>(n);
}

TEST_F(PcmStreamTest, ALoopingTrackPlaysAMinuteWithoutAGapAndLoopsAtItsCue) {
  const std::uint32_t kFrames = 100003, kLoop = 33331;
  const Samples sound = Ramp(kFrames, 2);
  auto stream = Stream(PcmWav(sound, 2, 44100, {{"loop", kLoop}}));
  EXPECT_EQ(stream->GetLengthMs(), 2267u);
  Capture();
  ASSERT_EQ(stream->Play(1), 0);  // fade-in 0: full level from the first sample
  EXPECT_EQ(stream->IsPlaying(), 1);
  Run(60000);
  EXPECT_EQ(stream->IsPlaying(), 1);
  const Samples& out = Captured();
  ASSERT_EQ(out.size(), 2u * 44100 * 60);
  Samples expected(out.size());
  for (std::size_t f = 0; f < out.size() / 2; ++f) {
    const std::size_t at = f < kFrames ? f : kLoop + (f - kFrames) % (kFrames - kLoop);
    expected[2 * f] = sound[2 * at];
    expected[2 * f + 1] = sound[2 * at + 1];
  }
  EXPECT_EQ(FirstDifference(out, expected), -1);
}

// Slow formats and compressed ones: a minute of the stream is exactly what the whole sound
// decoded into memory gives when it loops, so the ring never ran dry or overtook its data.
TEST_F(PcmStreamTest, SlowAndCompressedTracksNeverRunDry) {
  std::vector<std::uint8_t> bytes8(8000 * 5 + 123);
  for (std::size_t i = 0; i < bytes8.size(); ++i) bytes8[i] = static_cast<std::uint8_t>(128 + 100 * std::sin(i * 0.05));
  WavContents slow;
  slow.format = PcmFormat(1, 8000, 8);
  slow.data = bytes8;
  const Samples music = Sine(44100 * 3 + 17, 2, 330, 44100);
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"8 kHz 8-bit mono", WriteWav(slow)},
      {"11025 Hz mono", PcmWav(Sine(11025 * 3 + 5, 1, 440, 11025), 1, 11025)},
      {"Ogg Vorbis", WriteWav(VorbisWavContents(EncodeOggVorbis(music.data(), 44100 * 3 + 17, 2, 44100, 0.3f), 2,
                                                44100, 44100 * 3 + 17))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Capture();
    auto mem = Mem(c.file);
    ASSERT_EQ(mem->Play(1), 0);
    Run(60000);
    mem->Stop();
    const Samples reference = Captured();
    ASSERT_EQ(reference.size(), 2u * 44100 * 60);

    auto stream = Stream(c.file);
    Capture();
    ASSERT_EQ(stream->Play(1), 0);
    Run(60000);
    stream->StopNow();
    EXPECT_EQ(FirstDifference(Captured(), reference), -1);
  }
}

// A platform message box keeps the main thread in its modal loop; the streams go on being
// refilled there, so ten seconds of an open box neither replay the ring nor leave a gap.
TEST_F(PcmStreamTest, StreamsPlayOnWhileAMessageBoxIsOpen) {
  const Samples sound = Ramp(44100 * 14, 2);
  auto stream = Stream(PcmWav(sound, 2, 44100));
  Capture();
  ASSERT_EQ(stream->Play(1), 0);
  Run(1000);
  platform::headless::ClearMessageBoxes();
  platform::headless::QueueMessageBoxAnswer(platform::IDCANCEL, 10000);
  EXPECT_EQ(platform::ShowMessageBox(nullptr, "quit?", "game", platform::MB_OKCANCEL), platform::IDCANCEL);
  EXPECT_EQ(time_.clock().NowMs(), 12000u);
  Run(1000);
  const Samples& out = Captured();
  ASSERT_EQ(out.size(), 2u * 44100 * 12);
  EXPECT_EQ(FirstDifference(out, Samples(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(out.size()))), -1);
}

TEST_F(PcmStreamTest, AShortSoundPlaysOnceAndStopsWithSilenceAfterIt) {
  const Samples sound = Ramp(4410, 2);  // 100 ms: far less than the half ring prefilled
  auto stream = Stream(PcmWav(sound, 2, 44100));
  Capture();
  stream->Play(0);
  Run(100);
  EXPECT_EQ(stream->IsPlaying(), 1);
  Run(100);  // the next refills see the cursor past the last written byte
  EXPECT_EQ(stream->IsPlaying(), 0);
  Run(200);
  const Samples& out = Captured();
  ASSERT_GE(out.size(), sound.size());
  EXPECT_EQ(Samples(out.begin(), out.begin() + sound.size()), sound);
  for (std::size_t i = sound.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

// The level of a constant sound of 10000 right after the pump at ms since the start.
class StreamLevels {
 public:
  explicit StreamLevels(const Samples& out) : out_(out) {}
  std::int16_t At(std::uint32_t ms) const { return out_.at(2 * (std::size_t(ms) * 441 / 10 + 5)); }

 private:
  const Samples& out_;
};

TEST_F(PcmStreamTest, FadesRunLinearlyInDecibelsBetweenFullAndPointSix) {
  auto stream = Stream(PcmWav(Samples(2 * 44100 * 2, 10000), 2, 44100));
  stream->SetFadeTimes(1000, 500);
  Capture();
  stream->Play(1);
  Run(2000);
  stream->SetVolume(-2000);  // applied at the next pump
  Run(1000);
  stream->SetVolume(0);
  Run(1000);
  stream->Stop();  // at 4000 ms: the pump at 4050 starts the fade
  Run(550);
  EXPECT_EQ(stream->IsPlaying(), 1);
  Run(50);
  EXPECT_EQ(stream->IsPlaying(), 0);
  Run(50);
  StreamLevels level(Captured());
  const struct {
    std::uint32_t ms;
    std::int16_t level;
  } table[] = {
      {0, 100},      // 0.6 of the range: -4000
      {500, 1000},   // 0.8: -2000
      {1000, 10000},  // full
      {1500, 10000}, {2025, 10000}, {2050, 1000}, {3050, 10000},
      {4050, 10000},  // the fade starts here
      {4300, 1000},   // half way: -2000
      {4550, 100},    // at its end: -4000, then stopped
      {4620, 0},
  };
  for (const auto& row : table) EXPECT_EQ(level.At(row.ms), row.level) << row.ms;
}

TEST_F(PcmStreamTest, StopsFollowTheFadeOutTime) {
  const struct {
    std::uint32_t fade_out_ms;
    std::uint32_t still_playing_ms, stopped_ms;  // after Stop, just after a pump
  } table[] = {{0, 50, 100}, {100, 150, 200}, {1000, 1050, 1100}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.fade_out_ms);
    auto stream = Stream(PcmWav(Samples(2 * 44100, 5000), 2, 44100));
    stream->SetFadeOutTime(row.fade_out_ms);
    stream->Play(1);
    Run(200);
    stream->Stop();
    Run(row.still_playing_ms);
    EXPECT_EQ(stream->IsPlaying(), 1);
    Run(row.stopped_ms - row.still_playing_ms);
    EXPECT_EQ(stream->IsPlaying(), 0);
  }
}

TEST_F(PcmStreamTest, SeekChoosesWherePlayingStartsAndPlayInfoFollowsTheCursor) {
  const Samples sound = Ramp(44100 * 5, 2);
  auto stream = Stream(PcmWav(sound, 2, 44100));
  stream->Seek(1000);
  Capture();
  stream->Play(0);
  Run(10);
  EXPECT_EQ(Captured().at(0), sound[2 * 1000]);
  Run(1990);

  PcmPlayInfo info;
  info.flags = 1 | 2 | 4 | 8 | 0x10;
  ASSERT_EQ(stream->GetPlayInfo(&info), 0);
  EXPECT_NEAR(info.position_ms, 2000, 1);
  EXPECT_EQ(info.channels, 2);
  const std::int32_t f = info.sample[0];  // the ramp's value is its frame number
  EXPECT_NEAR(f, (1000 + 88200) % 30000, 2);
  EXPECT_EQ(info.sample[1], -f);
  EXPECT_EQ(info.mean[0], f + 4);  // 10 frames from the cursor
  EXPECT_EQ(info.mean[1], f + 4);
  EXPECT_EQ(info.mean[8], f + 24);
  EXPECT_EQ(info.mean[16], f + 49);
  EXPECT_EQ(info.peak[0], f + 9);
  EXPECT_EQ(info.peak[16 + 1], f + 99);
  PcmPlayInfo only_position;
  only_position.flags = 1;
  stream->GetPlayInfo(&only_position);
  EXPECT_EQ(only_position.channels, 0);
  EXPECT_EQ(only_position.sample[0], 0);
}

TEST_F(PcmStreamTest, StreamsThatAreNotOpenOrGoneEndCleanly) {
  auto stream = Stream(PcmWav(Ramp(44100, 2), 2, 44100));
  EXPECT_EQ(stream->StopNow(), 0);
  EXPECT_EQ(stream->Play(1), E_FAIL);  // closed: opened again before each play
  EXPECT_EQ(stream->IsPlaying(), 0);
  EXPECT_EQ(stream->Open(MemFile({1, 2, 3}).get(), nullptr), E_FAIL);
  EXPECT_EQ(stream->OpenFile("no/such.wav", nullptr), E_FAIL);

  // The last reference goes while the pump runs: the job no longer reaches the stream.
  auto gone = Stream(PcmWav(Ramp(44100, 2), 2, 44100));
  gone->Play(1);
  Run(100);
  gone.Reset();
  Capture();
  Run(200);
  for (std::int16_t s : Captured()) ASSERT_EQ(s, 0);

  // The device's Term stops what plays; later streams are silent ones.
  auto playing = Stream(PcmWav(Ramp(44100, 2), 2, 44100));
  playing->Play(1);
  Run(100);
  device_->Term();
  EXPECT_EQ(playing->IsPlaying(), 0);
  Run(100);
  IGPcmStream* raw = nullptr;
  ASSERT_EQ(device_->CreatePcmStream(&raw), 0);
  ref_ptr<IGPcmStream> later(raw);
  raw->Release();
  EXPECT_EQ(later->Play(1), 0);
  EXPECT_EQ(later->IsPlaying(), 0);
}

TEST_F(PcmStreamTest, TheMasterVolumeReachesStreamsAtTheirNextPump) {
  auto stream = Stream(PcmWav(Samples(2 * 44100, 10000), 2, 44100));
  Capture();
  stream->Play(1);
  Run(100);
  device_->SetMasterVolume(-2000);
  Run(100);
  StreamLevels level(Captured());
  EXPECT_EQ(level.At(60), 10000);
  EXPECT_EQ(level.At(110), 10000);  // set at 100, applied by the pump at 150
  EXPECT_EQ(level.At(160), 1000);
}

// The device's passes (each mixes the virtual output up to its time) come every 50 ms while a
// stream changes and every 500 ms while it loops steadily; with no stream playing no timer
// runs. Passes keep to 50 ms steps from the device's start (at 1000), as they always did, so
// stops and ends are seen when they were.
TEST_F(PcmStreamTest, PassesComeAsOftenAsTheStreamsNeedThem) {
  auto* out = CapturingOutput();
  std::vector<std::uint32_t> passes;
  // The clock in 5 ms steps up to at, with the time of every pass on the way.
  auto run_to = [&](std::uint32_t at) {
    while (platform::NowMs() < at) {
      const std::uint64_t mixed = out->FramesMixed();
      time_.clock().Advance(5);
      platform::Timers().Pump();
      if (out->FramesMixed() != mixed) passes.push_back(platform::NowMs());
    }
  };
  using P = std::vector<std::uint32_t>;
  run_to(2000);
  EXPECT_EQ(passes, P{});  // nothing plays: no timer
  auto music = Stream(PcmWav(Samples(2 * 44100, 5000), 2, 44100));
  music->SetFadeOutTime(100);
  music->Play(1);  // the first pass ends the fade-in of 0 ms
  run_to(3200);
  EXPECT_EQ(passes, (P{2050, 2550, 3050}));
  passes.clear();
  music->SetVolume(-100);  // at 3200: the pass that applies it comes as soon as a fade's would
  run_to(3900);
  EXPECT_EQ(passes, (P{3250, 3750}));
  passes.clear();
  auto voice = Stream(PcmWav(Samples(2 * 4410, 5000), 2, 44100));  // 100 ms, played once
  time_.clock().Advance(5);
  voice->Play(0);  // at 3905: the passes keep to the device's 50 ms steps all the same
  run_to(4050);
  EXPECT_EQ(voice->IsPlaying(), 1);
  run_to(4100);
  EXPECT_EQ(voice->IsPlaying(), 0);  // its end is seen on the 50 ms passes
  run_to(4700);
  EXPECT_EQ(passes, (P{3950, 4000, 4050, 4100, 4600}));
  passes.clear();
  music->Stop();  // at 4700: fades out over 100 ms, then no pass follows
  run_to(6000);
  EXPECT_EQ(music->IsPlaying(), 0);
  EXPECT_EQ(passes, (P{4750, 4800, 4850, 4900}));
}

// The real backend, on SDL's dummy driver: its callback consumes the ring and the device's own
// timer messages refill it until the sound has played out.
TEST_F(PcmStreamTest, PlaysThroughSdl) {
  device_.Reset();
  SdlDummyAudio sdl;
  ASSERT_TRUE(sdl.Ready());
  device_ = Device();
  auto stream = Stream(PcmWav(Ramp(44100 / 4, 2), 2, 44100));
  ASSERT_EQ(stream->Play(0), 0);
  EXPECT_EQ(stream->IsPlaying(), 1);
  SdlDummyAudio::WaitWhilePlaying(stream.get());
  EXPECT_EQ(stream->IsPlaying(), 0);
  stream.Reset();
  device_.Reset();
}

}  // namespace

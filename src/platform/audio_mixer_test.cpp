/*
 * Tests the mixer and the virtual output by playing buffers through Mix and comparing exact 16-bit
 * samples. Ramps and constant buffers make each output sample traceable to one source sample or
 * one gain. The virtual-clock test checks that cursors and sound ends follow the clock to the
 * frame.
 */
#include "platform/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio_output.h"
#include "platform/time_source.h"

namespace platform {
namespace {

using Samples = std::vector<std::int16_t>;
// Every control flag is set, so Set calls succeed unless a test passes fewer flags.
constexpr std::uint32_t kAll = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

std::unique_ptr<SoundBuffer> Buffer(AudioMixer& mixer, const Samples& s, PcmFormat f, std::uint32_t flags = kAll) {
  // Samples are 16-bit, so the byte size is twice the count; a refused buffer comes back null and
  // nothing is copied.
  auto b = mixer.CreateBuffer(flags, static_cast<std::uint32_t>(s.size() * 2), f);
  if (b) std::memcpy(b->Data(), s.data(), s.size() * 2);
  return b;
}

Samples Mix(AudioMixer& mixer, std::uint32_t frames) {
  Samples out(frames * 2);
  mixer.Mix(out.data(), frames);
  return out;
}

// Sample i is i*scale - 1000, so each value identifies its position, and the early ones are
// negative.
Samples Ramp(std::uint32_t n, int scale = 1) {
  Samples s(n);
  for (std::uint32_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(i * scale - 1000);
  return s;
}

TEST(AudioMixer, PlaysStereoAtTheOutputRateSampleExactAndStopsAtTheEnd) {
  AudioMixer mixer;
  const Samples s = Ramp(200);  // 100 stereo frames
  auto b = Buffer(mixer, s, {2, 44100, 16});
  ASSERT_TRUE(b);
  b->Play(0);
  const Samples out = Mix(mixer, 130);
  // The 100 frames play sample-exact and the remaining 30 are silent; the buffer then reports
  // stopped with its cursor at 0.
  for (std::size_t i = 0; i < 200; ++i) ASSERT_EQ(out[i], s[i]) << i;
  for (std::size_t i = 200; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(b->GetStatus(), 0u);
  EXPECT_EQ(b->GetCurrentPosition(), 0u);

  // Byte 360 is frame 90. The 25 looped frames cover frames 90..99 and 0..14, leaving the cursor
  // at frame 15, byte 60.
  b->SetCurrentPosition(4 * 90);
  b->Play(DSBPLAY_LOOPING);
  EXPECT_EQ(b->GetStatus(), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  const Samples looped = Mix(mixer, 25);
  for (std::size_t f = 0; f < 25; ++f) ASSERT_EQ(looped[2 * f], s[2 * ((90 + f) % 100)]) << f;
  EXPECT_EQ(b->GetCurrentPosition(), 4u * 15);
  b->Stop();
  EXPECT_EQ(b->GetCurrentPosition(), 4u * 15);  // stopping keeps the cursor
  EXPECT_EQ(Mix(mixer, 10), Samples(20, 0));
}

TEST(AudioMixer, ConvertsMonoEightBitAndResamplesLinearly) {
  AudioMixer mixer;
  auto b8 = mixer.CreateBuffer(kAll, 3, {1, 44100, 8});
  const std::uint8_t bytes[3] = {128, 255, 0};
  std::memcpy(b8->Data(), bytes, 3);
  b8->Play(0);
  // Bytes 128, 255 and 0 become 0, 32512 and -32768 on both channels.
  EXPECT_EQ(Mix(mixer, 3), (Samples{0, 0, 32512, 32512, -32768, -32768}));

  auto half = Buffer(mixer, {0, 1000, 3000}, {1, 22050, 16});
  half->Play(0);
  // At half rate the odd outputs are midpoints (500 and 2000). The last frame holds 3000 twice
  // before the buffer stops.
  EXPECT_EQ(Mix(mixer, 6), (Samples{0, 0, 500, 500, 1000, 1000, 2000, 2000, 3000, 3000, 3000, 3000}));
  EXPECT_EQ(half->GetStatus(), 0u);

  half->SetFrequency(88200);  // twice as fast: every other sample
  EXPECT_EQ(half->GetFrequency(), 88200u);
  half->Play(0);
  // A step of 2.0 reads frames 0 and 2, then passes the end.
  EXPECT_EQ(Mix(mixer, 2), (Samples{0, 0, 3000, 3000}));
  EXPECT_EQ(half->SetFrequency(50), DSERR_INVALIDPARAM);
  half->SetFrequency(DSBFREQUENCY_ORIGINAL);
  EXPECT_EQ(half->GetFrequency(), 22050u);
}

TEST(AudioMixer, VolumeAndPanAttenuateNeverAmplifyAndNeedTheirControls) {
  // Volume 600 clamps to 0 and plays at full gain, -12000 clamps to silence, and pan 20000 clamps
  // to 10000. Volume -2000 with pan 4000 expects 0.1 × 0.01 on the left.
  const struct {
    std::int32_t volume, pan;
    float left, right;
  } cases[] = {
      {0, 0, 1, 1},          {-2000, 0, 0.1f, 0.1f},  {600, 0, 1, 1},     {-10000, 0, 0, 0},
      {-12000, 0, 0, 0},     {0, 10000, 0, 1},        {0, -2000, 1, 0.1f}, {-2000, 4000, 0.001f, 0.1f},
      {0, 20000, 0, 1},
  };
  for (const auto& c : cases) {
    AudioMixer mixer;
    auto b = Buffer(mixer, {10000, 10000}, {2, 44100, 16});
    b->SetVolume(c.volume);
    b->SetPan(c.pan);
    EXPECT_GE(b->GetVolume(), DSBVOLUME_MIN);
    EXPECT_LE(b->GetVolume(), DSBVOLUME_MAX);
    b->Play(0);
    const Samples out = Mix(mixer, 1);
    // The tolerance of 1 absorbs rounding 10000 × gain to a whole sample.
    EXPECT_NEAR(out[0], 10000 * c.left, 1) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[1], 10000 * c.right, 1) << c.volume << " " << c.pan;
  }
  AudioMixer mixer;
  // With only CTRLVOLUME, the pan and frequency calls are refused and the values keep their
  // defaults.
  auto plain = Buffer(mixer, {1, 1}, {2, 44100, 16}, DSBCAPS_CTRLVOLUME);
  EXPECT_EQ(plain->SetPan(5000), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->GetPan(), 0);
  EXPECT_EQ(plain->SetFrequency(8000), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->GetFrequency(), 44100u);
}

TEST(AudioMixer, SumsBuffersAndClipsAndRefusesWhatItCannotPlay) {
  AudioMixer mixer;
  auto a = Buffer(mixer, {30000, -30000, 100, 100}, {2, 44100, 16});
  auto b = Buffer(mixer, {30000, -30000, 50, -50}, {2, 44100, 16});
  a->Play(0);
  b->Play(0);
  // The sums ±60000 clip to 32767 and -32768, while the second frame sums normally to 150 and 50.
  EXPECT_EQ(Mix(mixer, 2), (Samples{32767, -32768, 150, 50}));
  b.reset();  // a destroyed buffer leaves the mix
  // a stopped at its end with its cursor at 0, so playing again starts from the first frame.
  a->Play(0);
  EXPECT_EQ(Mix(mixer, 1), (Samples{30000, -30000}));

  EXPECT_FALSE(mixer.CreateBuffer(kAll, 0, {2, 44100, 16}));
  EXPECT_FALSE(mixer.CreateBuffer(kAll, 6, {2, 44100, 16}));  // not whole frames
  EXPECT_FALSE(mixer.CreateBuffer(kAll, 6, {3, 44100, 16}));
  EXPECT_FALSE(mixer.CreateBuffer(kAll, 6, {1, 44100, 24}));
  EXPECT_FALSE(mixer.CreateBuffer(kAll, 6, {1, 0, 16}));
}

TEST(VirtualAudioOutput, MixesByTheVirtualClockAndChangesTakeEffectWhenMade) {
  ScopedVirtualClock time(5000);
  AudioMixer mixer;
  headless::VirtualAudioOutput output;
  ASSERT_TRUE(output.Start(&mixer));
  output.Capture(true);
  Samples s(2 * 44100);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(1 + i % 1000);
  auto b = Buffer(mixer, s, {2, 44100, 16});

  time.clock().Advance(10);
  b->Play(0);  // 441 silent frames are mixed before the sound starts
  time.clock().Advance(990);
  // 10 + 990 ms is 44100 frames, and the buffer played all but the first 441. Reading the cursor
  // synced the output first.
  EXPECT_EQ(b->GetCurrentPosition(), 4u * (44100 - 441));
  EXPECT_EQ(output.FramesMixed(), 44100u);
  const Samples& out = output.Captured();
  ASSERT_EQ(out.size(), 2u * 44100);
  EXPECT_EQ(out[2 * 440], 0);
  EXPECT_EQ(out[2 * 441], s[0]);
  EXPECT_EQ(out[2 * 44099 + 1], s[2 * (44099 - 441) + 1]);

  time.clock().Advance(10);  // 441 frames: the sound ends exactly
  EXPECT_EQ(b->GetStatus(), 0u);
  // Output frame 44540 is the 441 silent frames plus source frame 44099, the buffer's last.
  EXPECT_EQ(out[2 * 44540], s[2 * 44099]);
  // 1 ms is 44.1 frames: counted over the whole run, nothing drifts.
  for (int i = 0; i < 10; ++i) time.clock().Advance(1);
  // No buffer call has synced since these advances, so the count needs an explicit Sync.
  output.Sync();
  EXPECT_EQ(output.FramesMixed(), 44100u + 441 + 441);
  output.Stop();
}

}  // namespace
}  // namespace platform

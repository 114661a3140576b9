// Sound: mixing 16 playing buffers (1 s of output per iteration: the time is the share of one
// CPU the mixer needs), and decoding IMA ADPCM and Ogg Vorbis (audio_per_cpu is how many
// seconds of sound one second of CPU decodes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/audio_mixer.h"
#include "sound/pcm_decoder.h"
#include "sound/wav_writer.h"
#include "storage/mem_stream.h"

namespace {

ref_ptr<IGStream> MemFile(const std::vector<std::uint8_t>& bytes) {
  ref_ptr<IGStream> s(new VeskMemStream());
  s->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  s->Seek(0);
  return s;
}

std::vector<std::int16_t> Music(std::uint32_t frames, std::uint16_t channels, std::uint32_t rate) {
  std::mt19937 rng(7);
  std::vector<std::int16_t> v(std::size_t(frames) * channels);
  for (std::uint32_t i = 0; i < frames; ++i)
    for (std::uint16_t c = 0; c < channels; ++c)
      v[i * channels + c] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * (220.0 + 110 * c) * i / rate) +
                                                      static_cast<int>(rng() % 2001) - 1000);
  return v;
}

void BM_Mix16(benchmark::State& state) {
  platform::AudioMixer mixer;
  std::vector<std::unique_ptr<platform::SoundBuffer>> buffers;
  const std::uint32_t flags = platform::DSBCAPS_CTRLVOLUME | platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_CTRLFREQUENCY;
  for (int i = 0; i < 16; ++i) {
    // Half the sounds at the output rate in stereo, half at 22050 Hz in mono (resampled).
    const platform::PcmFormat f = i % 2 ? platform::PcmFormat{1, 22050, 16} : platform::PcmFormat{2, 44100, 16};
    const std::vector<std::int16_t> s = Music(f.rate / 2 + 97 * i, f.channels, f.rate);
    auto b = mixer.CreateBuffer(flags, static_cast<std::uint32_t>(s.size() * 2), f);
    std::memcpy(b->Data(), s.data(), s.size() * 2);
    b->SetVolume(-300 * i);
    b->SetPan(1000 * (i - 8));
    b->Play(platform::DSBPLAY_LOOPING);
    buffers.push_back(std::move(b));
  }
  std::vector<std::int16_t> out(1024 * 2);
  for (auto _ : state) {
    // 1 s of output in the callback's pieces.
    for (std::uint32_t done = 0; done < platform::kMixRate; done += 1024) {
      mixer.Mix(out.data(), std::min<std::uint32_t>(1024, platform::kMixRate - done));
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(BM_Mix16)->Unit(benchmark::kMillisecond);

void Decode(benchmark::State& state, const std::vector<std::uint8_t>& file, double seconds) {
  std::vector<std::uint8_t> out(65536);
  for (auto _ : state) {
    ref_ptr<VeskPcmDecorder> d(new VeskPcmDecorder());
    if (FAILED(d->Open(MemFile(file).get()))) state.SkipWithError("open failed");
    while (d->Decode(out.data(), static_cast<std::uint32_t>(out.size())) > 0) benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_per_cpu"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodeImaAdpcm(benchmark::State& state) {
  // 10 s of stereo at 44100 Hz in blocks of 2048 bytes (2041 samples per channel).
  constexpr std::uint32_t kBlock = 2048, kPerBlock = 2041, kBlocks = 44100 * 10 / kPerBlock;
  std::mt19937 rng(3);
  WavContents contents;
  contents.format.format_tag = WAVE_FORMAT_IMA_ADPCM;
  contents.format.channels = 2;
  contents.format.samples_per_sec = 44100;
  contents.format.block_align = kBlock;
  contents.format.bits_per_sample = 4;
  contents.format.samples_per_block = kPerBlock;
  contents.format.avg_bytes_per_sec = 44100 * kBlock / kPerBlock;
  contents.fact = kBlocks * kPerBlock;
  contents.data.resize(std::size_t(kBlocks) * kBlock);
  for (auto& b : contents.data) b = static_cast<std::uint8_t>(rng());
  for (std::uint32_t i = 0; i < kBlocks; ++i) contents.data[i * kBlock + 2] = contents.data[i * kBlock + 6] = 20;
  Decode(state, WriteWav(contents), double(kBlocks) * kPerBlock / 44100);
}
BENCHMARK(BM_DecodeImaAdpcm)->Unit(benchmark::kMillisecond);

void BM_DecodeVorbis(benchmark::State& state) {
  constexpr std::uint32_t kFrames = 44100 * 5;
  const std::vector<std::int16_t> pcm = Music(kFrames, 2, 44100);
  const std::vector<std::uint8_t> ogg = EncodeOggVorbis(pcm.data(), kFrames, 2, 44100, 0.4f);
  Decode(state, WriteWav(VorbisWavContents(ogg, 2, 44100, kFrames)), 5.0);
}
BENCHMARK(BM_DecodeVorbis)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

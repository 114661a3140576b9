// Sound: mixing 16 playing buffers (1 s of output per iteration: the time is the share of one
// CPU the mixer needs), decoding IMA ADPCM and Ogg Vorbis (audio_per_cpu is how many seconds of
// sound one second of CPU decodes), and the timer passes that refill a streamed Vorbis track.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/core_classes.h"
#include "core/interface_mng.h"
#include "platform/audio_mixer.h"
#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/time_source.h"
#include "platform/timer.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_device.h"
#include "sound/wav_writer.h"
#include "storage/mem_stream.h"
#include "storage/storage_classes.h"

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

platform::headless::VirtualAudioOutput* g_bench_output = nullptr;

std::unique_ptr<platform::AudioOutput> BenchOutput() {
  auto output = std::make_unique<platform::headless::VirtualAudioOutput>();
  output->Capture(true);
  g_bench_output = output.get();
  return output;
}

// A looping streamed Vorbis track over 60 s of virtual time with the device's timer every
// 50 ms. Each pass is timed apart from the mixing the virtual output does first (a sound card's
// thread does that part). Reports the median and the worst pass and the longest run of silent
// frames in what was mixed (0: the ring never ran dry; the music is never silent).
void BM_StreamVorbisRefill(benchmark::State& state) {
  constexpr std::uint32_t kFrames = 44100 * 7 + 311;
  const std::vector<std::int16_t> pcm = Music(kFrames, 2, 44100);
  const std::vector<std::uint8_t> file =
      WriteWav(VorbisWavContents(EncodeOggVorbis(pcm.data(), kFrames, 2, 44100, 0.4f), 2, 44100, kFrames));
  platform::UseHeadless();
  InstallCoreClasses();
  InstallStorageClasses();
  InstallSoundClasses();
  CreateInterfaceMng();
  const platform::AudioOutputFactory previous = platform::SetAudioOutputFactory(&BenchOutput);
  std::vector<double> passes;
  std::size_t longest_silence = 0;
  for (auto _ : state) {
    platform::ScopedVirtualClock clock(1000);
    ref_ptr<VeskPcmDevice> device(new VeskPcmDevice());
    device->Init(nullptr);
    IGPcmStream* raw = nullptr;
    device->CreatePcmStream(&raw);
    ref_ptr<IGPcmStream> stream(raw);
    raw->Release();
    if (FAILED(stream->Open(MemFile(file).get(), nullptr)) || FAILED(stream->Play(1))) {
      state.SkipWithError("the stream does not play");
      break;
    }
    for (int tick = 0; tick < 60000 / 50; ++tick) {
      clock.clock().Advance(50);
      g_bench_output->Sync();
      const auto t0 = std::chrono::steady_clock::now();
      platform::Timers().Pump();
      const auto t1 = std::chrono::steady_clock::now();
      passes.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    if (!stream->IsPlaying()) state.SkipWithError("the stream stopped");
    const std::vector<std::int16_t>& out = g_bench_output->Captured();
    std::size_t run = 0;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
      run = out[i] == 0 && out[i + 1] == 0 ? run + 1 : 0;
      longest_silence = std::max(longest_silence, run);
    }
    stream.Reset();
    device.Reset();
  }
  platform::SetAudioOutputFactory(previous);
  ReleaseInterfaceMng();
  std::sort(passes.begin(), passes.end());
  if (!passes.empty()) {
    state.counters["tick_median_us"] = passes[passes.size() / 2];
    state.counters["tick_worst_us"] = passes.back();
  }
  state.counters["longest_silence_frames"] = static_cast<double>(longest_silence);
}
BENCHMARK(BM_StreamVorbisRefill)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

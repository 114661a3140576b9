/*
 * Holds one sound decoded whole into memory. Open drains the decoder in 10000-byte pieces and asks
 * the device for one mixer buffer sized to whole frames. It then copies the PCM into that buffer.
 * Volume and pan live in the object, and Play applies them again each time, the volume combined
 * with the device's master volume. Duplicate rebuilds a WaveFormat from the buffer's mixer format
 * and copies the data into a fresh buffer.
 */
#include "sound/pcm_mem.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sound/pcm_decoder.h"
#include "sound/pcm_device.h"
#include "sound/sound_file.h"

namespace {
constexpr std::uint32_t kDecodePiece = 10000;
// A sound held in memory never grows past this, even from a decoder handed in looping.
constexpr std::size_t kMaxBytes = std::size_t(1) << 30;
}  // namespace

VeskPcmMem::VeskPcmMem(VeskPcmDevice* device) : device_(device) {}

VeskPcmMem::~VeskPcmMem() {
  // The buffer goes before the device reference does; the device's mixer must outlive it.
  buffer_.reset();
  // Only objects the device marked live were ever inserted.
  if (live_ && device_) device_->RemoveLiveObject(this);
}

HRESULT VeskPcmMem::Play(std::uint8_t loop) {
  if (!buffer_) return E_FAIL;
  // Reapplying the stored volume picks up any master volume change since the last Play.
  SetVolume(volume_);
  buffer_->SetPan(pan_);
  buffer_->SetCurrentPosition(0);
  // Only a loop value of 1 loops; any other value plays once.
  return buffer_->Play(loop == 1 ? platform::DSBPLAY_LOOPING : 0);
}

HRESULT VeskPcmMem::Stop() {
  if (buffer_) {
    buffer_->Stop();
    buffer_->SetCurrentPosition(0);
  }
  return 0;
}

HRESULT VeskPcmMem::SetVolume(std::int32_t volume) {
  volume_ = volume;
  // For example, a volume of −2000 under a master volume of −2000 is set as −3600.
  if (buffer_) buffer_->SetVolume(CombineVolumes(volume, device_->GetMasterVolume()));
  return 0;
}

HRESULT VeskPcmMem::SetFrequency(std::uint32_t samples_per_sec) {
  // Without a buffer this returns 0.
  return buffer_ ? buffer_->SetFrequency(samples_per_sec) : 0;
}

HRESULT VeskPcmMem::SetPan(std::int32_t pan) {
  pan_ = pan;
  if (buffer_) buffer_->SetPan(pan);
  return 0;
}

std::uint8_t VeskPcmMem::IsPlaying() {
  if (!buffer_) return 0;
  return (buffer_->GetStatus() & platform::DSBSTATUS_PLAYING) ? 1 : 0;
}

std::uint32_t VeskPcmMem::GetFrequency() { return buffer_ ? buffer_->GetFrequency() : 0; }

HRESULT VeskPcmMem::Open(IGStream* stream, IGPcmDecoder* given) {
  ref_ptr<IGPcmDecoder> decoder = OpenPcmDecoder(stream, given);
  if (!decoder) return E_FAIL;

  std::vector<std::uint8_t> pcm;
  for (;;) {
    const std::size_t at = pcm.size();
    // The loop stops before passing kMaxBytes, so a decoder that never returns 0 is cut at the
    // last whole piece below 1 GiB.
    if (at + kDecodePiece > kMaxBytes) break;
    pcm.resize(at + kDecodePiece);
    const std::uint32_t n = decoder->Decode(pcm.data() + at, kDecodePiece);
    // The vector shrinks to the bytes actually decoded; a count of 0 ends the loop.
    pcm.resize(at + n);
    if (n == 0) break;
  }
  // The format is copied by value before the decoder is released.
  const WaveFormat format = *decoder->GetFormat();
  decoder.Reset();

  // Whole frames: a data chunk cut inside a frame is completed with silence.
  const std::uint32_t frame = std::max<std::uint32_t>(1, format.block_align);
  SoundBufferDesc desc;
  desc.flags = kBufferFlags;
  // Rounds up to whole frames; for example, 10001 bytes with 4-byte frames gives 10004, while the
  // memcpy copies only 10001.
  desc.bytes = static_cast<std::uint32_t>((pcm.size() + frame - 1) / frame * frame);
  desc.format = &format;
  std::unique_ptr<platform::SoundBuffer> buffer;
  // Formats other than plain PCM, or a block_align that does not match the frame size, fail here.
  if (FAILED(device_->CreateSoundBuffer(desc, &buffer))) return E_FAIL;
  std::memcpy(buffer->Data(), pcm.data(), pcm.size());
  buffer_ = std::move(buffer);
  buffer_size_ = desc.bytes;
  return 0;
}

HRESULT VeskPcmMem::OpenFile(const char* path, IGPcmDecoder* decoder) {
  ref_ptr<IGStream> stream = OpenSoundFile(path);
  return stream ? Open(stream.get(), decoder) : E_FAIL;
}

HRESULT VeskPcmMem::Close() {
  // Close also returns volume and pan to 0.
  volume_ = 0;
  pan_ = 0;
  buffer_.reset();
  buffer_size_ = 0;
  return 0;
}

HRESULT VeskPcmMem::Duplicate(IGPcmMem** out) {
  if (!out || !buffer_) return E_FAIL;
  ref_ptr<VeskPcmMem> copy(new VeskPcmMem(device_.get()));
  // The original WaveFormat is not kept, so it is rebuilt from the buffer's own format.
  const platform::PcmFormat& f = buffer_->Format();
  WaveFormat format;
  format.format_tag = WAVE_FORMAT_PCM;
  format.channels = f.channels;
  format.samples_per_sec = f.rate;
  format.bits_per_sample = f.bits;
  format.block_align = static_cast<std::uint16_t>(f.FrameBytes());
  // For example, 44100 Hz with 4-byte frames gives 176400 bytes per second.
  format.avg_bytes_per_sec = f.rate * format.block_align;
  SoundBufferDesc desc;
  desc.flags = kBufferFlags;
  desc.bytes = buffer_->Size();
  desc.format = &format;
  // On failure the ref_ptr releases the unfinished copy.
  if (FAILED(device_->CreateSoundBuffer(desc, &copy->buffer_))) return E_FAIL;
  std::memcpy(copy->buffer_->Data(), buffer_->Data(), desc.bytes);
  copy->buffer_size_ = buffer_size_;
  // This reference is the caller's; `copy` drops its own on return. The copy is never marked live.
  copy->AddRef();
  *out = copy.get();
  return 0;
}

// Ogg Vorbis pages wrapped in a WAV "data" chunk, decoded with libvorbis through its push
// interface: bytes go into the Ogg sync layer piece by piece, and no more are taken than the
// output can hold, so a pass never has to hold back decoded sound beyond one packet.
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/pcm_converter.h"

namespace {

constexpr std::uint32_t kPiece = 4096;
// Header packets larger than this are not a sound file we made.
constexpr std::uint32_t kHeaderLimit = 1u << 20;

class VorbisConverter final : public VeskPcmConverter {
 public:
  VorbisConverter() { Init(); }
  ~VorbisConverter() override { Clear(); }
  VorbisConverter(const VorbisConverter&) = delete;
  VorbisConverter& operator=(const VorbisConverter&) = delete;

  // Reads the three header packets from the start of the data; false when they are not there.
  bool ReadHeaders(VeskWavStream& reader) {
    reader.Seek(0);
    std::uint8_t piece[kPiece];
    std::uint32_t total = 0;
    while (headers_ < 3 && !failed_ && total < kHeaderLimit) {
      const std::uint32_t n = reader.Read(piece, kPiece);
      if (n == 0) break;
      total += n;
      std::uint32_t used = 0, produced = 0;
      if (!Convert(piece, n, nullptr, 0, &used, &produced)) break;
    }
    const bool ok = headers_ == 3 && info_.channels >= 1 && info_.channels <= 2 && info_.rate > 0 &&
                    info_.rate <= 192000;
    if (ok) {
      channels_ = info_.channels;
      rate_ = static_cast<std::uint32_t>(info_.rate);
    }
    Restart();
    reader.Seek(0);
    return ok;
  }
  std::uint32_t Channels() const { return static_cast<std::uint32_t>(channels_); }
  std::uint32_t Rate() const { return rate_; }

  std::uint32_t SourceSize(std::uint32_t dest_bytes) const override { return std::max(kPiece, dest_bytes / 8); }
  std::uint32_t DestSize(std::uint32_t source_bytes) const override {
    const std::uint32_t frame = 2 * Channels();
    return frame ? std::min<std::uint64_t>(std::uint64_t(source_bytes) * 8, 1u << 30) / frame * frame : 0;
  }

  bool Convert(const std::uint8_t* source, std::uint32_t source_bytes, std::uint8_t* dest, std::uint32_t dest_bytes,
               std::uint32_t* used, std::uint32_t* produced) override {
    std::uint32_t in = 0, out = 0;
    for (;;) {
      if (failed_) break;
      // Known only once the header packets are in.
      const std::uint32_t frame = 2 * static_cast<std::uint32_t>(std::max(1, info_.channels));
      if (synthesis_) {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&dsp_, &pcm);
        if (available > 0) {
          const int take = static_cast<int>(std::min<std::uint32_t>(available, (dest_bytes - out) / frame));
          if (take == 0) break;
          auto* o = reinterpret_cast<std::int16_t*>(dest + out);
          for (int i = 0; i < take; ++i)
            for (int c = 0; c < info_.channels; ++c) *o++ = ToSample(pcm[c][i]);
          vorbis_synthesis_read(&dsp_, take);
          out += static_cast<std::uint32_t>(take) * frame;
          continue;
        }
      }
      if (stream_ready_) {
        ogg_packet packet;
        const int r = ogg_stream_packetout(&stream_, &packet);
        if (r == 1) {
          Packet(packet);
          continue;
        }
        if (r < 0) continue;  // a gap in the data: go on with what follows
      }
      ogg_page page;
      const int r = ogg_sync_pageout(&sync_, &page);
      if (r == 1) {
        if (!stream_ready_) {
          ogg_stream_init(&stream_, ogg_page_serialno(&page));
          stream_ready_ = true;
        }
        ogg_stream_pagein(&stream_, &page);  // pages of another logical stream are refused
        continue;
      }
      if (r < 0) continue;
      // More input only while the output can take everything one more packet may give.
      const std::uint32_t need = synthesis_ ? static_cast<std::uint32_t>(vorbis_info_blocksize(&info_, 1)) * frame : 0;
      if (in >= source_bytes || dest_bytes - out < need) break;
      const std::uint32_t n = std::min(kPiece, source_bytes - in);
      char* buffer = ogg_sync_buffer(&sync_, n);
      if (!buffer) {
        failed_ = true;
        break;
      }
      std::memcpy(buffer, source + in, n);
      ogg_sync_wrote(&sync_, n);
      in += n;
    }
    *used = in;
    *produced = out;
    return !failed_;
  }

  // Decoded sound, whole packets or unread bytes still inside the codec.
  bool HasPending() const override {
    auto* self = const_cast<VorbisConverter*>(this);
    float** pcm = nullptr;
    if (synthesis_ && vorbis_synthesis_pcmout(&self->dsp_, &pcm) > 0) return true;
    if (stream_ready_ && ogg_stream_packetpeek(&self->stream_, nullptr) == 1) return true;
    return sync_.fill > sync_.returned;
  }

  void Restart() override {
    Clear();
    Init();
  }

 private:
  static std::int16_t ToSample(float v) {
    const long s = std::lrint(v * 32768.0f);
    return static_cast<std::int16_t>(std::clamp(s, -32768L, 32767L));
  }

  void Packet(ogg_packet& packet) {
    if (headers_ < 3) {
      if (vorbis_synthesis_headerin(&info_, &comment_, &packet) != 0) {
        failed_ = true;
        return;
      }
      if (++headers_ < 3) return;
      if ((channels_ && (info_.channels != channels_ || static_cast<std::uint32_t>(info_.rate) != rate_)) ||
          info_.channels < 1 || info_.channels > 2 || vorbis_synthesis_init(&dsp_, &info_) != 0) {
        failed_ = true;
        return;
      }
      vorbis_block_init(&dsp_, &block_);
      synthesis_ = true;
      return;
    }
    if (vorbis_synthesis(&block_, &packet) == 0) vorbis_synthesis_blockin(&dsp_, &block_);
  }

  void Init() {
    ogg_sync_init(&sync_);
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
    headers_ = 0;
    stream_ready_ = synthesis_ = failed_ = false;
  }
  void Clear() {
    if (synthesis_) {
      vorbis_block_clear(&block_);
      vorbis_dsp_clear(&dsp_);
    }
    if (stream_ready_) ogg_stream_clear(&stream_);
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    ogg_sync_clear(&sync_);
  }

  ogg_sync_state sync_;
  ogg_stream_state stream_;
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  int headers_ = 0;
  bool stream_ready_ = false, synthesis_ = false, failed_ = false;
  int channels_ = 0;  // of the first pass; every later pass must agree
  std::uint32_t rate_ = 0;
};

}  // namespace

std::unique_ptr<VeskPcmConverter> MakeVorbisConverter(VeskWavStream& reader, WaveFormat* out) {
  auto converter = std::make_unique<VorbisConverter>();
  if (!converter->ReadHeaders(reader)) return nullptr;
  *out = WaveFormat();
  out->format_tag = WAVE_FORMAT_PCM;
  out->channels = static_cast<std::uint16_t>(converter->Channels());
  out->samples_per_sec = converter->Rate();
  out->block_align = static_cast<std::uint16_t>(2 * out->channels);
  out->avg_bytes_per_sec = out->samples_per_sec * out->block_align;
  out->bits_per_sample = 16;
  return converter;
}

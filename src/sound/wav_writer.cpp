/*
 * Builds WAV files in memory, and Ogg Vorbis data to put in them. WriteWav lays out the RIFF
 * header with its size patched in at the end, a fmt record sized by format tag, an optional fact,
 * cue and LIST adtl chunks when labels are given, and the data chunk last. EncodeOggVorbis feeds
 * 16-bit PCM through libvorbis and libogg. VorbisWavContents wraps that output in a fmt record
 * whose average byte rate matches the compressed size.
 */
#include "sound/wav_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

#include "core/byte_io.h"

namespace {

// The pad byte after odd content keeps the next chunk on an even offset, as the reader expects.
void Chunk(ByteWriter& w, const char* id, const std::vector<std::uint8_t>& content) {
  w.Bytes(id, 4);
  w.U32(static_cast<std::uint32_t>(content.size()));
  w.Bytes(content.data(), content.size());
  if (content.size() & 1) w.U8(0);
}

}  // namespace

WaveFormat PcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  WaveFormat f;
  f.format_tag = WAVE_FORMAT_PCM;
  f.channels = channels;
  f.samples_per_sec = rate;
  f.bits_per_sample = bits;
  // For example, 2 channels of 16 bits give 4 bytes per frame; at 22050 Hz that is 88200 bytes per
  // second. Extra size and samples per block stay 0.
  f.block_align = static_cast<std::uint16_t>(channels * bits / 8);
  f.avg_bytes_per_sec = rate * f.block_align;
  return f;
}

std::vector<std::uint8_t> WriteWav(const WavContents& contents) {
  const WaveFormat& f = contents.format;
  ByteWriter fmt;
  fmt.U16(f.format_tag);
  fmt.U16(f.channels);
  fmt.U32(f.samples_per_sec);
  fmt.U32(f.avg_bytes_per_sec);
  fmt.U16(f.block_align);
  fmt.U16(f.bits_per_sample);
  // IMA ADPCM gets a 20-byte record whose extra size 2 announces the samples-per-block word. Other
  // non-PCM tags get 18 bytes with extra size 0, and PCM stays at 16.
  if (f.format_tag == WAVE_FORMAT_IMA_ADPCM) {
    fmt.U16(2);
    fmt.U16(f.samples_per_block);
  } else if (f.format_tag != WAVE_FORMAT_PCM) {
    fmt.U16(0);
  }

  ByteWriter w;
  w.Bytes("RIFF", 4);
  w.U32(0);
  w.Bytes("WAVE", 4);
  Chunk(w, "fmt ", fmt.bytes());
  if (contents.fact) {
    ByteWriter fact;
    fact.U32(*contents.fact);
    Chunk(w, "fact", fact.bytes());
  }
  // Cue ids run from 1 in label order, and each labl carries the id of its point. Each point is 24
  // bytes: id, position, "data", two zero starts and the position again. The reader uses only the
  // id and the first position.
  if (!contents.labels.empty()) {
    ByteWriter cue, list;
    cue.U32(static_cast<std::uint32_t>(contents.labels.size()));
    list.Bytes("adtl", 4);
    std::uint32_t id = 1;
    for (const auto& [text, position] : contents.labels) {
      cue.U32(id);
      cue.U32(position);
      cue.Bytes("data", 4);
      cue.U32(0);  // chunk start
      cue.U32(0);  // block start
      cue.U32(position);
      ByteWriter labl;
      labl.U32(id);
      labl.Bytes(text);
      labl.U8(0);
      Chunk(list, "labl", labl.bytes());
      ++id;
    }
    Chunk(w, "cue ", cue.bytes());
    Chunk(w, "LIST", list.bytes());
  }
  Chunk(w, "data", contents.data);
  w.PatchU32(4, static_cast<std::uint32_t>(w.size() - 8));
  return std::move(w.bytes());
}

std::vector<std::uint8_t> EncodeOggVorbis(const std::int16_t* samples, std::uint32_t frames, std::uint16_t channels,
                                          std::uint32_t rate, float quality) {
  std::vector<std::uint8_t> out;
  // Mono or stereo at 8000 to 192000 Hz only; anything else returns empty before any libvorbis
  // state exists.
  if (channels < 1 || channels > 2 || rate < 8000 || rate > 192000) return out;
  vorbis_info info;
  vorbis_info_init(&info);
  // On failure only the info has been set up, so only it is cleared.
  if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), std::clamp(quality, -0.1f, 1.0f)) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x5645534B);  // a fixed serial keeps the output reproducible

  // Pageout emits only full pages; flush forces out whatever packets are buffered.
  auto drain = [&](bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
      out.insert(out.end(), page.header, page.header + page.header_len);
      out.insert(out.end(), page.body, page.body + page.body_len);
    }
  };
  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  drain(true);  // audio starts on a page of its own

  constexpr std::uint32_t kStep = 1024;
  for (std::uint32_t done = 0;; done += kStep) {
    // For 2500 frames the steps are 1024, 1024 and 452, then 0. With 0 frames the first step is
    // already 0, and the output is just the header pages.
    const std::uint32_t n = done < frames ? std::min(kStep, frames - done) : 0;
    if (n) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (std::uint32_t i = 0; i < n; ++i)
        for (unsigned c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));  // 0 marks the end
    // One call may yield several blocks, including ones held back from earlier input, so blocks
    // are drained until none remain.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        drain(false);
      }
    }
    // The loop ends only after the zero-length call has had its final blocks drained.
    if (n == 0) break;
  }
  // The last page is usually partial, and only a flush writes it.
  drain(true);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

WavContents VorbisWavContents(std::vector<std::uint8_t> ogg, std::uint16_t channels, std::uint32_t rate,
                          std::uint32_t frames) {
  WavContents contents;
  contents.format.format_tag = WAVE_FORMAT_VESK_VORBIS;
  contents.format.channels = channels;
  contents.format.samples_per_sec = rate;
  contents.format.block_align = 1;
  contents.format.bits_per_sample = 16;
  // The length in milliseconds is data size / average bytes per second: give the true rate.
  const double seconds = rate ? double(frames) / rate : 0.0;
  contents.format.avg_bytes_per_sec =
      seconds > 0 ? std::max<std::uint32_t>(1, static_cast<std::uint32_t>(ogg.size() / seconds)) : 1;
  contents.fact = frames;
  contents.data = std::move(ogg);
  return contents;
}

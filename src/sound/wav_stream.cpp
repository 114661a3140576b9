/*
 * Walks a RIFF WAVE file once on Open, keeping the format record, the data chunk's offset and
 * size, the fact sample count and cue positions named by adtl labels. Read and Seek then move only
 * inside the data chunk, counting positions from its first byte, and FindLabel looks up a cue
 * position by label text.
 */
#include "sound/wav_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/byte_io.h"
#include "core/diagnostics.h"
#include "platform/sjis.h"

namespace {

// A short read counts as failure.
bool ReadExactly(IGStream* s, void* out, std::uint32_t n) { return s->Read(out, n) == n; }

bool SeekTo(IGStream* s, std::uint64_t offset) {
  // Seek takes an int32, so larger offsets are refused rather than wrapped.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
  s->Seek(static_cast<std::int32_t>(offset));
  return true;
}

bool IdIs(const std::uint8_t* id, const char (&text)[5]) { return std::memcmp(id, text, 4) == 0; }

// RIFF chunks are padded to even length: size 5 occupies 6 bytes.
std::uint64_t Padded(std::uint32_t size) { return std::uint64_t(size) + (size & 1); }

}  // namespace

WaveFormat WaveFormat::Parse(const std::vector<std::uint8_t>& record) {
  ByteReader r(record.data(), record.size());
  WaveFormat f;
  f.format_tag = r.U16();
  f.channels = r.U16();
  f.samples_per_sec = r.U32();
  f.avg_bytes_per_sec = r.U32();
  f.block_align = r.U16();
  f.bits_per_sample = r.U16();
  f.extra_size = r.U16();
  f.samples_per_block = r.U16();  // 0 when the record stops at 18 bytes
  return f;
}

void VeskWavStream::Close() {
  source_.Reset();
  format_record_.clear();
  format_ = WaveFormat();
}

int VeskWavStream::Open(IGStream* stream) {
  Close();
  if (!stream) return 0;
  source_ = ref_ptr<IGStream>(stream);
  labels_.clear();
  position_ = data_offset_ = data_size_ = fact_samples_ = 0;
  has_fact_ = false;
  if (!Walk()) return 0;
  Seek(0);
  return 1;
}

bool VeskWavStream::Walk() {
  IGStream* s = source_.get();
  // A negative size is treated as 0, so every chunk-header check fails.
  const std::uint64_t file_size = static_cast<std::uint64_t>(std::max(0, s->GetSize()));
  std::uint8_t head[12];
  if (!ReadExactly(s, head, 12)) return false;
  ByteReader h(head, 12);
  const std::uint8_t* riff = h.data();
  h.Skip(4);
  // Chunks are walked up to the end the RIFF header gives: size 36 ends at byte 44.
  const std::uint64_t walk_end = std::uint64_t(h.U32()) + 8;
  if (!IdIs(riff, "RIFF") || !IdIs(head + 8, "WAVE")) return false;

  std::vector<std::pair<std::uint32_t, std::uint32_t>> cues;  // (position, id), file order
  std::map<std::uint32_t, std::string> texts;                 // cue id -> label text
  for (std::uint64_t offset = 12; offset < walk_end;) {
    std::uint8_t ch[8];
    // A chunk header must lie wholly inside the file.
    if (offset + 8 > file_size || !SeekTo(s, offset) || !ReadExactly(s, ch, 8)) return false;
    ByteReader c(ch, 8);
    c.Skip(4);
    const std::uint32_t size = c.U32();
    const std::uint64_t content = offset + 8;
    // Content that the file does not hold: every size read below is bounded by this.
    const std::uint64_t present = std::min<std::uint64_t>(size, file_size - content);
    if (IdIs(ch, "fmt ")) {
      // A fmt chunk must be at least 14 bytes and wholly present.
      if (size < 14 || present < size) return false;
      // Padded with zeros to 18 bytes, so a 16-byte record parses with extra_size 0.
      std::vector<std::uint8_t> record(std::max<std::uint32_t>(size, 18), 0);
      if (!ReadExactly(s, record.data(), size)) return false;
      format_record_ = std::move(record);
      format_ = WaveFormat::Parse(format_record_);
      // Below 20 bytes there is no samples_per_block field, so whatever Parse read there is
      // dropped.
      if (format_record_.size() < 20) format_.samples_per_block = 0;
    } else if (IdIs(ch, "data")) {
      // A truncated data chunk keeps only the bytes present; a later data chunk replaces an
      // earlier one.
      data_offset_ = static_cast<std::uint32_t>(content);
      data_size_ = static_cast<std::uint32_t>(present);
    } else if (IdIs(ch, "fact")) {
      std::uint8_t v[4];
      // Counted only after a fmt chunk and only at exactly 4 bytes.
      if (size == 4 && !format_record_.empty() && present == 4 && ReadExactly(s, v, 4)) {
        fact_samples_ = ByteReader(v, 4).U32();
        has_fact_ = true;
      }
    } else if (IdIs(ch, "cue ")) {
      std::uint8_t v[24];
      if (present >= 4 && ReadExactly(s, v, 4)) {
        // The count is capped by how many 24-byte points fit: present 52 allows (52 - 4) / 24 = 2.
        const std::uint64_t count = std::min<std::uint64_t>(ByteReader(v, 4).U32(), (present - 4) / 24);
        for (std::uint64_t i = 0; i < count && ReadExactly(s, v, 24); ++i) {
          ByteReader p(v, 24);
          const std::uint32_t id = p.U32();
          // Each point starts with its id, then its position.
          cues.emplace_back(p.U32(), id);
        }
      }
    } else if (IdIs(ch, "LIST")) {
      std::uint8_t type[4];
      if (present >= 4 && ReadExactly(s, type, 4) && IdIs(type, "adtl")) {
        const std::uint64_t list_end = content + present;
        for (std::uint64_t sub = content + 4; sub + 8 <= list_end;) {
          std::uint8_t sh[8];
          if (!SeekTo(s, sub) || !ReadExactly(s, sh, 8)) break;
          ByteReader sr(sh, 8);
          sr.Skip(4);
          const std::uint32_t sub_size = sr.U32();
          if (IdIs(sh, "labl")) {
            // The body is clipped to the list; its first 4 bytes are the cue id, the rest text up
            // to the first NUL.
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(sub_size, list_end - (sub + 8)));
            std::vector<std::uint8_t> body(n);
            if (n >= 4 && ReadExactly(s, body.data(), n)) {
              ByteReader b(body.data(), n);
              const std::uint32_t id = b.U32();
              const char* text = reinterpret_cast<const char*>(body.data() + 4);
              texts[id] = std::string(text, strnlen(text, n - 4));
            }
          }
          sub += 8 + Padded(sub_size);
        }
      }
    }
    // Next chunk: offset 12 with size 16 leads to 36.
    offset = content + Padded(size);
  }

  if (format_record_.empty()) return false;
  if (format_.format_tag == WAVE_FORMAT_IMA_ADPCM) {
    // IMA ADPCM needs samples_per_block; a missing fact chunk only warns.
    if (format_record_.size() < 20 || format_.samples_per_block == 0) return false;
    if (!has_fact_) g_WarningBox.Printf("%s", SJ("異常なIMA ADPCMです"));
  }
  // Cues without a label or with empty text are dropped; for repeated text the later cue in file
  // order wins.
  for (const auto& [position, id] : cues) {
    auto t = texts.find(id);
    if (t != texts.end() && !t->second.empty()) labels_[t->second] = position;
  }
  return true;
}

std::uint32_t VeskWavStream::Read(void* buffer, std::uint32_t count) {
  if (!source_) return 0;
  // Seek keeps position_ at most data_size_, so this never underflows and reads stop at the
  // chunk's end.
  count = std::min(count, data_size_ - position_);
  if (count == 0) return 0;
  const std::uint32_t got = source_->Read(buffer, count);
  position_ += got;
  return got;
}

std::int32_t VeskWavStream::Seek(std::int32_t position) {
  if (!source_) return 0;
  // Clamped: -5 gives 0, past the end gives data_size_.
  position_ = std::min(static_cast<std::uint32_t>(std::max(0, position)), data_size_);
  const std::uint64_t at = std::min<std::uint64_t>(std::uint64_t(data_offset_) + position_,
                                                   std::numeric_limits<std::int32_t>::max());
  return source_->Seek(static_cast<std::int32_t>(at));
}

std::int64_t VeskWavStream::FindLabel(const char* text) const {
  // A null text finds nothing, since empty labels are never stored.
  auto it = labels_.find(text ? text : "");
  return it == labels_.end() ? -1 : std::int64_t(it->second);
}

#include "storage/seal_stream.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/byte_io.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "storage/file_stream.h"
#include "storage/lzss.h"

// These three choices are frozen by the golden container in the tests: every global save file
// written so far depends on them.
//
// Tag: "VSEL" (for "Vesk sealed"), so that a person looking at a file can tell what it is; it is
// assembled from its letters rather than stored as a string so it never reads as plain text in
// the program, and the reader does not depend on it.
//
// Exchange: each odd byte of the first half trades places with the odd byte eight further on.
// Every 32-bit field is then spread over two fields, so neither the size nor the checksum can be
// read off the header as a plain integer, and the exchange is its own inverse.
//
// Modulus 251, the largest prime below 256: the position term then never lines up with the
// power-of-two record sizes of the payload, and since it depends only on the length, a payload
// cut short or padded changes the checksum even when the dropped bytes are zeros.

namespace {
constexpr std::uint8_t kTagLetters[4] = {'V', 'S', 'E', 'L'};
}

std::uint32_t SealChecksum(const std::uint8_t* payload, std::size_t size) {
  std::uint32_t sum = 0;
  std::uint32_t step = 0;
  for (std::size_t i = 0; i < size; ++i) {
    sum += payload[i] + step;
    if (++step == kSealChecksumModulus) step = 0;
  }
  return sum;
}

void SealExchange(std::array<std::uint8_t, kSealHeaderSize>& header) {
  for (std::size_t i = 1; i < 8; i += 2) std::swap(header[i], header[i + 8]);
}

VeskSealStream::VeskSealStream() { ResetContent(); }

VeskSealStream::~VeskSealStream() {
  if (!bound_path_.empty()) {
    std::string path = bound_path_;
    SaveFile(path.c_str());
  }
}

void VeskSealStream::ResetContent() {
  Clear();
  static const std::uint8_t kZeros[kSealMinimumContent] = {};
  Write(kZeros, kSealMinimumContent);
  Seek(0);
}

std::vector<std::uint8_t> VeskSealStream::Container() {
  const std::int32_t size = GetSize();
  if (size <= 0) return {};
  bound_path_.clear();

  std::vector<std::uint8_t> payload(static_cast<std::size_t>(size));
  Seek(0);
  payload.resize(Read(payload.data(), static_cast<std::uint32_t>(size)));
  const std::uint32_t checksum = SealChecksum(payload.data(), payload.size());
  for (auto& b : payload) b = static_cast<std::uint8_t>(~b);

  VeskLZSS codec;
  std::uint8_t* packed = nullptr;
  std::int32_t packed_size = 0;
  if (codec.Encode(payload.data(), &packed, static_cast<std::int32_t>(payload.size()),
                   &packed_size, true) != 0)
    packed_size = 0;
  const std::unique_ptr<std::uint8_t[]> owned(packed);

  ByteWriter w;
  w.Bytes(kTagLetters, sizeof kTagLetters);
  w.U32(checksum);
  w.U32(static_cast<std::uint32_t>(std::rand() % 32768));
  w.U32(static_cast<std::uint32_t>(payload.size()));
  std::array<std::uint8_t, kSealHeaderSize> header;
  std::copy(w.bytes().begin(), w.bytes().end(), header.begin());
  SealExchange(header);

  std::vector<std::uint8_t> container(header.begin(), header.end());
  container.insert(container.end(), packed, packed + packed_size);
  return container;
}

std::int32_t VeskSealStream::SaveTo(IGStream* output) {
  if (!output) return 0;
  const std::vector<std::uint8_t> container = Container();
  if (container.empty()) return 0;
  return static_cast<std::int32_t>(output->Write(container.data(), static_cast<std::uint32_t>(container.size())));
}

std::int32_t VeskSealStream::SaveFile(const char* path) {
  if (!path || !*path) return 0;
  // An empty content writes no file, as there is nothing to seal.
  const std::vector<std::uint8_t> container = Container();
  if (container.empty() ||
      !platform::WriteFileAtomically(platform::ToUtf8(path), container.data(), container.size()))
    return 0;
  return static_cast<std::int32_t>(container.size());
}

bool VeskSealStream::LoadFrom(IGStream* input) {
  ResetContent();
  if (!input) return false;
  std::array<std::uint8_t, kSealHeaderSize> header;
  if (input->Read(header.data(), kSealHeaderSize) != kSealHeaderSize) return false;
  SealExchange(header);
  ByteReader hr(header.data(), header.size());
  hr.Skip(4);  // tag
  const std::uint32_t checksum = hr.U32();
  hr.Skip(4);  // random filler
  const std::uint32_t payload_size = hr.U32();
  if (!hr.ok() || payload_size == 0 || payload_size > 0x7FFFFFFFu) return false;

  const std::int32_t start = input->Tell();
  const std::int32_t end = input->GetSize();
  if (start < 0 || end <= start) return false;
  // No packed form of the payload is longer than all literals with their flag bytes (plus a last
  // match cut short), so a long stream behind a small container is not read in full.
  const std::int64_t most = std::int64_t{payload_size} + (payload_size + 7) / 8 + 2;
  const std::size_t avail = static_cast<std::size_t>(std::min<std::int64_t>(end - start, most));
  std::vector<std::uint8_t> packed(avail);
  const std::uint32_t got = input->Read(packed.data(), static_cast<std::uint32_t>(avail));
  if (got == 0) return false;

  VeskLZSS codec;
  std::uint8_t* plain = nullptr;
  std::int32_t used = 0;
  if (codec.Decode(packed.data(), static_cast<std::int32_t>(got), &plain,
                   static_cast<std::int32_t>(payload_size), &used, true) != S_OK)
    return false;
  for (std::uint32_t i = 0; i < payload_size; ++i) plain[i] = static_cast<std::uint8_t>(~plain[i]);
  const bool intact = SealChecksum(plain, payload_size) == checksum;
  if (intact) {
    Write(plain, payload_size);
    Seek(0);
    input->Seek(start + used);
  }
  delete[] plain;
  return intact;
}

bool VeskSealStream::LoadFile(const char* path, bool keep_unbound) {
  if (!bound_path_.empty()) {
    std::string bound = bound_path_;
    SaveFile(bound.c_str());
    bound_path_.clear();
  }
  ref_ptr<VeskFileStream> file(new VeskFileStream());
  if (!file->Open(path, "rb")) return !keep_unbound;
  const bool loaded = LoadFrom(file.get());
  if (loaded && !keep_unbound) bound_path_ = path;
  return loaded;
}

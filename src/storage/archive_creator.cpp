/*
 * Writes a "2.1" archive onto a stream, starting at its current position. Begin writes a
 * placeholder header with the magic and four fresh index keys. Each AddStream enciphers one member
 * in 128 KiB blocks with four fresh member keys and records its size, offset and keys in an
 * in-memory index tree. Finish appends the index enciphered with the index keys, then seeks back
 * and overwrites the placeholder with the enciphered header that locates the index. incomplete_
 * latches any short write or failed member, so Finish reports failure at the end, and offsets are
 * kept relative to base_, the stream position at Begin.
 */
#include "storage/archive_creator.h"

#include <algorithm>
#include <cstring>

#include "storage/archive.h"
#include "storage/archive_name.h"
#include "storage/buffer.h"
#include "storage/mem_stream.h"

namespace {

// Little-endian: 0x12345678 is stored as 78 56 34 12.
void PutU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Positions are signed 32-bit throughout the streams.
constexpr std::int64_t kMaxArchive = 0x7FFFFFFF;

}  // namespace

// Once a write comes up short, every later call returns false too.
bool VeskArchive2Creator::WriteAll(const void* bytes, std::uint32_t size) {
  if (output_->Write(bytes, size) != size) incomplete_ = true;
  return !incomplete_;
}

HRESULT VeskArchive2Creator::Begin(IGStream* stream) {
  if (!stream) return E_FAIL;
  cipher_mng_ = CreateCipherMng();
  if (!cipher_mng_) return E_FAIL;
  output_ = ref_ptr<IGStream>(stream);
  base_ = stream->Tell();
  index_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
  std::memset(header_, 0, sizeof header_);
  std::memcpy(header_, kArchiveMagic21, kArchiveMagicSize);
  // Index key k sits at 20 + 16k, where Open reads it.
  for (int k = 0; k < 4; ++k) std::memcpy(header_ + 20 + 16 * k, cipher_mng_->GenerateKey(), kCipherKeySize);
  incomplete_ = false;
  // The plain header is written only to reserve its 92 bytes; Finish overwrites it.
  WriteAll(header_, kArchiveHeaderSize);
  next_offset_ = kArchiveHeaderSize;
  return S_OK;
}

HRESULT VeskArchive2Creator::AddData(const char* name, const void* bytes, std::uint32_t size) {
  // Null bytes are allowed only for an empty member; a static byte then gives the memory stream a
  // non-null pointer.
  if (!bytes && size) return E_FAIL;
  static std::uint8_t none;
  ref_ptr<IGStream> stream(new VeskMemStream(bytes ? const_cast<void*>(bytes) : &none, size));
  return AddStream(name, stream.get(), 0);
}

HRESULT VeskArchive2Creator::AddStream(const char* name, IGStream* stream, std::int32_t) {
  if (!output_ || !name || !stream) return E_FAIL;
  // The member is read from the stream's current position to its end, and the position is put back
  // afterwards.
  const std::int32_t start = stream->Tell();
  const std::int32_t total = stream->GetSize();
  // A stream at or past its end gives an empty member.
  std::uint32_t left = total > start ? static_cast<std::uint32_t>(total - start) : 0;
  // The member must end below the signed 32-bit position limit.
  if (std::int64_t{next_offset_} + left > kMaxArchive) return E_FAIL;

  std::uint8_t record[kArchiveRecordSize] = {};
  const std::uint32_t offset = next_offset_;
  std::uint32_t copied = 0;
  bool ok = true;
  // An empty member writes no blocks and makes no keys.
  if (left > 0) {
    ref_ptr<IGCipher> ciphers[4];
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t* key = cipher_mng_->GenerateKey();
      std::memcpy(record + 12 + 16 * k, key, kCipherKeySize);
      ciphers[k] = MakeCipher(cipher_mng_.get(), record + 12 + 16 * k);
      if (!ciphers[k]) return E_FAIL;
    }
    for (std::uint32_t b = 0; left > 0 && ok; ++b) {
      const std::uint32_t want = std::min(kArchiveBlockSize, left);
      ref_ptr<IGBuffer> block = CreateBuffer();
      if (!block) {
        ok = false;
        break;
      }
      block->Alloc(want);
      // Fill the block whole: readers find block b at b * 128 KiB, so only the last block may
      // be short. A source that ends early ends the member there.
      std::uint32_t got = 0;
      while (got < want) {
        const std::uint32_t n = stream->Read(static_cast<std::uint8_t*>(block->GetData()) + got, want - got);
        if (n == 0) break;
        got += n;
      }
      // A source already at its end adds no block.
      if (got == 0) break;
      if (got < want) block->Resize(got);
      ok = EncipherBuffer(ciphers[b % 4].get(), block) && WriteAll(block->GetData(), got);
      left -= got;
      copied += got;
      // For example, a 200000-byte stream gives block 0 of 131072 bytes and block 1 of 68928
      // bytes. A source that ends early stops after its short block.
      if (got < want) break;
    }
  }
  // Bytes of this member may already be in the output: the offsets of every later member are
  // then unknown, so the archive as a whole has failed.
  if (!ok) incomplete_ = true;
  // The record takes the bytes actually copied, which may be fewer than the stream's size
  // promised.
  PutU32(record + 4, copied);
  PutU32(record + 8, offset);
  next_offset_ += copied;
  // Names are always upper-cased, since this writer only writes "2.1" archives.
  const std::string path = ArchiveUpperCaseName(name);
  index_->GetBinary(path.c_str())->SetData(record, kArchiveRecordSize);
  stream->Seek(start);
  return ok ? S_OK : E_FAIL;
}

HRESULT VeskArchive2Creator::Finish() {
  if (!output_) return E_FAIL;
  IGBuffer* raw = nullptr;
  index_->SaveToBuffer(&raw);
  if (!raw) return E_FAIL;
  // raw carries the reference from SaveToBuffer; index takes its own, so raw's is released.
  ref_ptr<IGBuffer> index(raw);
  raw->Release();
  // The index keys are applied 0 to 3 in turn, which Open undoes from 3 down.
  for (int k = 0; k < 4; ++k) {
    ref_ptr<IGCipher> c = MakeCipher(cipher_mng_.get(), header_ + 20 + 16 * k);
    if (!EncipherBuffer(c.get(), index)) return E_FAIL;
  }
  // The index starts right after the last member, measured from base_.
  PutU32(header_ + 84, static_cast<std::uint32_t>(output_->Tell() - base_));
  PutU32(header_ + 88, index->GetSize());
  WriteAll(index->GetData(), index->GetSize());

  // The end is kept so the stream is left past the index once the header has been rewritten at
  // base_.
  const std::int32_t end = output_->Tell();
  ref_ptr<IGBuffer> header = CreateBuffer();
  if (!header) return E_FAIL;
  header->Alloc(kArchiveHeaderSize);
  std::memcpy(header->GetData(), header_, kArchiveHeaderSize);
  if (!EncipherBuffer(MakeArchiveHeaderCipher(cipher_mng_.get()).get(), header)) return E_FAIL;
  output_->Seek(base_);
  WriteAll(header->GetData(), kArchiveHeaderSize);
  output_->Seek(end);
  // Dropping the output makes later AddStream and Finish calls fail.
  output_.Reset();
  return incomplete_ ? E_FAIL : S_OK;
}

/*
 * Reads archives and drives their writing. Open deciphers the fixed header and picks name casing
 * from the magic. It then reads the index the header points at, deciphers it with the four index
 * keys in reverse and loads it as a tree. OpenMember finds a member record in that tree and builds
 * a VeskArchiveStream2 on the shared source with the record's four keys; the stream deciphers 128
 * KiB blocks on demand, caching the three most recently used. Writing is forwarded to a
 * VeskArchive2Creator in the order Create or CreateFile, AddData or AddStream, then EndCreate;
 * with CreateFile the bytes go to a temporary file that EndCreate renames over the target only on
 * success.
 */
#include "storage/archive.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/byte_io.h"
#include "platform/sjis.h"
#include "storage/archive_creator.h"
#include "storage/archive_name.h"
#include "storage/buffer.h"
#include "storage/file_stream.h"

namespace {
// Bound on the deciphered blocks each member stream keeps in cache_, enforced in LoadBlock.
constexpr std::size_t kCacheBlocks = 3;
}

VeskArchiveStream2::VeskArchiveStream2(IGStream* source, ref_ptr<IGCipher> (&ciphers)[4],
                                       std::uint32_t offset, std::uint32_t size)
    : source_(source), offset_(offset), size_(size) {
  for (int k = 0; k < 4; ++k) ciphers_[k] = ciphers[k];
}

std::uint32_t VeskArchiveStream2::Read(void* buffer, std::uint32_t count) {
  if (!buffer || position_ >= size_) return 0;
  // The end is clamped to the member. For example, size 300000, position 250000 and count 100000
  // give end 300000. Block 1 (from 131072) supplies 12144 bytes up to 262144, then block 2, which
  // is 37856 bytes long, supplies the rest, so 50000 bytes are copied.
  const std::uint32_t end = position_ + std::min(count, size_ - position_);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t at = position_;
  while (at < end) {
    const std::uint32_t b = at / kArchiveBlockSize;
    IGBuffer* block = LoadBlock(b);
    // A block that fails stops the copy; the bytes copied so far are still counted and the
    // position moves past them.
    if (!block) break;
    const std::uint32_t block_start = b * kArchiveBlockSize;
    const std::uint32_t stop = std::min(end, block_start + block->GetSize());
    std::memcpy(out + (at - position_), static_cast<std::uint8_t*>(block->GetData()) + (at - block_start),
                stop - at);
    at = stop;
  }
  const std::uint32_t copied = at - position_;
  // The position moves by exactly the bytes copied.
  Seek(static_cast<std::int32_t>(at));
  return copied;
}

std::uint32_t VeskArchiveStream2::Write(const void*, std::uint32_t) { return 0; }

std::int32_t VeskArchiveStream2::Seek(std::int32_t position) {
  // Negative requests go to 0 and requests past the end go to size, so a later Read there returns
  // 0.
  position_ = position < 0 ? 0 : std::min(static_cast<std::uint32_t>(position), size_);
  return 0;
}

IGBuffer* VeskArchiveStream2::LoadBlock(std::uint32_t b) {
  // A hit is moved to the front with splice, keeping its deciphered buffer.
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->block == b) {
      cache_.splice(cache_.begin(), cache_, it);
      return cache_.front().buffer.get();
    }
  }
  const std::uint32_t start = b * kArchiveBlockSize;
  // A block starting at or past the member's end does not exist, and the last block is shorter: a
  // 300000-byte member's block 2 is 37856 bytes.
  if (start >= size_) return nullptr;
  const std::uint32_t length = std::min(kArchiveBlockSize, size_ - start);
  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer) return nullptr;
  buffer->Alloc(length);
  // The source is shared with the archive and other member streams: put its position back.
  const std::int32_t saved = source_->Tell();
  source_->Seek(static_cast<std::int32_t>(offset_ + start));
  const std::uint32_t got = source_->Read(buffer->GetData(), length);
  source_->Seek(saved);
  // Each block is deciphered with member key b mod 4, so block 5 uses key 1. A short read or a
  // failed decipher returns null and caches nothing.
  if (got != length || !DecipherBuffer(ciphers_[b % 4].get(), buffer)) return nullptr;
  cache_.push_front({buffer, b});
  while (cache_.size() > kCacheBlocks) cache_.pop_back();
  return cache_.front().buffer.get();
}

VeskArchive2::VeskArchive2() = default;

VeskArchive2::~VeskArchive2() { DropWriter(); }

HRESULT VeskArchive2::Open(IGStream* stream) {
  // Clearing first means any failure below leaves no index or source, whatever an earlier Open
  // loaded.
  index_.Reset();
  source_.Reset();
  if (!stream) return E_FAIL;
  cipher_mng_ = CreateCipherMng();
  if (!cipher_mng_) return E_FAIL;
  // Held locally and stored in source_ only once every check has passed.
  ref_ptr<IGStream> source(stream);

  ref_ptr<IGBuffer> header = CreateBuffer();
  if (!header) return E_FAIL;
  header->Alloc(kArchiveHeaderSize);
  if (source->Read(header->GetData(), kArchiveHeaderSize) != kArchiveHeaderSize) return E_FAIL;
  if (!DecipherBuffer(MakeArchiveHeaderCipher(cipher_mng_.get()).get(), header)) return E_FAIL;

  ByteReader r(header->GetData(), header->GetSize());
  const std::string_view magic = r.View(kArchiveMagicSize);
  const char* version;
  bool upper;
  // The magic is compared over 18 bytes with no NUL; "2.1" archives store upper-cased names.
  if (magic == std::string_view(kArchiveMagic21, kArchiveMagicSize)) {
    version = "2.1";
    upper = true;
  } else if (magic == std::string_view(kArchiveMagic20, kArchiveMagicSize)) {
    version = "2.0";
    upper = false;
  } else {
    return E_FAIL;
  }
  std::uint8_t keys[4][kCipherKeySize];
  // Bytes 18 and 19 are skipped; the index keys start at 20.
  r.Seek(20);
  for (auto& key : keys) r.Bytes(key, kCipherKeySize);
  const std::uint32_t index_offset = r.U32();
  const std::uint32_t index_size = r.U32();
  if (!r.ok()) return E_FAIL;
  // The sizes come from the file: the index must lie within the stream before anything is
  // allocated for it.
  const std::int64_t total = source->GetSize();
  // Summing in 64 bits keeps offset plus size from wrapping, and an empty index is rejected before
  // any allocation.
  if (index_size == 0 || std::int64_t{index_offset} + index_size > total) return E_FAIL;

  ref_ptr<IGBuffer> index = CreateBuffer();
  if (!index) return E_FAIL;
  index->Alloc(index_size);
  source->Seek(static_cast<std::int32_t>(index_offset));
  if (source->Read(index->GetData(), index_size) != index_size) return E_FAIL;
  // The creator enciphers with keys 0 to 3 in turn, so they are undone from 3 down to 0.
  for (int k = 3; k >= 0; --k) {
    ref_ptr<IGCipher> c = MakeCipher(cipher_mng_.get(), keys[k]);
    if (!DecipherBuffer(c.get(), index)) return E_FAIL;
  }
  ref_ptr<IGCDBNode> tree(new VeskCDBNode());
  if (tree->LoadFromBuffer(index.get()) == 0) return E_FAIL;
  // The version string is put on the loaded tree, so GetIndex callers can tell the two formats
  // apart.
  tree->GetString(kArchiveVersionKey)->Set(version);

  index_ = tree;
  source_ = source;
  upper_case_names_ = upper;
  return S_OK;
}

HRESULT VeskArchive2::OpenMember(const char* name, IGStream** out) {
  if (!index_ || !name || !out) return E_FAIL;
  // The name is upper-cased for "2.1" archives to match how the creator stored it.
  const std::string path = upper_case_names_ ? ArchiveUpperCaseName(name) : std::string(name);
  IGCDBData* item = index_->FindData(path.c_str());
  // A directory is a node, not a binary item, so it fails here like an absent name.
  if (!item || item->GetType() != CDB_TYPE_BINARY) return E_FAIL;
  void* data = nullptr;
  std::uint32_t size = 0;
  // A record shorter than 76 bytes cannot hold the size, offset and keys.
  if (FAILED(static_cast<IGCDBDataBinary*>(item)->GetData(&data, &size)) || size < kArchiveRecordSize)
    return E_FAIL;
  ByteReader r(data, size);
  // The leading zero field is skipped.
  r.Skip(4);
  const std::uint32_t member_size = r.U32();
  const std::uint32_t member_offset = r.U32();
  std::uint8_t keys[4][kCipherKeySize];
  for (auto& key : keys) r.Bytes(key, kCipherKeySize);
  if (!r.ok()) return E_FAIL;
  // A record pointing outside the archive would make every read of it fail or wrap.
  if (std::int64_t{member_offset} + member_size > source_->GetSize()) return E_FAIL;
  ref_ptr<IGCipher> ciphers[4];
  for (int k = 0; k < 4; ++k) {
    ciphers[k] = MakeCipher(cipher_mng_.get(), keys[k]);
    if (!ciphers[k]) return E_FAIL;
  }
  // The stream holds source_ itself, not the archive; *out carries the reference added here.
  auto* stream = new VeskArchiveStream2(source_.get(), ciphers, member_offset, member_size);
  stream->AddRef();
  *out = stream;
  return S_OK;
}

HRESULT VeskArchive2::GetIndex(IGCDBNode** out) {
  if (!out || !index_) return E_FAIL;
  // CopyTo hands out a new reference to the same tree.
  return index_.CopyTo(out);
}

// Drops the writer first, then closes and deletes CreateFile's temporary file, converting its
// Shift-JIS path for unlink; both paths are cleared in any case.
void VeskArchive2::DropWriter() {
  writer_.reset();
  if (file_) {
    file_->Close();
    file_.Reset();
    ::unlink(platform::ToUtf8(temp_path_).c_str());
  }
  target_path_.clear();
  temp_path_.clear();
}

HRESULT VeskArchive2::Create(IGStream* stream) {
  DropWriter();
  writer_ = std::make_unique<VeskArchive2Creator>();
  return writer_->Begin(stream);
}

HRESULT VeskArchive2::CreateFile(const char* path) {
  DropWriter();
  if (!path || !*path) return E_FAIL;
  // The process id in the name keeps two processes packing the same path from sharing a temporary
  // file.
  const std::string temp = std::string(path) + ".tmp" + std::to_string(::getpid());
  ref_ptr<VeskFileStream> file(new VeskFileStream());
  if (!file->Open(temp.c_str(), "wb")) return E_FAIL;
  // Create runs DropWriter, so file_ and the paths are stored only after it; stored earlier, they
  // would make it close and delete the new file.
  const HRESULT hr = Create(file.get());
  file_ = file;
  target_path_ = path;
  temp_path_ = temp;
  // With file_ and temp_path_ now set, DropWriter closes and deletes the temporary file on
  // failure.
  if (FAILED(hr)) DropWriter();
  return hr;
}

HRESULT VeskArchive2::AddData(const char* name, const void* bytes, std::uint32_t size) {
  return writer_ ? writer_->AddData(name, bytes, size) : E_FAIL;
}

HRESULT VeskArchive2::AddStream(const char* name, IGStream* stream, std::int32_t flag) {
  return writer_ ? writer_->AddStream(name, stream, flag) : E_FAIL;
}

HRESULT VeskArchive2::EndCreate() {
  if (!writer_) return E_FAIL;
  // The writer is finished and dropped before the file is touched. With Create's own stream there
  // is no file, and Finish's result is returned unchanged.
  HRESULT hr = writer_->Finish();
  writer_.reset();
  if (file_) {
    // A failed flush fails the pack even when Finish succeeded, and a failed rename leaves the
    // target untouched; on any failure the temporary file is deleted.
    if (file_->Flush() != 0) hr = E_FAIL;
    file_->Close();
    file_.Reset();
    const std::string temp = platform::ToUtf8(temp_path_);
    if (SUCCEEDED(hr) && std::rename(temp.c_str(), platform::ToUtf8(target_path_).c_str()) != 0) hr = E_FAIL;
    if (FAILED(hr)) ::unlink(temp.c_str());
    target_path_.clear();
    temp_path_.clear();
  }
  return hr;
}

// The writing half of archives: builds a "2.1" archive (format in archive.h) member by member
// on an output stream. Members are enciphered and written as they are added; the index and the
// final header follow at the end, so members stream through without the index size known in
// advance. Until Finish the output holds a plain header with a zero index offset and size,
// which readers refuse.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "storage/cdb_node.h"
#include "storage/cipher.h"
#include "storage/stream.h"

class VeskArchive2Creator : public VeskObject {
 public:
  VeskArchive2Creator() = default;
  VeskArchive2Creator(const VeskArchive2Creator&) = delete;
  VeskArchive2Creator& operator=(const VeskArchive2Creator&) = delete;
  ~VeskArchive2Creator() override = default;

  // Keeps the stream (its position is the archive's base) and writes the header placeholder.
  // E_FAIL, nothing written, without a cipher manager.
  virtual HRESULT Begin(IGStream* stream);
  // Adds size bytes as a member (through a fixed memory stream over them).
  virtual HRESULT AddData(const char* name, const void* bytes, std::uint32_t size);
  // Adds the stream's content from its position to its end as the member name ("/" between
  // directories; the flag is not used) and puts the stream's position back. A source that ends
  // early shortens the member. A later member with the same upper-cased path replaces the
  // record of the earlier one, whose bytes stay in the file. E_FAIL before Begin, for a null
  // name or stream, when the output takes fewer bytes than given, or when the archive would
  // pass 2 GiB. A member that fails once its bytes have begun also fails the archive (Finish).
  virtual HRESULT AddStream(const char* name, IGStream* stream, std::int32_t flag);
  virtual HRESULT AddUnsupported() { return E_FAIL; }
  // Writes the index and the final header. E_FAIL before Begin, or when the output took fewer
  // bytes than given here or in any AddStream, or a member failed half-way: the archive is then
  // incomplete.
  virtual HRESULT Finish();

 private:
  bool WriteAll(const void* bytes, std::uint32_t size);

  ref_ptr<IGStream> output_;
  ref_ptr<IGCDBNode> index_;
  ref_ptr<IGCipherMng> cipher_mng_;
  std::uint8_t header_[92] = {};
  std::int32_t base_ = 0;
  std::uint32_t next_offset_ = 0;
  // Set by any failed write, and by a member that could not be written whole.
  bool incomplete_ = false;
};

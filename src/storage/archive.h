// Archives (".v2"): members as enciphered byte streams and an index that is a state-database
// tree. VeskArchive2 opens an archive on any stream and hands out VeskArchiveStream2 objects,
// read-only streams over one member that decipher it block by block on demand; its writing half
// is VeskArchive2Creator (archive_creator.h).
//
// Archive, integers little-endian, offsets from the start of the archive's stream:
//   0             92 bytes   header, enciphered as one block with the header key
//   92            ...        the members' enciphered bytes, back to back in the order added
//   index offset  index size the index, enciphered with index keys 0, 1, 2, 3 in turn
// Header after deciphering:
//   0   18  magic "VeskArchiveData2.1" (current) or "VeskArchiveData2.0" (older), no NUL
//   18  2   zero
//   20  64  index keys 0..3, 16 bytes each
//   84  4   index offset
//   88  4   index size in bytes
// Index: a node per directory; a member is a binary item named after the last component of its
// path, holding the 76-byte member record:
//   0   4   zero
//   4   4   member size in bytes
//   8   4   offset of the member's first byte
//   12  64  member keys 0..3, 16 bytes each
// A member is stored in blocks of 128 KiB (the last one shorter), block b enciphered on its own
// with member key b mod 4. "2.1" archives store names upper-cased by ArchiveUpperCaseName;
// "2.0" archives keep names as given.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/ref_ptr.h"
#include "storage/cdb_node.h"
#include "storage/cipher.h"
#include "storage/file_stream.h"
#include "storage/stream.h"

inline constexpr std::uint32_t kArchiveHeaderSize = 92;
inline constexpr std::uint32_t kArchiveRecordSize = 76;
inline constexpr std::uint32_t kArchiveBlockSize = 0x20000;
inline constexpr char kArchiveMagic21[] = "VeskArchiveData2.1";
inline constexpr char kArchiveMagic20[] = "VeskArchiveData2.0";
inline constexpr std::uint32_t kArchiveMagicSize = 18;
// The string item the reader puts on the root of every index it loads (files never hold it):
// "2.1" or "2.0". The seventeen characters, a vertical tab, then "ersion".
inline constexpr char kArchiveVersionKey[] = "??archive_version\x0B" "ersion";

class VeskArchive2Creator;

struct IGArchive : IUnknown {
  // Reads the header and the index from the stream's start; 0 or E_FAIL.
  virtual HRESULT Open(IGStream* stream) = 0;
  // A member path, "/" between directories; 0 with a new stream, or E_FAIL.
  virtual HRESULT OpenMember(const char* name, IGStream** out) = 0;
  // The index tree with a new reference; E_FAIL when none is loaded.
  virtual HRESULT GetIndex(IGCDBNode** out) = 0;
  // Writing (a "2.1" archive): CreateFile or Create, then AddData / AddStream, then EndCreate.
  virtual HRESULT CreateFile(const char* path) = 0;
  virtual HRESULT Create(IGStream* stream) = 0;
  virtual HRESULT AddData(const char* name, const void* bytes, std::uint32_t size) = 0;
  virtual HRESULT AddStream(const char* name, IGStream* stream, std::int32_t flag) = 0;
  // Not supported: E_FAIL.
  virtual HRESULT AddUnsupported() = 0;
  virtual HRESULT EndCreate() = 0;
};

// A read-only stream over one member. It holds the archive's source stream (not the archive,
// so it may outlive it) and keeps the three most recently used deciphered blocks. Several
// member streams may share one source on one thread: each read puts the source's position back.
class VeskArchiveStream2 : public VeskUnknown<IGStream> {
 public:
  // The record's offset and size must lie within source (OpenMember checks).
  VeskArchiveStream2(IGStream* source, ref_ptr<IGCipher> (&ciphers)[4], std::uint32_t offset,
                     std::uint32_t size);

  // Reads up to count bytes from the position, across blocks; a block that cannot be read or
  // deciphered ends the read with the bytes copied so far.
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  // Does nothing; returns 0.
  std::uint32_t Write(const void* buffer, std::uint32_t count) override;
  // Sets the position to the request held within 0..size; returns 0.
  std::int32_t Seek(std::int32_t position) override;
  std::int32_t GetSize() override { return static_cast<std::int32_t>(size_); }
  std::int32_t Tell() override { return static_cast<std::int32_t>(position_); }

 private:
  struct Cached {
    ref_ptr<IGBuffer> buffer;
    std::uint32_t block;
  };
  // Block b deciphered, moved to the front of the cache; null when it cannot be provided.
  IGBuffer* LoadBlock(std::uint32_t b);

  ref_ptr<IGStream> source_;
  ref_ptr<IGCipher> ciphers_[4];
  std::uint32_t offset_;
  std::uint32_t size_;
  std::uint32_t position_ = 0;
  std::list<Cached> cache_;  // most recently used first, at most 3
};

class VeskArchive2 : public VeskUnknown<IGArchive> {
 public:
  VeskArchive2();
  VeskArchive2(const VeskArchive2&) = delete;
  VeskArchive2& operator=(const VeskArchive2&) = delete;
  ~VeskArchive2() override;

  // Fails (E_FAIL, no index afterwards) without a cipher module, on a short or unknown header,
  // on an index that does not lie within the stream or that does not load.
  HRESULT Open(IGStream* stream) override;
  // E_FAIL for an absent name, a directory, an item that is not a member record, or a record
  // whose bytes do not lie within the source stream.
  HRESULT OpenMember(const char* name, IGStream** out) override;
  HRESULT GetIndex(IGCDBNode** out) override;

  // Writes to a temporary file beside path, renamed over it by a successful EndCreate, so a
  // failed or abandoned pack leaves an older archive at path as it was. E_FAIL when the file
  // cannot be created.
  HRESULT CreateFile(const char* path) override;
  // Starts a new writer on the stream (dropping one in progress, and any pending file).
  HRESULT Create(IGStream* stream) override;
  HRESULT AddData(const char* name, const void* bytes, std::uint32_t size) override;
  HRESULT AddStream(const char* name, IGStream* stream, std::int32_t flag) override;
  HRESULT AddUnsupported() override { return E_FAIL; }
  // The writer's Finish result; the writer is dropped. E_FAIL without a writer.
  HRESULT EndCreate() override;

 private:
  void DropWriter();

  ref_ptr<IGCDBNode> index_;
  ref_ptr<IGCipherMng> cipher_mng_;
  ref_ptr<IGStream> source_;
  std::unique_ptr<VeskArchive2Creator> writer_;
  bool upper_case_names_ = true;
  // CreateFile's file: the temporary file being written and the target it replaces (Shift-JIS).
  ref_ptr<VeskFileStream> file_;
  std::string target_path_;
  std::string temp_path_;
};

// The stream manager: the one process-wide service through which every file the system reads is
// found. It turns a virtual path ("pic/bg/bg01.pgx") into a stream over a plain file or over a
// member of an archive, at any depth of archives inside archives.
//
// Virtual paths: only what follows the last single-byte "|" counts; "/" and the backslash both
// separate. The first component may be a prefix with a list of alternatives (folders or archive
// files), tried in order; a prefix with alternatives never falls back to the folder of its own
// name. On disk each component is matched without regard to case (see DiskLookup). A file met
// where a folder is expected is an archive, and the rest of the path is looked up in its index;
// open archives are kept in a least-recently-used cache (20 that nobody else holds).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/class_ids.h"  // CLSID_VeskStreamMng, SID_StreamMng
#include "core/ref_ptr.h"
#include "storage/cache.h"
#include "storage/disk_lookup.h"
#include "storage/stream.h"

struct IGArchive;

// Results of Resolve. Bit 2: a stream was produced; bit 4: the path led into an archive.
enum VESK_STREAM_RESOLVE : std::int32_t {
  STREAM_RESOLVE_FAILED = 0,       // an alternative list failed, a file or member cannot be
                                   // opened, an archive is refused, a member path is absent
  STREAM_RESOLVE_NOT_FOUND = 1,    // the disk walk ended without a file
  STREAM_RESOLVE_FILE = 2,         // a plain file
  STREAM_RESOLVE_ARCHIVE_DIR = 5,  // an archive's folder node, or the archive itself
  STREAM_RESOLVE_MEMBER = 6,       // a member of an archive
  STREAM_RESOLVE_STREAM_BIT = 2,
  STREAM_RESOLVE_ARCHIVE_BIT = 4,
};

struct IGStreamMng : IUnknown {
  // 0 with a new stream when path resolves to a file or member, else E_FAIL (out untouched).
  virtual HRESULT Open(const char* path, IGStream** out) = 0;
  // Resolve's raw result for path, with alternatives.
  virtual std::int32_t Exists(const char* path) = 0;
  // Empties the prefix's list (creating it), then AddAlternative. Returns its result.
  virtual std::int32_t SetAlternative(const char* prefix, const char* alternative) = 0;
  // An archive opened on the stream of path, not cached: 0 with a new reference, or E_FAIL.
  virtual HRESULT OpenArchive(const char* path, IGArchive** out) = 0;
  // Does nothing; returns 0.
  virtual std::int32_t Reserved(std::int32_t) = 0;
  // Appends NormalizePath(alternative + "/") to the list of NormalizePath(prefix); a null or
  // empty alternative adds nothing. Duplicates are kept. Returns 0.
  virtual std::int32_t AddAlternative(const char* prefix, const char* alternative) = 0;
  // See VESK_STREAM_RESOLVE. out (may be null) receives a new reference only with bit 2 set.
  virtual std::int32_t Resolve(const char* path, IGStream** out, bool use_alternatives) = 0;
};

class VeskStreamMng : public VeskUnknown<IGStreamMng> {
 public:
  VeskStreamMng() = default;
  VeskStreamMng(const VeskStreamMng&) = delete;
  VeskStreamMng& operator=(const VeskStreamMng&) = delete;
  // Releases the cached archives.
  ~VeskStreamMng() override = default;

  HRESULT Open(const char* path, IGStream** out) override;
  std::int32_t Exists(const char* path) override;
  std::int32_t SetAlternative(const char* prefix, const char* alternative) override;
  HRESULT OpenArchive(const char* path, IGArchive** out) override;
  std::int32_t Reserved(std::int32_t) override { return 0; }
  std::int32_t AddAlternative(const char* prefix, const char* alternative) override;
  std::int32_t Resolve(const char* path, IGStream** out, bool use_alternatives) override;

  // Backslashes become "/" and runs of separators one, except that a leading pair stays "//".
  // Shift-JIS aware (a trail byte is never a separator); case is kept. A lead byte at the very
  // end is kept and ends the walk.
  static void NormalizePath(std::string& path);
  // Moves the first component of path, with its separator as "/", into first ("//host/" for a
  // path beginning with two separators, "/" for one); without a separator the whole path.
  // False, both empty, for an empty path.
  static bool SplitFirst(std::string& path, std::string& first);

 private:
  // Continues Resolve inside the archive file at disk, with rest the path below it.
  std::int32_t WalkArchive(const DiskPath& disk, std::string rest, IGStream** out);

  std::map<std::string, std::vector<std::string>> alternatives_;
  ref_ptr<IGIfCash1> cache_;
  DiskLookup disk_;
};

// The process-wide stream manager, created and filed on first use; null without a registry.
IGStreamMng* GetStreamMng();

// What a data place (a folder or an archive file the game's data lives in, Shift-JIS, from the
// current folder, without alternatives) is on disk, looked up as streams looks.
enum class DataPlace {
  ABSENT,   // nothing of that name
  FOLDER,   // a folder
  ARCHIVE,  // an archive (or a folder inside one) whose index reads
  BROKEN,   // a file that does not read as an archive: cut short, damaged, or no archive at all
};
DataPlace ProbeDataPlace(IGStreamMng* streams, const char* path);

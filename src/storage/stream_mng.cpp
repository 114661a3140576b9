/*
 * Resolves virtual paths into streams over plain files or archive members, and keeps each prefix's
 * list of alternatives. Resolve first keeps only the text after the last single-byte "|", then
 * normalizes it. It walks the path one component at a time through disk_. If a first component
 * with more path after it has alternatives, the rest of the path is tried under each alternative
 * instead. A file met where a folder is expected passes the walk to WalkArchive, which looks the
 * rest up in each archive index, one nested archive after another. Archives opened on the way are
 * kept in cache_, keyed by their disk path plus their member path.
 */
#include "storage/stream_mng.h"

#include <charconv>

#include "core/dev_trace.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "storage/archive.h"
#include "storage/archive_name.h"
#include "storage/cache.h"
#include "storage/cdb_node.h"
#include "storage/file_stream.h"

namespace {

// Each archive is added with size 1 against a budget of 20, so the cache holds about twenty
// archives.
constexpr std::uint32_t kArchiveCacheBudget = 20;
constexpr std::uint32_t kArchiveCacheSize = 1;
constexpr std::int32_t kArchiveCacheTag = 5;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
// Casting to unsigned char keeps bytes above 0x7F from reaching the lead-byte test as negative
// values.
bool IsLead(char c) { return platform::IsSjisLead(static_cast<unsigned char>(c)); }

// Removes one trailing separator; true when there was one (a folder is expected).
bool StripSeparator(std::string& component) {
  // Only one separator is removed; NormalizePath has already merged any run of separators into
  // one.
  if (component.empty() || !IsSeparator(component.back())) return false;
  component.pop_back();
  return true;
}

// Takes the path by value, so callers can pass temporaries and C strings.
std::string Normalized(std::string path) {
  VeskStreamMng::NormalizePath(path);
  return path;
}

// Takes over the reference an out parameter was given.
template <class T>
ref_ptr<T> Adopt(T* p) {
  ref_ptr<T> handle(p);
  if (p) p->Release();
  return handle;
}

// Archives from version 2.1 on store member names upper-cased.
bool ArchiveUpperCases(IGCDBNode* root) {
  // If the version key is missing or is not a string, names are matched in the path's own case.
  IGCDBData* item = root->FindData(kArchiveVersionKey);
  if (!item || item->GetType() != CDB_TYPE_STRING) return false;
  const char* text = static_cast<IGCDBDataString*>(item)->Get();
  if (!text) return false;
  double version = 0;
  std::from_chars(text, text + std::char_traits<char>::length(text), version);
  // A version of "2.1" gives 210 here, which is above 209; a version of "2.0" gives 200, and text
  // that does not parse leaves 0.
  return static_cast<long long>(version * 100) > 209;
}

// The file at path (Shift-JIS) opened for reading; empty when it cannot be.
ref_ptr<IGStream> OpenFile(const std::string& path) {
  ref_ptr<VeskFileStream> file(new VeskFileStream());
  // Returns a null stream when the open fails, and that is the FAILED result in Resolve and
  // WalkArchive.
  return file->Open(path.c_str(), "rb") ? ref_ptr<IGStream>(file) : ref_ptr<IGStream>();
}

// The archive cached under key; on a miss, one opened on the stream open_stream() gives and
// added to the cache. Empty when there is no stream or it holds no archive. The stream is asked
// for only on a miss, so a lookup in a cached archive opens no file.
template <class OpenStream>
ref_ptr<IGArchive> CachedArchive(IGIfCash1* cache, const std::string& key, OpenStream open_stream) {
  // With no cache, every call opens the archive again and keeps nothing.
  if (cache) {
    ref_ptr<IUnknown> found;
    if (SUCCEEDED(cache->Get(key.c_str(), found.MakeOutSlot())) && found)
      return ref_ptr<IGArchive>(static_cast<IGArchive*>(found.get()));
  }
  // A null stream or an archive that will not open gives an empty result, and nothing is added to
  // the cache.
  ref_ptr<IGStream> stream = open_stream();
  ref_ptr<IGArchive> archive;
  if (!stream || FAILED(CreateByClassId(CLSID_VeskArchive2, archive)) || !archive ||
      FAILED(archive->Open(stream.get())))
    return {};
  // The cache is only filled after the archive has opened, so a broken archive is never cached.
  if (cache) cache->Add(key.c_str(), archive.get(), kArchiveCacheSize, kArchiveCacheTag);
  return archive;
}

}  // namespace

// Example: "\\\\x\\\\y" becomes "//x/y", "///x" becomes "//x" and "a/\\/b/" becomes "a/b/".
void VeskStreamMng::NormalizePath(std::string& path) {
  std::string out;
  out.reserve(path.size());
  std::size_t i = 0;
  const std::size_t n = path.size();
  if (n >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    out = "//";
    i = 2;
  }
  // After a kept leading "//", more separators are dropped: that is how "///x" becomes "//x".
  bool after_separator = !out.empty();
  while (i < n) {
    const char c = path[i];
    if (IsLead(c)) {
      // A lead byte with no trail byte is copied and ends the walk, so nothing after it is read.
      if (i + 1 >= n) {
        out += c;
        DevTrace(SJ("パス名に異常 %s"), path.c_str());
        break;
      }
      out += c;
      out += path[i + 1];
      i += 2;
      after_separator = false;
      continue;
    }
    if (IsSeparator(c)) {
      if (!after_separator) out += '/';
      after_separator = true;
    } else {
      out += c;
      after_separator = false;
    }
    ++i;
  }
  path = std::move(out);
}

// Example: "//host/share/x" gives first "//host/" with path "share/x", and "abc" gives first "abc"
// with path "".
bool VeskStreamMng::SplitFirst(std::string& path, std::string& first) {
  first.clear();
  if (path.empty()) return false;
  const std::size_t n = path.size();
  std::size_t i = 0;
  if (n >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    first = "//";
    i = 2;
  }
  while (i < n) {
    const char c = path[i];
    if (IsLead(c)) {
      first += c;
      // A lead byte at the end goes into first with no trail byte, and the path is consumed.
      if (i + 1 >= n) {
        DevTrace(SJ("パス名に異常 %s"), path.c_str());
        path.clear();
        return true;
      }
      first += path[i + 1];
      i += 2;
      continue;
    }
    if (IsSeparator(c)) {
      first += '/';
      // The separator is removed along with the component, so path starts at the next component.
      path.erase(0, i + 1);
      return true;
    }
    first += c;
    ++i;
  }
  path.clear();
  return true;
}

HRESULT VeskStreamMng::Open(const char* path, IGStream** out) {
  // Only results with bit 2 set (2 or 6) count as success; 1 and 5 give E_FAIL.
  return (Resolve(path, out, true) & STREAM_RESOLVE_STREAM_BIT) ? S_OK : E_FAIL;
}

std::int32_t VeskStreamMng::Exists(const char* path) { return Resolve(path, nullptr, true); }

std::int32_t VeskStreamMng::SetAlternative(const char* prefix, const char* alternative) {
  // Clearing through operator[] creates the entry. With an empty alternative the list stays empty,
  // and Resolve then goes to the disk.
  alternatives_[Normalized(prefix ? prefix : "")].clear();
  return AddAlternative(prefix, alternative);
}

std::int32_t VeskStreamMng::AddAlternative(const char* prefix, const char* alternative) {
  // A null or empty alternative adds nothing, but SetAlternative has already emptied the list.
  if (!alternative || !*alternative) return 0;
  std::vector<std::string>& list = alternatives_[Normalized(prefix ? prefix : "")];
  // The "/" lets Resolve join the alternative directly to the rest of the path. Example:
  // "data\\pic.v2" is stored as "data/pic.v2/".
  list.push_back(Normalized(std::string(alternative) + "/"));
  return 0;
}

// Builds its own stream and archive and leaves cache_ alone, so every call opens the file again.
HRESULT VeskStreamMng::OpenArchive(const char* path, IGArchive** out) {
  IGStream* raw = nullptr;
  if (FAILED(Open(path, &raw))) return E_FAIL;
  ref_ptr<IGStream> stream = Adopt(raw);
  ref_ptr<IGArchive> archive;
  if (FAILED(CreateByClassId(CLSID_VeskArchive2, archive)) || !archive || FAILED(archive->Open(stream.get())))
    return E_FAIL;
  return out ? archive.CopyTo(out) : S_OK;
}

std::int32_t VeskStreamMng::Resolve(const char* path, IGStream** out, bool use_alternatives) {
  // The cache is made on first use; if it cannot be made, cache_ stays null and lookups run
  // uncached.
  if (!cache_) {
    CreateByClassId(CLSID_VeskIfCash, cache_);
    if (cache_) cache_->Reset(kArchiveCacheBudget);
  }

  // Only what follows the last single-byte "|" counts.
  std::string rest;
  // Example: "x|y|data/pic/BG01.PGX" leaves "data/pic/BG01.PGX". A "|" that is the trail byte of a
  // pair is copied, not treated as a cut.
  for (const char* p = path ? path : ""; *p; ++p) {
    if (IsLead(*p)) {
      // A lead byte at the very end is dropped.
      if (!p[1]) break;
      rest += *p++;
      rest += *p;
    } else if (*p == '|') {
      rest.clear();
    } else {
      rest += *p;
    }
  }
  NormalizePath(rest);

  std::string component;
  // An empty path, or one made only of "|" cuts, gives 1.
  if (!SplitFirst(rest, component)) return STREAM_RESOLVE_NOT_FOUND;
  DiskPath disk;
  for (bool first = true;; first = false) {
    // more is true when this component ended in a separator, so more path was written after it.
    // For example "data/" has more but nothing left to split, and gives 1.
    const bool more = StripSeparator(component);
    // Only the first component can be a prefix, and only with a separator after it: "pic" alone is
    // looked up on disk.
    if (first && use_alternatives && more) {
      auto it = alternatives_.find(component);
      if (it != alternatives_.end() && !it->second.empty()) {
        // Alternatives are looked up without alternatives, so the list cannot change meanwhile.
        for (const std::string& alternative : it->second) {
          const std::int32_t r = Resolve((alternative + rest).c_str(), out, false);
          if (r & STREAM_RESOLVE_STREAM_BIT) return r;
        }
        // Results of 1 or 5 from every alternative still end here with 0; the folder named by the
        // prefix is never tried.
        return STREAM_RESOLVE_FAILED;
      }
    }

    // Each component is matched on disk as described in the stream_mng.h overview, and disk builds
    // up the path found so far.
    const DiskEntry kind = disk_.Step(disk, component);
    // A file where a folder is expected: an archive.
    if (kind == DiskEntry::FILE && more) return WalkArchive(disk, rest, out);
    // A folder named with no trailing separator also comes here and goes to OpenFile, so "data"
    // gives 0 when that open fails.
    if (kind != DiskEntry::ABSENT && !more) {
      ref_ptr<IGStream> file = OpenFile(disk.sjis);
      if (!file) return STREAM_RESOLVE_FAILED;
      if (out) file.CopyTo(out);
      return STREAM_RESOLVE_FILE;
    }
    // An absent component with more after it keeps splitting; the path finally runs out and gives
    // 1.
    if (!SplitFirst(rest, component)) return STREAM_RESOLVE_NOT_FOUND;
  }
}

// rest is taken by value because it is upper-cased and split as the walk goes down.
std::int32_t VeskStreamMng::WalkArchive(const DiskPath& disk, std::string rest, IGStream** out) {
  std::string key = disk.utf8;
  // The disk path alone is the key for the outer archive; nested archives add their member path to
  // it.
  ref_ptr<IGArchive> archive =
      CachedArchive(cache_.get(), key, [&disk] { return OpenFile(disk.sjis); });
  if (!archive) return STREAM_RESOLVE_FAILED;

  // One pass per archive, the outer one first and then each nested one.
  for (;;) {
    IGCDBNode* raw_index = nullptr;
    // The index is read for each archive, so the upper-case check is made for each nested archive
    // on its own.
    if (FAILED(archive->GetIndex(&raw_index)) || !raw_index) return STREAM_RESOLVE_FAILED;
    ref_ptr<IGCDBNode> index = Adopt(raw_index);
    // The components still ahead are upper-cased, and so is the key built from them.
    if (ArchiveUpperCases(index.get())) rest = ArchiveUpperCaseName(rest);
    // The key marks where an archive's own names begin, so that no member path can spell the
    // key of another archive.
    key += '\\';

    // member is rebuilt for each archive because names are relative to that archive's own index.
    std::string member;
    IGCDBNode* node = index.get();
    for (std::string component;;) {
      // If the path ends before any member is named, as in "outer.v2/", the result is 5 for the
      // archive itself.
      if (!SplitFirst(rest, component)) return STREAM_RESOLVE_ARCHIVE_DIR;
      StripSeparator(component);
      member += component;
      key += component;
      // A data entry at this node is a member. Because its separator was stripped, "middle.v2/"
      // with nothing after it opens the member as a stream.
      if (node->FindData(component.c_str())) {
        // open_member uses archive by reference. CachedArchive calls it before it returns, so the
        // member is opened from the enclosing archive before archive is replaced.
        auto open_member = [&] {
          IGStream* raw = nullptr;
          return SUCCEEDED(archive->OpenMember(member.c_str(), &raw)) ? Adopt(raw)
                                                                      : ref_ptr<IGStream>();
        };
        if (rest.empty()) {
          ref_ptr<IGStream> stream = open_member();
          if (!stream) return STREAM_RESOLVE_FAILED;
          if (out) stream.CopyTo(out);
          return STREAM_RESOLVE_MEMBER;
        }
        // A member with more path below it is itself an archive.
        archive = CachedArchive(cache_.get(), key, open_member);
        if (!archive) return STREAM_RESOLVE_FAILED;
        break;
      }
      // A name that is neither a member nor a folder node gives 0, so "plain/x" fails at the node
      // of "plain".
      node = node->FindChild(component.c_str());
      if (!node) return STREAM_RESOLVE_FAILED;
      if (rest.empty()) return STREAM_RESOLVE_ARCHIVE_DIR;
      // member joins folder names with "/" for OpenMember, while key uses a backslash.
      member += '/';
      key += '\\';
    }
  }
}

// Uses its own DiskLookup, so the lookup takes no state from streams' disk_ and no alternatives.
// Example: "data/se/bg" is a folder, then a file, and "data/se/bg/" resolving to 5 makes it
// ARCHIVE.
DataPlace ProbeDataPlace(IGStreamMng* streams, const char* path) {
  std::string rest = path ? path : "";
  VeskStreamMng::NormalizePath(rest);
  DiskLookup disk;
  DiskPath at;
  // Each component is stripped of its separator, so "DATA\\PIC\\" is probed like "data/pic".
  for (std::string component; VeskStreamMng::SplitFirst(rest, component);) {
    StripSeparator(component);
    switch (disk.Step(at, component)) {
      case DiskEntry::DIRECTORY:
        continue;
      case DiskEntry::FILE: {
        // The full path with "/" added is resolved, so the archive is opened and its folder nodes
        // are walked. Any result but 5, including a failure to open, gives BROKEN.
        const std::string inside = std::string(path) + "/";
        return streams && streams->Resolve(inside.c_str(), nullptr, false) == STREAM_RESOLVE_ARCHIVE_DIR
                   ? DataPlace::ARCHIVE
                   : DataPlace::BROKEN;
      }
      default:
        return DataPlace::ABSENT;
    }
  }
  // An empty path never moves at, so it gives ABSENT; a path made only of folders gives FOLDER.
  return at.utf8.empty() ? DataPlace::ABSENT : DataPlace::FOLDER;
}

// The singleton is looked up by service id and created from the class id when there is none.
IGStreamMng* GetStreamMng() { return VeskIfSingleton<IGStreamMng>::Get(SID_StreamMng, CLSID_VeskStreamMng); }

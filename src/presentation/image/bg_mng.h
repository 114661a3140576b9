// The image manager: picture files into images, through the loaders of the picture module and a
// least-recently-used cache shared by every manager of the process (the service SID_BgCache),
// whose cost of an image is width x height x 4 bytes. Filed as the service SID_BgMng at start-up.
//
// Loaders are created by class id for one call each; a file's loader is chosen by the extension
// of its name, a stream's by asking each loader in turn (".pgx", ".bmp", ".jpg", ".png").
// Failures after a loader was found are shown in the warning box, a file that cannot be opened
// only the first time its name is asked for until it opens again; an extension no loader
// serves, a missing picture module or a stream no loader accepts fail silently. A failed load
// leaves *out alone and caches nothing. A picture with alpha is checked when it is cached
// (IGBg::CheckOpaque): the cache's pictures are shared, so nobody writes into them.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "core/ref_ptr.h"
#include "raster/bg.h"
#include "storage/cache.h"
#include "storage/stream.h"

struct IGBgMng : IUnknown {
  // The cached image under key, else the stream's loader's image, cached under key.
  virtual HRESULT LoadCached(IGStream* stream, IGBg** out, const char* key, std::int32_t tag) = 0;
  // The cached image under base directory + name, else that file of the virtual file system
  // loaded by its extension's loader and cached.
  virtual HRESULT LoadFile(const char* name, IGBg** out, std::int32_t tag) = 0;
  // The stream's loader's image; nothing is cached.
  virtual HRESULT LoadFromStream(IGStream* stream, IGBg** out) = 0;
  // LoadFromStream of the file base directory + name.
  virtual HRESULT LoadPath(const char* name, IGBg** out) = 0;
  // Drops every entry; the budget stays.
  virtual void ClearCache() = 0;
  // Sets the budget without trimming.
  virtual void SetCacheLimit(std::int32_t budget) = 0;
  // Null sets the empty text. Returns 0.
  virtual HRESULT SetBaseDirectory(const char* directory) = 0;
  virtual void TrimCache() = 0;
  virtual HRESULT AddToCache(const char* key, IGBg* image, std::int32_t tag) = 0;
  // 0 with a new reference, or E_FAIL.
  virtual HRESULT FindInCache(const char* key, IGBg** out) = 0;
};

class VeskBgMng : public VeskUnknown<IGBgMng> {
 public:
  static constexpr std::uint32_t kCacheBudget = 10000000;

  // Takes the shared cache from the registry, filing a new one when there is none, and sets its
  // budget to kCacheBudget.
  VeskBgMng();
  VeskBgMng(const VeskBgMng&) = delete;
  VeskBgMng& operator=(const VeskBgMng&) = delete;
  ~VeskBgMng() override = default;

  HRESULT LoadCached(IGStream* stream, IGBg** out, const char* key, std::int32_t tag) override;
  HRESULT LoadFile(const char* name, IGBg** out, std::int32_t tag) override;
  HRESULT LoadFromStream(IGStream* stream, IGBg** out) override;
  HRESULT LoadPath(const char* name, IGBg** out) override;
  void ClearCache() override;
  void SetCacheLimit(std::int32_t budget) override;
  HRESULT SetBaseDirectory(const char* directory) override;
  void TrimCache() override;
  HRESULT AddToCache(const char* key, IGBg* image, std::int32_t tag) override;
  HRESULT FindInCache(const char* key, IGBg** out) override;

 private:
  std::string base_;
  ref_ptr<IGIfCash1> cache_;
  std::set<std::string> missing_;  // paths whose open failed and was reported
};

// Fills the engine-class slots of the image manager and the alpha map. Call before the root
// registry is created.
void InstallImageClasses();

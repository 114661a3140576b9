#include "presentation/image/bg_mng.h"

#include <strings.h>

#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "presentation/image/bg_loader.h"
#include "storage/stream_mng.h"

namespace {

// The file at path of the virtual file system, or empty.
ref_ptr<IGStream> OpenFile(const std::string& path) {
  IGStreamMng* files = GetStreamMng();
  IGStream* raw = nullptr;
  if (!files || FAILED(files->Open(path.c_str(), &raw)) || !raw) return {};
  ref_ptr<IGStream> stream(raw);
  raw->Release();
  return stream;
}

std::uint32_t Cost(IGBg* image) {
  std::int32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  return static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(h) * 4;
}

// The extension of the file name (from the last dot after the last separator), or empty.
std::string Extension(const std::string& name) {
  const std::size_t start = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (start != std::string::npos && dot < start)) return {};
  return name.substr(dot);
}

ref_ptr<IGBgLoader> CreateLoader(const GUID& clsid) {
  ref_ptr<IGBgLoader> loader;
  if (FAILED(CreateByClassId(clsid, loader))) return {};
  return loader;
}

// The first loader that reads the stream, or empty.
ref_ptr<IGBgLoader> ProbeLoaders(IGStream* stream) {
  for (const BgLoaderClass& c : kBgLoaderClasses) {
    ref_ptr<IGBgLoader> loader = CreateLoader(c.clsid);
    if (loader && SUCCEEDED(loader->CanLoad(stream))) return loader;
  }
  return {};
}

// Load with its failure message; the image in *image on success.
HRESULT RunLoad(IGBgLoader* loader, IGStream* stream, ref_ptr<IGBg>& image) {
  IGBg* loaded = nullptr;
  const HRESULT hr = loader->Load(stream, &loaded, 0);
  image = ref_ptr<IGBg>(loaded);
  if (loaded) loaded->Release();
  if (FAILED(hr) || !image) {
    image.Reset();
    g_WarningBox.Printf(SJ("ロード失敗 Load (%08x)"), static_cast<unsigned>(hr));
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CheckedLoad(IGBgLoader* loader, IGStream* stream, ref_ptr<IGBg>& image) {
  const HRESULT hr = loader->CanLoad(stream);
  if (FAILED(hr)) {
    g_WarningBox.Printf(SJ("ファイルが異常です CanLoad (%08x)"), static_cast<unsigned>(hr));
    return E_FAIL;
  }
  return RunLoad(loader, stream, image);
}

// A shared picture is only read, so an opaque one stays known as such: drawn at full opacity it
// hides what lies below it, which the frame pass then neither clears nor draws.
void KnowOpacity(IGBg* image) {
  if (image->HasAlpha()) image->CheckOpaque();
}

}  // namespace

VeskBgMng::VeskBgMng() {
  IGInterfaceMng* registry = GetInterfaceMng();
  if (!registry) return;
  IUnknown* shared = nullptr;
  if (SUCCEEDED(registry->GetInstance(SID_BgCache, &shared)) && shared) {
    cache_ = ref_ptr<IGIfCash1>(static_cast<IGIfCash1*>(shared));
    shared->Release();
  } else if (SUCCEEDED(CreateByClassId(CLSID_VeskIfCash, cache_)) && cache_) {
    cache_->Reset(0);
    registry->RegisterInstance(SID_BgCache, cache_.get());
  }
  if (cache_) cache_->SetLimit(kCacheBudget);
}

HRESULT VeskBgMng::LoadCached(IGStream* stream, IGBg** out, const char* key, std::int32_t tag) {
  TrimCache();
  if (SUCCEEDED(FindInCache(key, out))) return S_OK;
  if (!stream || !out) return E_FAIL;
  ref_ptr<IGBgLoader> loader = ProbeLoaders(stream);
  if (!loader) return E_FAIL;
  ref_ptr<IGBg> image;
  if (FAILED(CheckedLoad(loader.get(), stream, image))) return E_FAIL;
  KnowOpacity(image.get());
  AddToCache(key, image.get(), tag);
  return image.CopyTo(out);
}

HRESULT VeskBgMng::LoadFile(const char* name, IGBg** out, std::int32_t tag) {
  TrimCache();
  if (!name || !out) return E_FAIL;
  const std::string path = base_ + name;
  if (SUCCEEDED(FindInCache(path.c_str(), out))) return S_OK;
  const std::string extension = Extension(name);
  ref_ptr<IGBgLoader> loader;
  for (const BgLoaderClass& c : kBgLoaderClasses)
    if (strcasecmp(extension.c_str(), c.extension) == 0) loader = CreateLoader(c.clsid);
  if (!loader) return E_FAIL;
  ref_ptr<IGStream> stream = OpenFile(path);
  if (!stream) {
    // A page, its rebuild and every later page that shows the picture ask for it again: the
    // player is told once, the trace keeps each request.
    if (missing_.insert(path).second)
      g_WarningBox.Printf(SJ("ファイルがオープンできません (%s)"), name);
    else
      g_DebugTrace.Printf("picture %s still cannot be opened", path.c_str());
    return E_FAIL;
  }
  if (!missing_.empty()) missing_.erase(path);
  ref_ptr<IGBg> image;
  if (FAILED(CheckedLoad(loader.get(), stream.get(), image))) return E_FAIL;
  KnowOpacity(image.get());
  AddToCache(path.c_str(), image.get(), tag);
  return image.CopyTo(out);
}

HRESULT VeskBgMng::LoadFromStream(IGStream* stream, IGBg** out) {
  if (!stream || !out) return E_FAIL;
  ref_ptr<IGBgLoader> loader = ProbeLoaders(stream);
  if (!loader) return E_FAIL;
  ref_ptr<IGBg> image;
  if (FAILED(RunLoad(loader.get(), stream, image))) return E_FAIL;
  return image.CopyTo(out);
}

HRESULT VeskBgMng::LoadPath(const char* name, IGBg** out) {
  if (!name) return E_FAIL;
  const std::string path = base_ + name;
  ref_ptr<IGStream> stream = OpenFile(path);
  if (!stream) return E_FAIL;
  return LoadFromStream(stream.get(), out);
}

void VeskBgMng::ClearCache() {
  if (!cache_) return;
  // The cache's own emptying zeroes its budget too, which would leave it caching nothing.
  const std::uint32_t budget = cache_->GetLimit();
  cache_->Empty();
  cache_->SetLimit(budget);
}

void VeskBgMng::SetCacheLimit(std::int32_t budget) {
  if (cache_) cache_->SetLimit(static_cast<std::uint32_t>(budget));
}

HRESULT VeskBgMng::SetBaseDirectory(const char* directory) {
  base_ = directory ? directory : "";
  return S_OK;
}

void VeskBgMng::TrimCache() {
  if (cache_) cache_->Trim();
}

HRESULT VeskBgMng::AddToCache(const char* key, IGBg* image, std::int32_t tag) {
  if (!cache_ || !image) return E_FAIL;
  return cache_->Add(key, image, Cost(image), tag);
}

HRESULT VeskBgMng::FindInCache(const char* key, IGBg** out) {
  if (!cache_ || !out) return E_FAIL;
  IUnknown* found = nullptr;
  if (FAILED(cache_->Get(key, &found)) || !found) return E_FAIL;
  *out = static_cast<IGBg*>(found);
  return S_OK;
}

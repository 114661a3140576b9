#include "modules/picture/picture_loaders.h"

#include <SDL.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "platform/sdl/sdl_library.h"
#include "presentation/image/bg_loader.h"
#include "presentation/image/pgx.h"
#include "storage/cdb_node.h"

namespace {

// The registry the loaders make their images and buffers through.
IGInterfaceMng* g_registry = nullptr;

using Bytes = std::vector<std::uint8_t>;

// How many pixels one byte of compressed data can stand for at most, by format: deflate packs at
// most 1032 bytes into one and a PNG row of one-bit grey holds 8 pixels per byte; a JPEG block of
// 64 pixels takes at least one bit per component even when nothing changes in it; an RLE escape
// of four bytes can skip 255 rows of 255 pixels. Pictures claiming more are damaged.
constexpr std::uint64_t kPngPixelsPerByte = 1032 * 8;
constexpr std::uint64_t kJpegPixelsPerByte = 1024;
constexpr std::uint64_t kRlePixelsPerByte = 16384;

bool WithinCap(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width * height * 4 <= kPgxMaxPixelBytes;
}
bool SizeAllowed(std::uint64_t width, std::uint64_t height, std::uint64_t dataBytes,
                 std::uint64_t pixelsPerByte) {
  return WithinCap(width, height) && width * height <= dataBytes * pixelsPerByte;
}

// The bytes from the stream's position to its end.
bool ReadRest(IGStream* stream, Bytes& out) {
  const std::int32_t pos = stream->Tell();
  const std::int32_t size = stream->GetSize();
  if (pos < 0 || size < pos) return false;
  out.resize(static_cast<std::size_t>(size - pos));
  return stream->Read(out.data(), static_cast<std::uint32_t>(out.size())) == out.size();
}

// Whether the stream begins with the signature at its position; the position is kept.
bool Starts(IGStream* stream, const void* signature, std::uint32_t n) {
  const std::int32_t pos = stream->Tell();
  std::uint8_t head[8] = {};
  const bool match = n <= sizeof head && stream->Read(head, n) == n && std::memcmp(head, signature, n) == 0;
  stream->Seek(pos);
  return match;
}

// A new image of the size, every pixel 0, or empty.
ref_ptr<IGBg> NewImage(std::uint32_t width, std::uint32_t height, bool hasAlpha) {
  IUnknown* made = nullptr;
  if (!g_registry || FAILED(g_registry->CreateInstance(CLSID_VeskBg, &made)) || !made) return {};
  ref_ptr<IGBg> bg(static_cast<IGBg*>(made));
  made->Release();
  if (FAILED(bg->Create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), hasAlpha, false)))
    return {};
  return bg;
}

void ClearAlpha(IGBg* bg) {
  std::int32_t w = 0, h = 0;
  bg->GetSize(&w, &h);
  std::uint32_t* const* rows = bg->GetRowTable();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) rows[y][x] &= 0x00FFFFFFu;
}

HRESULT HandOut(ref_ptr<IGBg>& bg, IGBg** out) {
  if (!out) return E_FAIL;
  return bg.CopyTo(out);
}

template <class Self>
class Loader : public VeskUnknown<IGBgLoader> {
 public:
  HRESULT CanLoad(IGStream* stream) override {
    return stream && Starts(stream, Self::kSignature, sizeof Self::kSignature) ? S_OK : E_FAIL;
  }
  HRESULT Load(IGStream* stream, IGBg** out, std::int32_t) override {
    Bytes data;
    if (!stream || !ReadRest(stream, data)) return E_FAIL;
    ref_ptr<IGBg> bg = Self::Decode(data);
    return bg ? HandOut(bg, out) : E_FAIL;
  }
};

class PgxLoader final : public Loader<PgxLoader> {
 public:
  static constexpr const char (&kSignature)[4] = kPgxMagic;

  static ref_ptr<IGBg> Decode(const Bytes& data) {
    PgxHeader h;
    std::string error;
    if (!ReadPgxHeader(data.data(), data.size(), data.size(), h, error)) return {};
    ref_ptr<IGBuffer> info;
    if (h.infoSize > 0 && !(info = InfoBlock(data.data() + kPgxHeaderSize, h.infoSize))) return {};
    ref_ptr<IGBg> bg = NewImage(h.width, h.height, h.hasAlpha);
    if (!bg || !DecodePgxPixels(h, data.data() + kPgxHeaderSize + h.infoSize, bg->GetPixels(), error))
      return {};
    if (info) bg->SetChunk("info", info.get());
    return bg;
  }

 private:
  // The block in a new buffer, or empty when it is not one whole state-database block: the
  // image would otherwise carry a half-read layout silently.
  static ref_ptr<IGBuffer> InfoBlock(const std::uint8_t* bytes, std::uint32_t size) {
    IUnknown* made = nullptr;
    if (FAILED(g_registry->CreateInstance(CLSID_VeskBuffer, &made)) || !made) return {};
    ref_ptr<IGBuffer> buffer(static_cast<IGBuffer*>(made));
    made->Release();
    buffer->Alloc(size);
    std::memcpy(buffer->GetData(), bytes, size);
    made = nullptr;
    if (FAILED(g_registry->CreateInstance(CLSID_VeskCDBNode, &made)) || !made) return {};
    ref_ptr<IGCDBNode> probe(static_cast<IGCDBNode*>(made));
    made->Release();
    if (probe->LoadFromBuffer(buffer.get()) != static_cast<std::int32_t>(size)) return {};
    return buffer;
  }
};

class PngLoader final : public Loader<PngLoader> {
 public:
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  static ref_ptr<IGBg> Decode(const Bytes& data) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return {};
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    ref_ptr<IGBg> bg;
    if (SizeAllowed(image.width, image.height, data.size(), kPngPixelsPerByte))
      bg = NewImage(image.width, image.height, hasAlpha);
    if (!bg) {
      png_image_free(&image);
      return {};
    }
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&image, nullptr, bg->GetPixels(), bg->GetPitch(), nullptr)) {
      png_image_free(&image);
      return {};
    }
    if (!hasAlpha) ClearAlpha(bg.get());
    return bg;
  }
};

class JpegLoader final : public Loader<JpegLoader> {
 public:
  static constexpr std::uint8_t kSignature[3] = {0xFF, 0xD8, 0xFF};

  static ref_ptr<IGBg> Decode(const Bytes& data) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return {};
    ref_ptr<IGBg> bg = DecodeWith(tj, data);
    tjDestroy(tj);
    return bg;
  }

 private:
  static ref_ptr<IGBg> DecodeWith(tjhandle tj, const Bytes& data) {
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    auto* bytes = const_cast<unsigned char*>(data.data());
    const auto size = static_cast<unsigned long>(data.size());
    if (tjDecompressHeader3(tj, bytes, size, &width, &height, &subsampling, &colourspace) != 0) return {};
    if (width < 1 || height < 1 || !SizeAllowed(std::uint64_t(width), std::uint64_t(height), data.size(), kJpegPixelsPerByte))
      return {};
    ref_ptr<IGBg> bg = NewImage(std::uint32_t(width), std::uint32_t(height), false);
    if (!bg) return {};
    // A warning (a few bytes too many or too few at the end) still gives the whole picture.
    if (tjDecompress2(tj, bytes, size, reinterpret_cast<unsigned char*>(bg->GetPixels()), width,
                      bg->GetPitch(), height, TJPF_BGRA, TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode(tj) != TJERR_WARNING)
      return {};
    ClearAlpha(bg.get());
    return bg;
  }
};

#define VESK_BMP_SDL_FUNCTIONS(X) \
  X(SDL_RWFromConstMem) X(SDL_LoadBMP_RW) X(SDL_ConvertSurfaceFormat) X(SDL_FreeSurface) X(SDL_LockSurface) X(SDL_UnlockSurface)
VESK_SDL_TABLE(BmpFunctions, VESK_BMP_SDL_FUNCTIONS)

// SDL's BMP reader, opened with the first BMP picture; null (every BMP fails to load, said once)
// when SDL2 cannot be opened.
const BmpFunctions* Bmp() {
  static BmpFunctions functions;
  static const bool loaded = [] {
    std::string error;
    if (functions.Load(&error)) return true;
    std::fprintf(stderr, "BMP pictures cannot be read: %s\n", error.c_str());
    return false;
  }();
  return loaded ? &functions : nullptr;
}

class BmpLoader final : public Loader<BmpLoader> {
 public:
  static constexpr char kSignature[2] = {'B', 'M'};

  static ref_ptr<IGBg> Decode(const Bytes& data) {
    if (!HeaderFits(data)) return {};
    const BmpFunctions* sdl = Bmp();
    if (!sdl) return {};
    SDL_RWops* rw = sdl->SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    if (!rw) return {};
    SDL_Surface* read = sdl->SDL_LoadBMP_RW(rw, 1);
    if (!read) return {};
    const bool hasAlpha = read->format->Amask != 0;
    SDL_Surface* argb = sdl->SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_ARGB8888, 0);
    sdl->SDL_FreeSurface(read);
    if (!argb) return {};
    ref_ptr<IGBg> bg = NewImage(std::uint32_t(argb->w), std::uint32_t(argb->h), hasAlpha);
    if (bg && sdl->SDL_LockSurface(argb) == 0) {
      std::uint32_t* const* rows = bg->GetRowTable();
      for (int y = 0; y < argb->h; ++y)
        std::memcpy(rows[y], static_cast<const std::uint8_t*>(argb->pixels) + std::size_t(y) * argb->pitch,
                    std::size_t(argb->w) * 4);
      sdl->SDL_UnlockSurface(argb);
      if (!hasAlpha) ClearAlpha(bg.get());
    } else {
      bg.Reset();
    }
    sdl->SDL_FreeSurface(argb);
    return bg;
  }

 private:
  // SDL makes the surface from the header before it reads a pixel: the size must fit the data
  // first.
  static bool HeaderFits(const Bytes& data) {
    ByteReader r(data.data(), data.size());
    r.Skip(10);
    const std::uint32_t offset = r.U32();
    const std::uint32_t headerSize = r.U32();
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (headerSize == 12) {
      width = r.U16();
      height = r.U16();
      r.U16();
      bits = r.U16();
    } else {
      width = r.I32();
      height = r.I32();
      r.U16();
      bits = r.U16();
      compression = r.U32();
    }
    if (!r.ok() || offset > data.size() || width < 1 || height == 0 || height == INT32_MIN) return false;
    if (height < 0) height = -height;
    const std::uint64_t present = data.size() - offset;
    constexpr std::uint32_t kRle8 = 1, kRle4 = 2;
    if (compression == kRle8 || compression == kRle4)
      return SizeAllowed(std::uint64_t(width), std::uint64_t(height), present, kRlePixelsPerByte);
    const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    return WithinCap(std::uint64_t(width), std::uint64_t(height)) && stride * std::uint64_t(height) <= present;
  }
};

template <class T>
HRESULT Register(IGInterfaceMng* mng, const GUID& clsid) {
  auto* factory = new VeskFactory<T>();
  factory->AddRef();
  const HRESULT hr = mng->RegisterFactory(clsid, factory);
  factory->Release();
  return hr;
}

}  // namespace

HRESULT RegisterPictureLoaders(IGInterfaceMng* mng) {
  if (!mng) return E_FAIL;
  g_registry = mng;
  for (HRESULT hr : {Register<PgxLoader>(mng, CLSID_VeskBgLoaderPgx), Register<BmpLoader>(mng, CLSID_VeskBgLoaderBmp),
                     Register<JpegLoader>(mng, CLSID_VeskBgLoaderJpg), Register<PngLoader>(mng, CLSID_VeskBgLoaderPng)})
    if (FAILED(hr)) return hr;
  return S_OK;
}

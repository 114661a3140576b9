// The alpha map: an 8-bit picture of one byte per pixel (pitch = width), the rule of the rule
// wipe: its grey value decides when its pixel changes. Made empty, from a 32-bit image's grey
// levels, or read from an "AMAP" file:
//   offset  size         field (little-endian)
//   0       4            magic "AMAP"
//   4       2            width, unsigned
//   6       2            height, unsigned
//   8       2            bits per pixel: 8
//   10      2            reserved: written as 0, not read
//   12      4            packed size: bytes of the body
//   16      4            unpacked size: pitch x height
//   20      packed size  the map's rows, LZSS-packed
#pragma once
#include <cstdint>
#include <vector>

#include "raster/bg.h"
#include "storage/stream.h"

struct AlphaMapSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t pitch = 0;
};

struct IGAlphaMap : IUnknown {
  // A new map of width x height zero bytes in place of the old one. E_FAIL, the map unchanged,
  // for a negative side or a map larger than the image-size cap.
  virtual HRESULT Create(std::int32_t width, std::int32_t height) = 0;
  // Create with the image's size, filled with its grey levels.
  virtual HRESULT CreateFromImage(IGBg* image) = 0;
  virtual HRESULT Free() = 0;
  virtual HRESULT Clear() = 0;
  virtual const AlphaMapSize* GetSize() = 0;
  // Null without data.
  virtual std::uint8_t* GetData() = 0;
  virtual std::int32_t GetPitch() = 0;
  // Writes an "AMAP" file. E_FAIL when a write falls short or the size does not fit 16 bits.
  virtual HRESULT Save(IGStream* stream) = 0;
  // Reads an "AMAP" file. A short header or body, a wrong magic, damaged packed data, a map
  // above the image-size cap or larger than its packed size can ever unpack to give E_FAIL and
  // leave the map as it was. At most width x height bytes are unpacked: shorter data leaves the
  // rest 0, longer data is cut.
  virtual HRESULT Load(IGStream* stream) = 0;
  // Whether the stream holds a whole header with the magic at its position, which is kept.
  virtual bool CanLoad(IGStream* stream) = 0;
};

class VeskAlphaMap : public VeskUnknown<IGAlphaMap> {
 public:
  static constexpr std::uint32_t kHeaderSize = 20;

  VeskAlphaMap() = default;
  VeskAlphaMap(const VeskAlphaMap&) = delete;
  VeskAlphaMap& operator=(const VeskAlphaMap&) = delete;

  HRESULT Create(std::int32_t width, std::int32_t height) override;
  HRESULT CreateFromImage(IGBg* image) override;
  HRESULT Free() override;
  HRESULT Clear() override;
  const AlphaMapSize* GetSize() override { return &size_; }
  std::uint8_t* GetData() override { return data_.empty() ? nullptr : data_.data(); }
  std::int32_t GetPitch() override { return size_.pitch; }
  HRESULT Save(IGStream* stream) override;
  HRESULT Load(IGStream* stream) override;
  bool CanLoad(IGStream* stream) override;

  // Grey level of one 0xAARRGGBB pixel; transparent pixels are 0 when the image has alpha.
  static std::uint8_t Grey(std::uint32_t pixel, bool hasAlpha);

 private:
  std::vector<std::uint8_t> data_;
  AlphaMapSize size_;
};

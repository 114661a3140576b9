// Drawing operations of the image whose definitions are not in yet: each draws nothing.
// Remove an entry when its real definition lands.
#include "raster/bg.h"

HRESULT VeskBg::Blt(IGBg*, std::int32_t, std::int32_t, std::int32_t, const BgRect*, const BgSize*,
                    const BgRect*, std::int32_t) {
  return S_OK;
}
HRESULT VeskBg::BltQuad(IGBg*, const BgPoint*, const BgPoint*, std::int32_t, const BgRect*, bool,
                        std::int32_t) {
  return E_FAIL;
}
HRESULT VeskBg::BltParallelogram(IGBg*, const BgRect*, const BgPoint*, std::int32_t,
                                 const BgRect*, std::int32_t) {
  return E_FAIL;
}
HRESULT VeskBg::FillRect(std::uint32_t, std::int32_t, const BgRect*, const BgRect*, std::int32_t) {
  return E_FAIL;
}
HRESULT VeskBg::FillQuad(const BgPoint*, std::uint32_t, std::int32_t, const BgRect*, std::int32_t) {
  return E_FAIL;
}
HRESULT VeskBg::FillAlpha(IGBg*, std::int32_t, std::int32_t, std::uint32_t, std::int32_t,
                          const BgRect*, const BgSize*, const BgRect*) {
  return E_FAIL;
}
HRESULT VeskBg::Blur(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const BgRect*) {
  return S_OK;
}

// The image's own drawing loops, shared by the blit, the smooth blit and the fills. Each runs
// its set-up itself and draws nothing when the set-up finds nothing to draw.
#pragma once
#include <cstdint>

#include "raster/bg.h"
#include "raster/nearest_blit.h"

ImageView ViewOf(IGBg* image);

// Onto a destination with alpha (error-first stepping).
void BltRowsOverAlpha(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                      const BgRect* srcRect, const BgSize* size, const BgRect* clip);
void BltRowsAlphaOnAlphaOpa(const ImageView& d, const ImageView& s, std::int32_t x,
                            std::int32_t y, std::int32_t opacity, const BgRect* srcRect,
                            const BgSize* size, const BgRect* clip);
void BltRowsOpaqueOnAlpha(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                          const BgRect* srcRect, const BgSize* size, const BgRect* clip);
void BltRowsColorOnAlpha(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                         std::int32_t opacity, const BgRect* srcRect, const BgSize* size,
                         const BgRect* clip);
// Onto a destination without alpha (sample-first stepping).
void BltRowsCopy(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                 const BgRect* srcRect, const BgSize* size, const BgRect* clip);
void BltRowsOpacity(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                    std::int32_t opacity, const BgRect* srcRect, const BgSize* size,
                    const BgRect* clip);
void BltRowsAlpha(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                  const BgRect* srcRect, const BgSize* size, const BgRect* clip);
// These two keep their geometry in the destination image and use process-wide weight tables.
void BltRowsAlphaOpacity(VeskBg& dst, const ImageView& d, const ImageView& s, std::int32_t x,
                         std::int32_t y, std::int32_t opacity, const BgRect* srcRect,
                         const BgSize* size, const BgRect* clip);
void BltRowsWeightedAlpha(VeskBg& dst, const ImageView& d, const ImageView& s, std::int32_t x,
                          std::int32_t y, std::uint32_t c1, std::uint32_t c2,
                          const BgRect* srcRect, const BgSize* size, const BgRect* clip);
void BltRowsWeighted(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                     std::uint32_t c1, std::uint32_t c2, const BgRect* srcRect,
                     const BgSize* size, const BgRect* clip);
// Blend type 0 onto a destination without alpha, by source kind and opacity.
void BltNormal(VeskBg& dst, const ImageView& d, const ImageView& s, bool srcAlpha,
               std::int32_t x, std::int32_t y, std::int32_t opacity, const BgRect* srcRect,
               const BgSize* size, const BgRect* clip);
// Blend type 2 onto a destination without alpha: bilinear when stretched, else BltNormal.
void BltSmooth(VeskBg& dst, const ImageView& d, const ImageView& s, bool srcAlpha,
               std::int32_t x, std::int32_t y, std::int32_t opacity, const BgRect* srcRect,
               const BgSize* size, const BgRect* clip);
// Blend type 14: the layer overlay through RasterView::StretchBlt.
void BltOverlay(const ImageView& d, const ImageView& s, std::int32_t x, std::int32_t y,
                std::int32_t opacity, const BgRect* srcRect, const BgSize* size,
                const BgRect* clip, bool keepAlpha);
// FillAlpha through a mask with alpha: geometry in dst's record, sample-first stepping.
HRESULT FillAlphaRows(VeskBg& dst, IGBg* mask, std::int32_t x, std::int32_t y,
                      std::uint32_t colour, std::int32_t weight, const BgRect* srcRect,
                      const BgSize* size, const BgRect* clip);

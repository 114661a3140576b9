// Pictures built from other pictures: the frame picture (a window or button picture scaled to
// any size with its borders kept: nine-slice), the same driven by a layout picture's "%zoom"
// layer, and the area-average reduction of the save thumbnails. New pictures come from the
// registry with the source's alpha flag; a builder that fails leaves the handle empty.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "raster/bg.h"

// Borders of a frame, measured in the source: left, top, right, bottom.
struct FrameBorders {
  std::int32_t left, top, right, bottom;
};

// A w x h picture from the source area (null: the whole source): the corners copied, the edges
// and the middle stretched or tiled. Parts whose source or region is empty draw nothing.
// E_FAIL only when the new picture cannot be made.
HRESULT BuildFrameImage(IGBg* source, const BgRect* area, std::int32_t w, std::int32_t h,
                        const FrameBorders& borders, bool stretchEdges, bool stretchMiddle,
                        ref_ptr<IGBg>& out);
ref_ptr<IGBg> MakeFrameImage(IGBg* source, const BgRect* area, std::int32_t w, std::int32_t h,
                             const FrameBorders& borders, bool stretchEdges, bool stretchMiddle);

// The two stretch flags of a frame option "edges;middle": a word equal to "false" in any letter
// case turns its stretching off. Split as "%[^;];%s" splits: an option starting with ";" leaves
// both words empty.
void ParseFrameOption(const char* option, bool* stretchEdges, bool* stretchMiddle);

// The frame whose middle is rectangle 0 of the source's "%zoom" layer, in the coordinates of
// one cell; without that rectangle the whole area stretched. E_FAIL without metadata.
HRESULT BuildZoomFrameImage(IGBg* source, const BgRect* area, std::int32_t w, std::int32_t h,
                            ref_ptr<IGBg>& out);
ref_ptr<IGBg> CreateZoomBg(IGBg* source, const BgRect* area, std::int32_t w, std::int32_t h);

// The source averaged down (or repeated up) to the size, channel by channel; alpha only when
// the source has it. Nothing is handed out when the picture cannot be made or the source is
// empty. Returns 0.
HRESULT CreateReducedImage(IGBg* source, const BgSize* size, ref_ptr<IGBg>& out);

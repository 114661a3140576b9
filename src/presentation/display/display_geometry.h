// The display's arithmetic, kept free of windows and devices so that it can be tested alone: the
// letterbox rectangle, the full-screen mode choice, the aspect snap of a resized window and the
// plan of copying the changed part of the screen image to the output.
#pragma once
#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "platform/backend.h"

// The picture of mode size w × h fitted into a client area, centred, in client coordinates.
BgRect LetterboxRect(int client_width, int client_height, int w, int h);

// The preference of a candidate's bits per pixel for the requested ones: 3 best, -1 refused.
int DepthRank(int requested, int candidate);
// The index of the full-screen mode for w × h at depth: the first that fits unless a later one
// with no more excess pixels has a better depth rank; -1 when none fits.
int ChooseFullScreenMode(const std::vector<platform::DisplayModeInfo>& modes, int w, int h, int depth);

// The edges of a sizing drag.
enum SizingEdge { WMSZ_LEFT = 1, WMSZ_RIGHT, WMSZ_TOP, WMSZ_TOPLEFT, WMSZ_TOPRIGHT, WMSZ_BOTTOM, WMSZ_BOTTOMLEFT, WMSZ_BOTTOMRIGHT };
// The dragged outer rectangle snapped so that its client area keeps the aspect w : h, moving the
// dragged edges only; frame_w and frame_h are outer minus client size.
platform::Rect SnapSizing(int edge, platform::Rect dragged, int frame_w, int frame_h, int w, int h);

// One operation on the output.
struct OutputOp {
  enum Kind { COPY, STRETCH, FILL } kind;
  BgRect src;  // COPY: the source point in left, top; STRETCH: the source rectangle
  BgRect dst;
  std::uint32_t colour;  // FILL
};
inline constexpr std::uint32_t kBarColour = 0xFF000000u;
inline constexpr std::uint32_t kNoPictureColour = 0xFFFFFFFFu;

// The operations that bring the area r of the screen image (screen_w × screen_h) to an output of
// mode size w × h through the view rectangle: unscaled when the view is w × h, else the whole
// visible part stretched; black bars where the view leaves the image, white when it shows none.
std::vector<OutputOp> PlanCopy(int w, int h, int screen_w, int screen_h, const BgRect& view, const BgRect& r,
                               bool stretched);

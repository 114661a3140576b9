// The surface the root job draws the sprite tree into and the dirty-rectangle sets it keeps.
// Declared here for the engine core; the presentation classes implement them and fill the
// makers below at installation.
#pragma once
#include <cstdint>

#include "core/geometry.h"
#include "core/object.h"

struct IGBg;
struct SpriteDrawState;

// The areas changed in a frame, collected on a grid of cells and handed out as merged
// rectangles. Nothing is collected before the first SetGrid.
struct IGMultiRects : IUnknown {
  virtual void Reset() = 0;
  // Null marks the whole bounds dirty.
  virtual void AddRect(const BgRect* rect) = 0;
  virtual void AddRects(IGMultiRects* other) = 0;
  // Four points; the bounding box of their x and y.
  virtual void AddQuad(const Vec3f* corners) = 0;
  // The screen area of a visible state.
  virtual void AddDrawState(const SpriteDrawState* state) = 0;
  virtual std::int32_t GetCount() = 0;
  // GetCount rectangles (a zero rectangle when there is none).
  virtual const BgRect* GetRects() = 0;
  // Null when nothing is dirty.
  virtual const BgRect* GetBounds() = 0;
  virtual void SetGrid(const BgRect* bounds, const BgSize* cell) = 0;
};

struct IGDrawTarget : IUnknown {
  // 1: drawn in two dimensions by the draw pass.
  virtual std::int32_t GetRenderMode() = 0;
  virtual HRESULT Resize(const BgSize* size) = 0;
  virtual const BgSize* GetSize() = 0;
  // 0xAABBGGRR.
  virtual HRESULT SetClearColour(std::uint32_t colour) = 0;
  // Fills rect (null: the whole image) with the clear colour.
  virtual HRESULT Clear(const BgRect* rect) = 0;
  virtual IGMultiRects* GetDirtyRects() = 0;
  virtual IGBg* GetImage() = 0;
};

// A new empty set with reference count 0, or null while no maker is installed.
using MultiRectsMaker = IGMultiRects* (*)();
void SetMultiRectsMaker(MultiRectsMaker make);
IGMultiRects* MakeMultiRects();

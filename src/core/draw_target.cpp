/*
 * Keeps the installed set maker; MakeMultiRects calls it, or returns null until one is installed.
 */
#include "core/draw_target.h"

namespace {
MultiRectsMaker g_makeMultiRects = nullptr;
}

void SetMultiRectsMaker(MultiRectsMaker make) { g_makeMultiRects = make; }

IGMultiRects* MakeMultiRects() { return g_makeMultiRects ? g_makeMultiRects() : nullptr; }

// The text picture: a text laid out once by a text sprite and rendered into a new picture just
// large enough for it, for screens that show a title as a picture (the gallery).
#pragma once
#include <cstdint>

#include "core/guid.h"
#include "core/ref_ptr.h"
#include "raster/bg.h"

// The markup text (taken as it is, never as a format) in the font sets, with the margin on every
// side; with markup false the text is plain (a typed name may hold "＜"). Empty when nothing
// could be rendered.
ref_ptr<IGBg> MakeTextImage(const char* text, std::int32_t margin, const GUID& mainFont, const GUID& rubyFont,
                            bool markup = true);

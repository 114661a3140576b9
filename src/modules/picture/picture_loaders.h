// The picture loaders of the picture module: ".pgx" (our own container, with layout metadata),
// ".bmp" (SDL2's reader), ".jpg" (libjpeg-turbo) and ".png" (libpng), one class each under the
// class ids of presentation/image/bg_loader.h.
//
// Every loader checks the picture size in a header against the bytes present and against the
// image-size cap before it allocates anything: a damaged file is an E_FAIL, never a crash or a
// huge allocation. Pictures without alpha get alpha bytes 0, as images without alpha keep them.
#pragma once
#include "core/interface_mng.h"

// Files the four loader factories into mng, which the loaders then use to make their images and
// buffers; mng must outlive every loader. Returns 0, or the first failing registration's code.
HRESULT RegisterPictureLoaders(IGInterfaceMng* mng);

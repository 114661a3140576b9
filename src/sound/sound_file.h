// Opening a sound by its virtual path.
#pragma once
#include "core/ref_ptr.h"
#include "storage/stream.h"

// A stream over the file or archive member at path (Shift-JIS), or empty.
ref_ptr<IGStream> OpenSoundFile(const char* path);

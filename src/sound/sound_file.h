// Opening a sound: by its virtual path, and through a decoder.
#pragma once
#include "core/ref_ptr.h"
#include "storage/stream.h"

struct IGPcmDecoder;

// A stream over the file or archive member at path (Shift-JIS), or empty.
ref_ptr<IGStream> OpenSoundFile(const char* path);

// The decoder given (or a new one made by class GUID) opened on stream; empty when the stream
// is refused.
ref_ptr<IGPcmDecoder> OpenPcmDecoder(IGStream* stream, IGPcmDecoder* given);

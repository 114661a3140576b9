/*
 * Opens a sound by its path through the stream service, and opens a PCM decoder on a stream; each
 * returns an empty pointer on any failure.
 */
#include "sound/sound_file.h"

#include "core/interface_mng.h"
#include "sound/pcm_decoder.h"
#include "storage/stream_mng.h"

ref_ptr<IGStream> OpenSoundFile(const char* path) {
  IGStreamMng* mng = GetStreamMng();
  IGStream* raw = nullptr;
  // Empty when path is null, no stream service is filed, or Open fails or hands back no stream.
  if (!path || !mng || FAILED(mng->Open(path, &raw)) || !raw) return {};
  ref_ptr<IGStream> stream(raw);
  raw->Release();
  return stream;
}

ref_ptr<IGPcmDecoder> OpenPcmDecoder(IGStream* stream, IGPcmDecoder* given) {
  ref_ptr<IGPcmDecoder> decoder;
  if (given) {
    decoder = ref_ptr<IGPcmDecoder>(given);
  } else if (FAILED(CreateByClassId(CLSID_VeskPcmDecorder, decoder)) || !decoder) {
    return {};
  }
  if (FAILED(decoder->Open(stream))) return {};
  return decoder;
}

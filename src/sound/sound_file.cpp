#include "sound/sound_file.h"

#include "storage/stream_mng.h"

ref_ptr<IGStream> OpenSoundFile(const char* path) {
  IGStreamMng* mng = GetStreamMng();
  IGStream* raw = nullptr;
  if (!path || !mng || FAILED(mng->Open(path, &raw)) || !raw) return {};
  ref_ptr<IGStream> stream(raw);
  raw->Release();
  return stream;
}

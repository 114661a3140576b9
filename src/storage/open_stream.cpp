/*
 * Asks the process-wide stream manager to open a path and returns the stream, or an empty pointer
 * when there is no manager, Open fails or it hands back null.
 */
#include "storage/open_stream.h"

#include "storage/stream_mng.h"

ref_ptr<IGStream> OpenStream(const char* path) {
  ref_ptr<IGStream> stream;
  IGStreamMng* mng = GetStreamMng();
  IGStream* out = nullptr;
  if (mng && SUCCEEDED(mng->Open(path, &out)) && out) {
    stream = ref_ptr<IGStream>(out);
    out->Release();
  }
  return stream;
}

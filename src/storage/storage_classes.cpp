#include "storage/storage_classes.h"

#include "core/class_ids.h"
#include "core/engine_classes.h"
#include "storage/buffer.h"

// One line per storage class.
void InstallStorageClasses() {
  SetEngineFactoryMaker(CLSID_VeskBuffer, &MakeEngineFactory<VeskBuffer>);
}

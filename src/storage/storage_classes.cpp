/*
 * Registers one factory maker per storage class ID, each a MakeEngineFactory instantiation for
 * that class. The engine can then create buffers, caches, CDB nodes, archives and the stream
 * manager by class ID.
 */
#include "storage/storage_classes.h"

#include "core/class_ids.h"
#include "core/engine_classes.h"
#include "storage/archive.h"
#include "storage/buffer.h"
#include "storage/cache.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

// One line per storage class.
void InstallStorageClasses() {
  // Registering the same ID again replaces its maker, so each ID appears once.
  SetEngineFactoryMaker(CLSID_VeskBuffer, &MakeEngineFactory<VeskBuffer>);
  SetEngineFactoryMaker(CLSID_VeskIfCash, &MakeEngineFactory<VeskIfCash>);
  SetEngineFactoryMaker(CLSID_VeskIfCash2, &MakeEngineFactory<VeskIfCash2>);
  SetEngineFactoryMaker(CLSID_VeskIfCash3, &MakeEngineFactory<VeskIfCash3>);
  SetEngineFactoryMaker(CLSID_VeskCDBNode, &MakeEngineFactory<VeskCDBNode>);
  SetEngineFactoryMaker(CLSID_VeskArchive2, &MakeEngineFactory<VeskArchive2>);
  SetEngineFactoryMaker(CLSID_VeskStreamMng, &MakeEngineFactory<VeskStreamMng>);
}

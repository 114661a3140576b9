#include "core/core_classes.h"

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/engine_classes.h"

// One line per core class.
void InstallCoreClasses() {
  SetEngineFactoryMaker(CLSID_VeskCounter, &MakeEngineFactory<VeskCounter>);
}

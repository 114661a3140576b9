/*
 * Files a factory maker for each of the five core classes under that class's id, so that any of
 * these classes can then be made by its class id alone.
 */
#include "core/core_classes.h"

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/engine_classes.h"
#include "core/input.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "core/window.h"

// One line per core class.
void InstallCoreClasses() {
  SetEngineFactoryMaker(CLSID_VeskCounter, &MakeEngineFactory<VeskCounter>);
  SetEngineFactoryMaker(CLSID_VeskWindow, &MakeEngineFactory<VeskWindow>);
  SetEngineFactoryMaker(CLSID_VeskMouse, &MakeEngineFactory<VeskMouse>);
  SetEngineFactoryMaker(CLSID_VeskInput, &MakeEngineFactory<VeskInput>);
  SetEngineFactoryMaker(CLSID_VeskRootJob, &MakeEngineFactory<VeskRootJob>);
}

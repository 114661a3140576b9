/*
 * Registers the VeskBg engine factory and an engine hook that builds the alpha tables.
 */
#include "core/class_ids.h"
#include "core/engine_classes.h"
#include "raster/bg.h"
#include "raster/blend_tables.h"

void InstallRasterClasses() {
  SetEngineFactoryMaker(CLSID_VeskBg, &MakeEngineFactory<VeskBg>);
  AddEngineRegistrationHook(&BuildAlphaTables);
}

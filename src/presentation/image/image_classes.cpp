/*
 * Files factory makers for the image manager and alpha map class ids, so CreateByClassId can build
 * them.
 */
#include "core/class_ids.h"
#include "core/engine_classes.h"
#include "presentation/image/alpha_map.h"
#include "presentation/image/bg_mng.h"

void InstallImageClasses() {
  SetEngineFactoryMaker(CLSID_VeskBgMng, &MakeEngineFactory<VeskBgMng>);
  SetEngineFactoryMaker(CLSID_VeskAlphaMap, &MakeEngineFactory<VeskAlphaMap>);
}

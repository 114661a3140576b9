/*
 * Points the image, box and effector sprite class ids at factory makers for their own types, so
 * creating by one of those ids builds that sprite.
 */
#include "presentation/sprite/sprite_classes.h"

#include "core/class_ids.h"
#include "core/engine_classes.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_box.h"
#include "presentation/sprite/sprite_effector.h"

void InstallSpriteClasses() {
  SetEngineFactoryMaker(CLSID_VeskSpriteBg, &MakeEngineFactory<VeskSpriteBg>);
  SetEngineFactoryMaker(CLSID_VeskSpriteBox, &MakeEngineFactory<VeskSpriteBox>);
  SetEngineFactoryMaker(CLSID_VeskSpriteEffector, &MakeEngineFactory<VeskSpriteEffector>);
}

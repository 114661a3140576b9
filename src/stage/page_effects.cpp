#include <cstring>

#include "scenario/db_read.h"
#include "stage/effect_distortion.h"
#include "stage/effect_shake.h"
#include "stage/effect_sound.h"
#include "stage/sc_director.h"

ref_ptr<VeskScEffect> VeskScDirector::CreateEffect(IGCDBNode* entry) {
  const std::string command = ReadDbString(entry, "command");
  if (command == "se" || command == "se_loop") return ref_ptr<VeskScEffect>(new Effect_Se());
  if (command == "se_auto_mute") return ref_ptr<VeskScEffect>(new SEAutoFader());
  if (command == "shake") return ref_ptr<VeskScEffect>(new Effect_ShakeLayer());
  if (command == "yugami") return ref_ptr<VeskScEffect>(new Effect_Yugami());
  return ref_ptr<VeskScEffect>();
}

HRESULT VeskScDirector::CheckEffects(IGCDBNode*, IGCDBNode*, bool) { return 0; }

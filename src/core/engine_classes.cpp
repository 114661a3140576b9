/*
 * Keeps the engine class table as a function-local static array of class GUID and maker slots,
 * next to a list of registration hooks. Install functions fill slots through SetEngineFactoryMaker
 * and add hooks. RegisterEngineFactories then walks the slots in table order, makes and files a
 * factory for each filled slot, and runs every hook last. Slots and hooks live for the whole
 * program, so every install call must come before the registration call for it to count.
 */
#include "core/engine_classes.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/class_ids.h"

namespace {

struct Slot {
  GUID clsid;
  FactoryMaker make;
};

// The order is part of the start-up sequence: factories are filed in it.
Slot* Slots() {
  // A function-local static, so the table exists on first use whatever order the static
  // initialisers of other files run in.
  static Slot slots[] = {
      {CLSID_VeskBuffer, nullptr},        {CLSID_VeskWindow, nullptr},
      {CLSID_VeskBgMng, nullptr},         {CLSID_VeskIfCash, nullptr},
      {CLSID_VeskIfCash2, nullptr},       {CLSID_VeskIfCash3, nullptr},
      {CLSID_VeskCounter, nullptr},       {CLSID_VeskRootJob, nullptr},
      {CLSID_VeskMouse, nullptr},         {CLSID_VeskInput, nullptr},
      {CLSID_VeskFont, nullptr},          {CLSID_VeskFontMaker, nullptr},
      {CLSID_VeskImageEffector, nullptr}, {CLSID_VeskCDBNode, nullptr},
      {CLSID_VeskArchive2, nullptr},      {CLSID_VeskStreamMng, nullptr},
      {CLSID_VeskAlphaMap, nullptr},      {CLSID_VeskDisplayDx9, nullptr},
      {CLSID_VeskDrawTarget2D, nullptr},  {CLSID_VeskSpriteBg, nullptr},
      {CLSID_VeskSpriteBox, nullptr},     {CLSID_VeskSpriteEffector, nullptr},
      {CLSID_VeskPcmDecorder, nullptr},   {CLSID_VeskPcmDevice, nullptr},
      {CLSID_VeskMusicMng, nullptr},      {CLSID_VeskSeMng, nullptr},
      {CLSID_VeskBg, nullptr},
  };
  // Ties the table's length to kEngineClassCount, so a GUID added without raising the count, or
  // the reverse, fails to compile.
  static_assert(std::size(slots) == kEngineClassCount);
  return slots;
}

std::vector<void (*)()>& Hooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

}  // namespace

const GUID& EngineClassId(std::size_t index) { return Slots()[index].clsid; }

bool SetEngineFactoryMaker(const GUID& clsid, FactoryMaker make) {
  Slot* slots = Slots();
  for (std::size_t i = 0; i < kEngineClassCount; ++i) {
    // Compares hashes only, the same equality VeskGUID keys use; the first slot with a matching
    // hash takes the maker.
    if (GuidHash(slots[i].clsid) == GuidHash(clsid)) {
      slots[i].make = make;
      return true;
    }
  }
  return false;
}

void AddEngineRegistrationHook(void (*hook)()) {
  auto& hooks = Hooks();
  if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

HRESULT RegisterEngineFactories(IGInterfaceMng* mng) {
  if (!mng) return E_FAIL;
  Slot* slots = Slots();
  for (std::size_t i = 0; i < kEngineClassCount; ++i) {
    // Empty slots are passed over, so registration works with only some folders installed.
    if (!slots[i].make) continue;
    // Held here so that a factory the registry ignores (class filed already) is freed.
    ref_ptr<IGFactory> factory(slots[i].make());
    mng->RegisterFactory(slots[i].clsid, factory.get());
  }
  for (auto hook : Hooks()) hook();
  return 0;
}

HRESULT RegisterEngineFactories() { return RegisterEngineFactories(GetInterfaceMng()); }

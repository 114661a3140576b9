// The table of the engine classes the root registry files at creation. Core cannot name the
// classes of higher folders, so the table holds every class GUID in its fixed order with an
// empty slot; each folder fills its slots from its install function (for example
// InstallStorageClasses), which the entry point and tests call before creating the registry.
// Slots left empty are skipped at registration.
#pragma once
#include <cstddef>

#include "core/interface_mng.h"

// Makes a new factory with reference count 0.
using FactoryMaker = IGFactory* (*)();

// Fills the slot of the engine class with this class GUID (matched by hash); a later call
// replaces the maker, null empties the slot. False for a GUID that is not an engine class.
bool SetEngineFactoryMaker(const GUID& clsid, FactoryMaker make);

// Adds a procedure run at the end of every RegisterEngineFactories, in the order added; adding
// one procedure twice keeps it once.
void AddEngineRegistrationHook(void (*hook)());

// Files a new factory for every filled slot into the root registry, in the table's order, then
// runs the hooks. Returns 0 (E_FAIL without a root registry).
HRESULT RegisterEngineFactories();
// The same into the given registry (E_FAIL for null).
HRESULT RegisterEngineFactories(IGInterfaceMng* mng);

// The table's class GUIDs in their order, index 0 to kEngineClassCount - 1.
inline constexpr std::size_t kEngineClassCount = 27;
const GUID& EngineClassId(std::size_t index);

// Convenience for install functions: the maker of a VeskFactory<T>.
template <class T>
IGFactory* MakeEngineFactory() {
  return new VeskFactory<T>();
}

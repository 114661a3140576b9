#include "core/interface_mng.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/engine_classes.h"
#include "core/instance_mng.h"
#include "core/interface_mng_class.h"
#include "core/test_modules/module_probe.h"

namespace {

struct IGProbe : IUnknown {
  virtual int Tag() = 0;
};

// Records its destruction and whether the root registry was still reachable then.
struct Probe : VeskUnknown<IGProbe> {
  static inline std::vector<int>* log = nullptr;
  static inline int saw_registry = 0;
  explicit Probe(int tag = 0) : tag_(tag) {}
  ~Probe() override {
    if (log) log->push_back(tag_);
    if (GetInterfaceMng()) ++saw_registry;
  }
  int Tag() override { return tag_; }
  int tag_;
};

struct ProbeTwo : Probe {
  ProbeTwo() : Probe(2) {}
};

// A factory that makes nothing.
struct NullFactory : VeskUnknown<IGFactory> {
  IUnknown* CreateInstance() override { return nullptr; }
};

constexpr GUID kClassA = MakeGuid("{00000001-0002-0003-0405-060708090A0B}");
// Another GUID with the hash of kClassA: Data1 - 1 and the last double word + 1.
constexpr GUID kClassASameHash = MakeGuid("{00000000-0002-0003-0405-060708090A0C}");
constexpr GUID kService = MakeGuid("{6987F0C9-C706-4861-8C19-156D8DD8E62A}");

std::string ModuleDir() {
  const char* dir = std::getenv("VESK_MODULE_DIR");
  return std::string(dir ? dir : "module") + "/test/";
}

bool LibraryIsLoaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateInterfaceMng(), S_OK); }
  void TearDown() override { ReleaseInterfaceMng(); }
  IGInterfaceMng* mng() { return GetInterfaceMng(); }
};

TEST(RegistryLifecycle, SecondRootFailsAndTeardownForgetsTheRoot) {
  EXPECT_EQ(GetInterfaceMng(), nullptr);
  ASSERT_EQ(CreateInterfaceMng(), S_OK);
  IGInterfaceMng* first = GetInterfaceMng();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CreateInterfaceMng(), E_FAIL);
  EXPECT_EQ(GetInterfaceMng(), first);
  EXPECT_EQ(ReleaseInterfaceMng(), S_OK);
  EXPECT_EQ(GetInterfaceMng(), nullptr);
  EXPECT_EQ(ReleaseInterfaceMng(), S_OK);
  {
    VeskInterfaceMng scope;
    EXPECT_NE(GetInterfaceMng(), nullptr);
  }
  EXPECT_EQ(GetInterfaceMng(), nullptr);
}

TEST_F(Registry, RootHoldsTheKernelServices) {
  ref_ptr<IUnknown> im, tracker;
  EXPECT_EQ(mng()->GetInstance(SID_InstanceMng, im.MakeOutSlot()), S_OK);
  EXPECT_EQ(mng()->GetInstance(SID_IfDebug, tracker.MakeOutSlot()), S_OK);
  ASSERT_NE(mng()->GetDebug(), nullptr);
  EXPECT_EQ(static_cast<IUnknown*>(mng()->GetDebug()), tracker.get());
  EXPECT_EQ(VeskIfSingleton<IGIfDebug>::Get(SID_IfDebug), mng()->GetDebug());
  EXPECT_NE(mng()->FindFactory(CLSID_VeskInstanceMng), nullptr);
  EXPECT_NE(mng()->FindFactory(CLSID_VeskIfDebug), nullptr);
}

TEST_F(Registry, CreatesByClassWithOneReferenceForTheCaller) {
  ref_ptr<IGFactory> f(new VeskFactory2<Probe, ProbeTwo>());
  ASSERT_EQ(mng()->RegisterFactory(kClassA, f.get()), S_OK);
  IUnknown* raw = nullptr;
  ASSERT_EQ(mng()->CreateInstance(kClassA, &raw), S_OK);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->AddRef(), 2);
  EXPECT_EQ(raw->Release(), 1);
  EXPECT_EQ(raw->Release(), 0);

  ref_ptr<IGProbe> handle;
  EXPECT_EQ(CreateByClassId(kClassA, handle), S_OK);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->Tag(), 2);  // the derived class of the two-class factory
}

TEST_F(Registry, CreationFailuresLeaveTheOutParameterAndHandleEmpty) {
  ref_ptr<IGFactory> none(new NullFactory());
  mng()->RegisterFactory(kClassA, none.get());
  mng()->RegisterFactory(kService, nullptr);  // an empty entry
  struct Case {
    GUID clsid;
    HRESULT code;
  } cases[] = {
      {kClassA, VESK_E_NOOBJECT},
      {kService, E_FAIL},
      {MakeGuid("{AAAAAAAA-0000-0000-0000-000000000000}"), E_FAIL},
  };
  for (const Case& c : cases) {
    IUnknown* sentinel = reinterpret_cast<IUnknown*>(0x1);
    IUnknown* out = sentinel;
    EXPECT_EQ(mng()->CreateInstance(c.clsid, &out), c.code);
    EXPECT_EQ(out, sentinel);
    ref_ptr<IGProbe> handle;
    EXPECT_EQ(CreateByClassId(c.clsid, handle), c.code);
    EXPECT_FALSE(handle.IsValid());
  }
  // The empty entry keeps its place: a later factory under that GUID is ignored.
  ref_ptr<IGFactory> late(new VeskFactory<Probe>());
  mng()->RegisterFactory(kService, late.get());
  EXPECT_EQ(mng()->FindFactory(kService), nullptr);
  EXPECT_EQ(late.StrongCount(), 1);
  EXPECT_EQ(static_cast<VeskFactory<Probe>*>(late.get())->RefCountValue(), 1);
}

TEST_F(Registry, FirstFactoryUnderAHashWins) {
  ASSERT_EQ(GuidHash(kClassA), GuidHash(kClassASameHash));
  ref_ptr<IGFactory> first(new VeskFactory<Probe>());
  ref_ptr<IGFactory> second(new NullFactory());
  mng()->RegisterFactory(kClassA, first.get());
  mng()->RegisterFactory(kClassASameHash, second.get());
  EXPECT_EQ(mng()->FindFactory(kClassA), first.get());
  EXPECT_EQ(mng()->FindFactory(kClassASameHash), first.get());
  ref_ptr<IGProbe> p;
  EXPECT_EQ(CreateByClassId(kClassASameHash, p), S_OK);
}

TEST_F(Registry, InstancesReplaceRemoveAndHandOutReferences) {
  std::vector<int> log;
  Probe::log = &log;
  IUnknown* out = nullptr;
  EXPECT_EQ(mng()->GetInstance(kService, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);

  ref_ptr<IGProbe> a(new Probe(1)), b(new Probe(2));
  mng()->RegisterInstance(kService, a.get());
  mng()->RegisterInstance(kService, b.get());  // replaces and releases the first
  EXPECT_EQ(static_cast<Probe*>(a.get())->RefCountValue(), 1);
  ASSERT_EQ(mng()->GetInstance(kClassA, &out), E_FAIL);
  ASSERT_EQ(mng()->GetInstance(kService, &out), S_OK);
  EXPECT_EQ(out, static_cast<IUnknown*>(b.get()));
  EXPECT_EQ(static_cast<Probe*>(b.get())->RefCountValue(), 3);
  out->Release();

  mng()->RegisterInstance(kService, nullptr);
  mng()->RegisterInstance(kService, nullptr);  // removing a missing entry does nothing
  EXPECT_EQ(static_cast<Probe*>(b.get())->RefCountValue(), 1);
  EXPECT_EQ(mng()->GetInstance(kService, &out), E_FAIL);
  a.Reset();
  b.Reset();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  Probe::log = nullptr;
}

TEST_F(Registry, AllocAndFreeGoThroughTheHeap) {
  void* block = mng()->Alloc(64);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, 64);
  mng()->Free(block);
}

TEST_F(Registry, NonRootRegistryForwardsToItsRoot) {
  auto* root = static_cast<VeskInterfaceMngClass*>(mng());
  ref_ptr<IGInterfaceMng> child(new VeskInterfaceMngClass(root));
  ref_ptr<IGFactory> f(new VeskFactory<Probe>());
  EXPECT_EQ(child->RegisterFactory(kClassA, f.get()), S_OK);
  EXPECT_EQ(mng()->FindFactory(kClassA), f.get());
  EXPECT_EQ(child->FindFactory(kClassA), nullptr);  // answered by its own, empty table
  ref_ptr<IUnknown> obj;
  EXPECT_EQ(child->CreateInstance(kClassA, obj.MakeOutSlot()), S_OK);
  child->RegisterInstance(kService, obj.get());
  ref_ptr<IUnknown> found;
  EXPECT_EQ(mng()->GetInstance(kService, found.MakeOutSlot()), S_OK);
  EXPECT_EQ(found.get(), obj.get());
  child.Reset();  // a forwarding registry's teardown touches nothing of the root's
  EXPECT_EQ(mng()->GetInstance(kService, found.MakeOutSlot()), S_OK);
  EXPECT_NE(mng()->GetDebug(), nullptr);
}

// Services removed from the registry live on in their accessors' containers until the teardown
// clears them, newest first; still-registered services go after; the registry stays reachable
// throughout and is gone after.
template <int N>
struct IGSlot : IGProbe {};
template <int N>
struct SlotProbe : VeskUnknown<IGSlot<N>> {
  static inline std::vector<int>* log = nullptr;
  static inline bool* saw_registry = nullptr;
  ~SlotProbe() override {
    log->push_back(N);
    *saw_registry = *saw_registry && GetInterfaceMng() != nullptr;
  }
  int Tag() override { return N; }
};

TEST(RegistryTeardown, ReleasesSingletonsNewestFirstThenInstances) {
  std::vector<int> log;
  bool saw_registry = true;
  SlotProbe<1>::log = SlotProbe<2>::log = SlotProbe<3>::log = SlotProbe<4>::log = &log;
  SlotProbe<1>::saw_registry = SlotProbe<2>::saw_registry = SlotProbe<3>::saw_registry =
      SlotProbe<4>::saw_registry = &saw_registry;
  constexpr GUID s1 = MakeGuid("{10000000-0000-0000-0000-000000000001}");
  constexpr GUID s2 = MakeGuid("{10000000-0000-0000-0000-000000000002}");
  constexpr GUID s3 = MakeGuid("{10000000-0000-0000-0000-000000000003}");
  constexpr GUID s4 = MakeGuid("{10000000-0000-0000-0000-000000000004}");
  ASSERT_EQ(CreateInterfaceMng(), S_OK);
  IGInterfaceMng* mng = GetInterfaceMng();
  {
    ref_ptr<IUnknown> p1(new SlotProbe<1>()), p2(new SlotProbe<2>()), p3(new SlotProbe<3>()),
        p4(new SlotProbe<4>());
    mng->RegisterInstance(s1, p1.get());
    mng->RegisterInstance(s2, p2.get());
    mng->RegisterInstance(s3, p3.get());
    mng->RegisterInstance(s4, p4.get());
  }
  // First use in the order 4, 2, 1, 3; all but 4 are taken out of the registry again.
  EXPECT_EQ(VeskIfSingleton<IGSlot<4>>::Get(s4)->Tag(), 4);
  EXPECT_EQ(VeskIfSingleton<IGSlot<2>>::Get(s2)->Tag(), 2);
  EXPECT_EQ(VeskIfSingleton<IGSlot<1>>::Get(s1)->Tag(), 1);
  EXPECT_EQ(VeskIfSingleton<IGSlot<3>>::Get(s3)->Tag(), 3);
  mng->RegisterInstance(s1, nullptr);
  mng->RegisterInstance(s2, nullptr);
  mng->RegisterInstance(s3, nullptr);
  EXPECT_TRUE(log.empty());
  ReleaseInterfaceMng();
  EXPECT_EQ(log, (std::vector<int>{3, 1, 2, 4}));  // 4 lives on in the instance table
  EXPECT_TRUE(saw_registry);
  EXPECT_EQ(GetInterfaceMng(), nullptr);
  EXPECT_EQ(VeskIfSingleton<IGSlot<1>>::Get(s1), nullptr);
}

// The engine class table files its filled slots in order, then runs the hooks.
std::vector<int>* g_engine_log = nullptr;
IGFactory* MakeFirst() {
  if (g_engine_log) g_engine_log->push_back(1);
  return new VeskFactory<Probe>();
}
IGFactory* MakeLast() {
  if (g_engine_log) g_engine_log->push_back(27);
  return new VeskFactory<Probe>();
}
void EngineHook() {
  if (g_engine_log) g_engine_log->push_back(100);
}

TEST(EngineClasses, FilledSlotsAreFiledInOrderThenHooksRun) {
  std::vector<int> log;
  g_engine_log = &log;
  EXPECT_EQ(EngineClassId(0), CLSID_VeskBuffer);
  EXPECT_EQ(EngineClassId(kEngineClassCount - 1), CLSID_VeskBg);
  EXPECT_FALSE(SetEngineFactoryMaker(kClassA, &MakeFirst));
  ASSERT_TRUE(SetEngineFactoryMaker(CLSID_VeskBg, &MakeLast));
  ASSERT_TRUE(SetEngineFactoryMaker(CLSID_VeskBuffer, &MakeFirst));
  AddEngineRegistrationHook(&EngineHook);
  AddEngineRegistrationHook(&EngineHook);

  ASSERT_EQ(CreateInterfaceMng(), S_OK);
  EXPECT_EQ(log, (std::vector<int>{1, 27, 100}));
  EXPECT_NE(GetInterfaceMng()->FindFactory(CLSID_VeskBuffer), nullptr);
  EXPECT_NE(GetInterfaceMng()->FindFactory(CLSID_VeskBg), nullptr);
  EXPECT_EQ(GetInterfaceMng()->FindFactory(CLSID_VeskFontMaker), nullptr);  // empty slot

  // The exported init procedure with a root stored: files into that root (the first factories
  // stay) and refuses.
  IGFactory* buffer_factory = GetInterfaceMng()->FindFactory(CLSID_VeskBuffer);
  log.clear();
  ref_ptr<IGInterfaceMng> other(new VeskInterfaceMngClass());
  EXPECT_EQ(VeskInterfaceInitProc(other.get()), E_FAIL);
  EXPECT_EQ(log, (std::vector<int>{1, 27, 100}));
  EXPECT_EQ(GetInterfaceMng()->FindFactory(CLSID_VeskBuffer), buffer_factory);
  EXPECT_EQ(other->FindFactory(CLSID_VeskBuffer), nullptr);
  ReleaseInterfaceMng();

  // Without a root: the given registry becomes the root, borrowed.
  EXPECT_EQ(VeskInterfaceInitProc(other.get()), S_OK);
  EXPECT_EQ(GetInterfaceMng(), other.get());
  EXPECT_NE(other->FindFactory(CLSID_VeskBg), nullptr);
  ReleaseInterfaceMng();
  EXPECT_EQ(GetInterfaceMng(), nullptr);
  EXPECT_EQ(static_cast<VeskInterfaceMngClass*>(other.get())->RefCountValue(), 1);

  SetEngineFactoryMaker(CLSID_VeskBg, nullptr);
  SetEngineFactoryMaker(CLSID_VeskBuffer, nullptr);
  g_engine_log = nullptr;
}

TEST_F(Registry, LoadsARealModuleAndCreatesFromItsFactory) {
  const std::string good = ModuleDir() + "good.so";
  ASSERT_EQ(mng()->LoadModule(good.c_str()), S_OK);
  ref_ptr<IGModuleProbe> probe;
  ASSERT_EQ(CreateByClassId(CLSID_GoodModuleProbe, probe), S_OK);
  EXPECT_EQ(probe->InitCount(), 1);
  // Loaded once: the second load is a success with a remark and does not run init again.
  EXPECT_EQ(mng()->LoadModule(good.c_str()), VESK_S_MODULE_LOADED);
  EXPECT_EQ(probe->InitCount(), 1);
  EXPECT_EQ(static_cast<VeskInterfaceMngClass*>(mng())->ModulePaths(),
            (std::list<std::string>{good}));
  // An object of the module still filed at teardown is released before the module unloads.
  mng()->RegisterInstance(kService, probe.get());
  probe.Reset();
  ReleaseInterfaceMng();
  EXPECT_FALSE(LibraryIsLoaded(good));
}

TEST_F(Registry, RefusedModulesGiveTheModuleErrorAndAreUnloaded) {
  // The service the failing init replaces before it fails.
  ref_ptr<IGProbe> host(new Probe(5));
  mng()->RegisterInstance(SID_RefusedModuleProbe, host.get());
  for (const char* file : {"no_export.so", "init_fails.so", "missing.so"}) {
    SCOPED_TRACE(file);
    const std::string path = ModuleDir() + file;
    EXPECT_EQ(mng()->LoadModule(path.c_str()), VESK_E_MODULE);
    EXPECT_FALSE(LibraryIsLoaded(path));
  }
  // What the failing init filed or replaced was withdrawn with it: nothing left points into the
  // unloaded library (the teardown would call into it).
  EXPECT_EQ(mng()->FindFactory(CLSID_RefusedModuleProbe), nullptr);
  IUnknown* out = nullptr;
  EXPECT_EQ(mng()->GetInstance(SID_RefusedModuleProbe, &out), E_FAIL);
  EXPECT_EQ(static_cast<Probe*>(host.get())->RefCountValue(), 1);
  EXPECT_TRUE(static_cast<VeskInterfaceMngClass*>(mng())->ModulePaths().empty());
}

TEST_F(Registry, LoadModulesGoesThroughTheMatchesInSortedOrder) {
  const std::string dir = ModuleDir();
  struct Case {
    std::string pattern;
    HRESULT code;
  } cases[] = {
      {dir + "nothing*.so", E_FAIL},
      {dir + "no_export.so", E_FAIL},
      {dir + "*_*.so", E_FAIL},  // init_fails, no_export: matched, none loads
      {dir + "*.so", S_OK},      // init_fails, good, no_export: one loads
  };
  for (const Case& c : cases) EXPECT_EQ(LoadModules(c.pattern.c_str()), c.code) << c.pattern;
  EXPECT_EQ(static_cast<VeskInterfaceMngClass*>(mng())->ModulePaths(),
            (std::list<std::string>{dir + "good.so"}));
}

}  // namespace

namespace {

// The program's own init procedure is visible to the dynamic linker, yet each module's lookup
// finds the module's own (LoadsARealModule... shows the module's ran).
TEST(ProgramExport, InitProcedureIsExported) {
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(dlsym(self, "VeskInterfaceInitProc"), reinterpret_cast<void*>(&VeskInterfaceInitProc));
  EXPECT_EQ(dlsym(self, "_Z15GetInterfaceMngv"), nullptr);  // nothing else leaks out
  dlclose(self);
}

}  // namespace

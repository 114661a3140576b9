#include "storage/cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/interface_mng.h"
#include "platform/backend.h"
#include "storage/storage_classes.h"

namespace {

// A cached object that knows its name and whether it is alive.
class Probe : public VeskUnknown<IUnknown> {
 public:
  Probe(std::string name, std::vector<std::string>* log) : name(std::move(name)), log_(log) {}
  ~Probe() override {
    if (log_) log_->push_back("gone " + name);
  }
  std::string name;

 private:
  std::vector<std::string>* log_;
};

std::string NameOf(IUnknown* o) { return o ? static_cast<Probe*>(o)->name : "null"; }

// Records every notification, and otherwise decides as the default monitor does.
class RecordingMonitor : public VeskIfCashDefMonitor {
 public:
  explicit RecordingMonitor(std::vector<std::string>* log) : log_(log) {}
  void OnRemove(IUnknown* o) override { log_->push_back("remove " + NameOf(o)); }
  void OnUse(IUnknown* o) override { log_->push_back("use " + NameOf(o)); }

 private:
  std::vector<std::string>* log_;
};

// Adds a new probe that only the cache will hold.
void AddProbe(IGIfCash1* cache, const std::string& key, std::uint32_t size, std::vector<std::string>* log = nullptr) {
  ref_ptr<IUnknown> p(new Probe(key, log));
  cache->Add(key.c_str(), p.get(), size, 0);
}

std::string Keys(IGIfCash1* cache, int n) {
  std::string present;
  for (int i = 0; i < n; ++i)
    if (cache->Has(std::to_string(i).c_str())) present += std::to_string(i) + " ";
  return present;
}

TEST(Cache, KeepsTheMostRecentlyUsedWithinTheBudget) {
  ref_ptr<VeskIfCash> cache(new VeskIfCash());
  cache->SetLimit(20);
  for (int i = 0; i < 25; ++i) AddProbe(cache.get(), std::to_string(i), 1);
  cache->Trim();  // the newest was still held by its caller during its own addition
  std::string expected;
  for (int i = 5; i < 25; ++i) expected += std::to_string(i) + " ";
  EXPECT_EQ(Keys(cache.get(), 25), expected);

  // Using an older entry makes it the newest: the next addition drops 6, not 5.
  ref_ptr<IUnknown> got;
  ASSERT_EQ(cache->Get("5", got.MakeOutSlot()), S_OK);
  EXPECT_EQ(NameOf(got.get()), "5");
  got = ref_ptr<IUnknown>();
  AddProbe(cache.get(), "25", 1);
  cache->Trim();
  EXPECT_TRUE(cache->Has("5"));
  EXPECT_FALSE(cache->Has("6"));
  EXPECT_TRUE(cache->Has("25"));
}

TEST(Cache, OnceOneEntryPassesTheBudgetEveryOlderOneGoes) {
  std::vector<std::string> log;
  ref_ptr<VeskIfCash> cache(new VeskIfCash());
  cache->SetLimit(10);
  AddProbe(cache.get(), "two", 2, &log);
  AddProbe(cache.get(), "eight", 8, &log);
  EXPECT_TRUE(log.empty());  // 8 + 2 fit exactly
  AddProbe(cache.get(), "four", 4, &log);
  EXPECT_TRUE(log.empty());  // "four" was still held by its caller
  cache->Trim();  // sums 4, 12, 14
  EXPECT_EQ(log, (std::vector<std::string>{"gone eight", "gone two"}));
  EXPECT_TRUE(cache->Has("four"));
  CashStatistics s;
  EXPECT_EQ(cache->GetStatistics(&s), E_FAIL);
  EXPECT_EQ(s.entries, 3u);
  EXPECT_EQ(s.kept, 1u);
  EXPECT_EQ(s.total_size, 14u);
  EXPECT_EQ(s.kept_size, 4u);
}

TEST(Cache, EntriesHeldElsewhereNeitherCountNorGo) {
  std::vector<std::string> log;
  ref_ptr<VeskIfCash> cache(new VeskIfCash());
  cache->SetMonitor(ref_ptr<IGIfCashMonitor>(new RecordingMonitor(&log)).get());
  ref_ptr<IUnknown> held(new Probe("held", &log));
  cache->SetLimit(5);
  cache->Add("held", held.get(), 100, 7);
  AddProbe(cache.get(), "free", 5, &log);
  EXPECT_TRUE(cache->Has("held"));
  EXPECT_TRUE(cache->Has("free"));  // the held entry's 100 does not count
  EXPECT_EQ(log, (std::vector<std::string>{"use held", "use free"}));

  held = ref_ptr<IUnknown>();
  cache->Trim();  // now it counts, and as the oldest it goes
  EXPECT_FALSE(cache->Has("held"));
  EXPECT_TRUE(cache->Has("free"));
  EXPECT_EQ(log, (std::vector<std::string>{"use held", "use free", "remove held", "gone held"}));

  // Replacing an entry tells the monitor of the old object.
  log.clear();
  AddProbe(cache.get(), "free", 1, &log);
  EXPECT_EQ(log, (std::vector<std::string>{"remove free", "gone free", "use free"}));

  // Empty tells the monitor nothing, and resets the budget.
  log.clear();
  cache->Empty();
  EXPECT_EQ(log, (std::vector<std::string>{"gone free"}));
  EXPECT_EQ(cache->GetLimit(), 0u);

  // With a budget of 0 every entry nobody else holds goes at the next trim.
  AddProbe(cache.get(), "y", 1, &log);
  EXPECT_TRUE(cache->Has("y"));
  cache->Trim();
  EXPECT_FALSE(cache->Has("y"));
  cache->SetMonitor(nullptr);  // back to the default monitor
  log.clear();
  AddProbe(cache.get(), "z", 1, &log);
  cache->Trim();
  EXPECT_FALSE(cache->Has("z"));
  EXPECT_EQ(log, (std::vector<std::string>{"gone z"}));
}

TEST(Cache, KeysAreIdentifiedByTheirHashAlone) {
  ref_ptr<VeskIfCash> cache(new VeskIfCash());
  ASSERT_EQ(StringHash("ab"), StringHash("b\x01"));
  cache->SetLimit(100);
  AddProbe(cache.get(), "ab", 1);
  AddProbe(cache.get(), "b\x01", 1);
  ref_ptr<IUnknown> got;
  ASSERT_EQ(cache->Get("ab", got.MakeOutSlot()), S_OK);
  EXPECT_EQ(NameOf(got.get()), "b\x01");

  IUnknown* untouched = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(cache->Get("absent", &untouched), E_FAIL);
  EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(1));
  EXPECT_FALSE(cache->Has("absent"));
  EXPECT_EQ(cache->Remove("absent"), S_OK);
  EXPECT_EQ(cache->Remove("ab"), S_OK);
  EXPECT_FALSE(cache->Has("b\x01"));

  AddProbe(cache.get(), "k", 1);
  EXPECT_EQ(cache->Reset(20), S_OK);
  EXPECT_FALSE(cache->Has("k"));
  EXPECT_EQ(cache->GetLimit(), 20u);
  EXPECT_EQ(cache->Clear(), S_OK);
  EXPECT_EQ(cache->GetLimit(), 0u);
}

TEST(Cache, IntegerAndGuidKeys) {
  ref_ptr<VeskIfCash2> ints(new VeskIfCash2());
  ints->SetLimit(1);
  ref_ptr<IUnknown> a(new Probe("a", nullptr));
  ints->Add(0xffffffffu, a.get(), 1, 0);
  ints->Add(7, nullptr, 2, 0);  // a null object is allowed and may always go
  EXPECT_TRUE(ints->Has(0xffffffffu));
  EXPECT_FALSE(ints->Has(7));

  ref_ptr<VeskIfCash3> guids(new VeskIfCash3());
  guids->SetLimit(10);
  constexpr GUID g1 = MakeGuid("{00000001-0000-0000-0000-000000000000}");
  constexpr GUID g2 = MakeGuid("{00000000-0001-0000-0000-000000000000}");
  constexpr GUID g3 = MakeGuid("{00000000-0000-0000-0000-000000000001}");
  static_assert(GuidHash(g1) != GuidHash(g2) && GuidHash(g1) == GuidHash(g3));
  guids->Add(g1, a.get(), 1, 0);
  EXPECT_TRUE(guids->Has(g1));
  EXPECT_TRUE(guids->Has(g3));  // one hash, one key
  EXPECT_FALSE(guids->Has(g2));
  ref_ptr<IUnknown> got;
  ASSERT_EQ(guids->Get(g3, got.MakeOutSlot()), S_OK);
  EXPECT_EQ(got.get(), a.get());
}

TEST(Cache, MadeByClassId) {
  platform::UseHeadless();
  InstallStorageClasses();
  VeskInterfaceMng registry;
  ref_ptr<IGIfCash1> c1;
  ref_ptr<IGIfCash2> c2;
  ref_ptr<IGIfCash3> c3;
  ASSERT_EQ(CreateByClassId(CLSID_VeskIfCash, c1), S_OK);
  ASSERT_EQ(CreateByClassId(CLSID_VeskIfCash2, c2), S_OK);
  ASSERT_EQ(CreateByClassId(CLSID_VeskIfCash3, c3), S_OK);
  EXPECT_EQ(c1->Reset(5), S_OK);
  EXPECT_EQ(c1->GetLimit(), 5u);
  EXPECT_EQ(c2->GetLimit(), 0u);
  EXPECT_EQ(c3->GetLimit(), 0u);
}

// Threads getting and letting go of one cached object while another trims: the object's count
// must come out exact (ThreadSanitizer watches the counts in its own build).
TEST(Cache, ThreadsShareOneCachedObject) {
  ref_ptr<VeskIfCash> cache(new VeskIfCash());
  cache->SetLimit(100);
  AddProbe(cache.get(), "shared", 1);
  auto user = [&] {
    for (int i = 0; i < 2000; ++i) {
      IUnknown* got = nullptr;
      ASSERT_EQ(cache->Get("shared", &got), S_OK);
      got->AddRef();
      got->Release();
      got->Release();
    }
  };
  std::thread a(user), b(user), trimmer([&] {
    for (int i = 0; i < 2000; ++i) cache->Trim();
  });
  a.join();
  b.join();
  trimmer.join();
  ref_ptr<IUnknown> got;
  ASSERT_EQ(cache->Get("shared", got.MakeOutSlot()), S_OK);
  EXPECT_EQ(static_cast<Probe*>(got.get())->RefCountValue(), 2);
}

}  // namespace

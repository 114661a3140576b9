/*
 * Checks the instance manager and the VeskIfSingleton accessors. Recorder and Refiler log each
 * clear into a string so that the order can be compared. The accessor tests build a registry per
 * test, and each uses its own IGTagged<N>, because an accessor's handle is a function-local static
 * that outlives a single test.
 */
#include "core/instance_mng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the clears it receives into a shared log.
struct Recorder : VeskUnknown<IGInstance> {
  Recorder(char name, std::string* log) : name_(name), log_(log) {}
  HRESULT Clear() override {
    *log_ += name_;
    return 0;
  }
  char name_;
  std::string* log_;
};

TEST(InstanceMng, ClearsNewestFirstAndRefilesOnAdd) {
  std::string log;
  ref_ptr<VeskInstanceMng> mng(new VeskInstanceMng());
  ref_ptr<Recorder> a(new Recorder('a', &log)), b(new Recorder('b', &log)),
      c(new Recorder('c', &log)), d(new Recorder('d', &log));
  mng->Add(a.get());
  mng->Add(b.get());
  mng->Add(c.get());
  // This count is the test's reference plus the manager's.
  EXPECT_EQ(a->RefCountValue(), 2);
  EXPECT_EQ(mng->Remove(d.get()), S_OK);  // not filed: nothing
  EXPECT_EQ(log, "");
  mng->Add(a.get());  // filed already: cleared, then filed as the newest
  EXPECT_EQ(log, "a");
  EXPECT_EQ(mng->Count(), 3u);
  mng->Remove(b.get());
  EXPECT_EQ(log, "ab");
  EXPECT_EQ(b->RefCountValue(), 1);
  mng->Add(b.get());
  log.clear();
  // Before this call the list holds c, then a (moved to the end when it was added again), then b
  // (added again after its removal), so newest first reads b, a, c.
  EXPECT_EQ(mng->ClearAll(), S_OK);
  EXPECT_EQ(log, "bac");
  EXPECT_EQ(mng->Count(), 0u);
  // Only the test's reference is left.
  EXPECT_EQ(a->RefCountValue(), 1);
}

// A clear that files another instance: the manager keeps walking its list safely.
struct Refiler : VeskUnknown<IGInstance> {
  Refiler(IGInstanceMng* mng, IGInstance* next, std::string* log)
      : mng_(mng), next_(next), log_(log) {}
  HRESULT Clear() override {
    *log_ += 'r';
    if (next_) mng_->Add(std::exchange(next_, nullptr));
    return 0;
  }
  IGInstanceMng* mng_;
  IGInstance* next_;
  std::string* log_;
};

TEST(InstanceMng, ClearThatFilesAnotherInstance) {
  std::string log;
  ref_ptr<VeskInstanceMng> mng(new VeskInstanceMng());
  ref_ptr<Recorder> late(new Recorder('l', &log)), old(new Recorder('o', &log));
  ref_ptr<Refiler> r(new Refiler(mng.get(), late.get(), &log));
  mng->Add(old.get());
  mng->Add(r.get());
  // r is cleared first and files late as the newest entry; the loop then clears late, and after it
  // old.
  mng->ClearAll();
  EXPECT_EQ(log, "rlo");
  EXPECT_EQ(mng->Count(), 0u);
}

// A common base, so that one pointer type can hold any tagged service.
struct IGService : IUnknown {
  virtual int Id() = 0;
};
// One interface per test, so that each test has accessors of its own.
template <int N>
struct IGTagged : IGService {};
template <int N>
struct Service : VeskUnknown<IGTagged<N>> {
  // The id tells two services of the same tag apart.
  explicit Service(int id = 9) : id_(id) {}
  int Id() override { return id_; }
  int id_;
};

constexpr GUID kSid = MakeGuid("{20000000-0000-0000-0000-000000000001}");
constexpr GUID kOtherSid = MakeGuid("{20000000-0000-0000-0000-000000000002}");
constexpr GUID kClass = MakeGuid("{20000000-0000-0000-0000-000000000003}");

class Accessors : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateInterfaceMng(), S_OK); }
  void TearDown() override { ReleaseInterfaceMng(); }
  IGInterfaceMng* mng() { return GetInterfaceMng(); }
  // Reads the manager's entry count by casting the object filed under SID_InstanceMng to
  // VeskInstanceMng.
  std::size_t Filed() {
    ref_ptr<IUnknown> im;
    mng()->GetInstance(SID_InstanceMng, im.MakeOutSlot());
    return static_cast<VeskInstanceMng*>(im.get())->Count();
  }
  void ClearAll() {
    ref_ptr<IUnknown> im;
    mng()->GetInstance(SID_InstanceMng, im.MakeOutSlot());
    static_cast<VeskInstanceMng*>(im.get())->ClearAll();
  }
};

TEST_F(Accessors, OneContainerAnswersWhateverGuidIsPassed) {
  ref_ptr<IGTagged<1>> s(new Service<1>(1));
  mng()->RegisterInstance(kSid, s.get());
  const std::size_t before = Filed();
  IGService* got = VeskIfSingleton<IGTagged<1>>::Get(kSid);
  EXPECT_EQ(got, s.get());
  EXPECT_EQ(VeskIfSingleton<IGTagged<1>>::Get(kOtherSid), s.get());
  // Both calls used a single container.
  EXPECT_EQ(Filed(), before + 1);
  EXPECT_EQ(static_cast<Service<1>*>(s.get())->RefCountValue(), 3);  // handle, registry, container
}

TEST_F(Accessors, MissingServiceStaysNullUntilTheContainerIsCleared) {
  // This first Get files a container with no service, so later calls answer null.
  EXPECT_EQ(VeskIfSingleton<IGTagged<2>>::Get(kSid), nullptr);
  ref_ptr<IGTagged<2>> s(new Service<2>(2));
  mng()->RegisterInstance(kSid, s.get());
  EXPECT_EQ(VeskIfSingleton<IGTagged<2>>::Get(kSid), nullptr);  // never asks again
  // Clearing resets the handle, so the next Get builds a new container and finds the service.
  ClearAll();
  EXPECT_EQ(VeskIfSingleton<IGTagged<2>>::Get(kSid), s.get());
  // Cleared again while the service is still registered: fetched anew.
  ClearAll();
  // These are the test's reference and the registry's; the cleared container let go of its own.
  EXPECT_EQ(static_cast<Service<2>*>(s.get())->RefCountValue(), 2);
  EXPECT_EQ(VeskIfSingleton<IGTagged<2>>::Get(kSid), s.get());
}

TEST_F(Accessors, CreatingFormMakesAndFilesTheServiceOnce) {
  ref_ptr<IGFactory> f(new VeskFactory<Service<3>>());
  mng()->RegisterFactory(kClass, f.get());
  // Nothing is filed under kSid yet, so kClass's factory makes the service and it is registered
  // under kSid.
  IGService* first = VeskIfSingleton<IGTagged<3>>::Get(kSid, kClass);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(VeskIfSingleton<IGTagged<3>>::Get(kSid, kClass), first);
  ref_ptr<IUnknown> filed;
  ASSERT_EQ(mng()->GetInstance(kSid, filed.MakeOutSlot()), S_OK);
  EXPECT_EQ(filed.get(), static_cast<IUnknown*>(first));
  // Without a factory it gives null.
  EXPECT_EQ(VeskIfSingleton<IGTagged<4>>::Get(kOtherSid, kOtherSid), nullptr);
}

TEST_F(Accessors, SetInstallsAndReplaces) {
  ref_ptr<IGTagged<5>> a(new Service<5>(1)), b(new Service<5>(2));
  VeskIfSingleton<IGTagged<5>>::Set(kSid, a.get());
  const std::size_t filed = Filed();
  EXPECT_EQ(VeskIfSingleton<IGTagged<5>>::Get(kOtherSid), a.get());
  VeskIfSingleton<IGTagged<5>>::Set(kSid, b.get());
  EXPECT_EQ(Filed(), filed);  // the old container was unfiled
  // Only the test's reference remains: the old container was cleared, and the registry's entry
  // under kSid now gives b.
  EXPECT_EQ(static_cast<Service<5>*>(a.get())->RefCountValue(), 1);
  EXPECT_EQ(VeskIfSingleton<IGTagged<5>>::Get(kOtherSid), b.get());
  ref_ptr<IUnknown> got;
  ASSERT_EQ(mng()->GetInstance(kSid, got.MakeOutSlot()), S_OK);
  EXPECT_EQ(got.get(), static_cast<IUnknown*>(b.get()));
}

TEST(AccessorsWithoutRegistry, GiveNull) {
  // No registry was created in this test, so Get gives null and Set returns without taking a
  // reference.
  ASSERT_EQ(GetInterfaceMng(), nullptr);
  EXPECT_EQ(VeskIfSingleton<IGTagged<6>>::Get(kSid), nullptr);
  ref_ptr<IGTagged<6>> s(new Service<6>());
  VeskIfSingleton<IGTagged<6>>::Set(kSid, s.get());
  EXPECT_EQ(static_cast<Service<6>*>(s.get())->RefCountValue(), 1);
}

}  // namespace

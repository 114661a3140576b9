/*
 * Checks VeskBuffer on the stack, then as made by the registry once the storage classes are
 * installed and the interface manager exists.
 */
#include "storage/buffer.h"
#include "storage/storage_classes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/interface_mng.h"

namespace {

TEST(Buffer, ResizeKeepsTheCommonPrefix) {
  VeskBuffer b;
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetSize(), 0u);
  ASSERT_EQ(b.Alloc(10), S_OK);
  std::memcpy(b.GetData(), "0123456789", 10);
  ASSERT_EQ(b.Resize(4), S_OK);
  EXPECT_EQ(b.GetSize(), 4u);
  EXPECT_EQ(std::memcmp(b.GetData(), "0123", 4), 0);
  ASSERT_EQ(b.Resize(10), S_OK);
  EXPECT_EQ(b.GetSize(), 10u);
  EXPECT_EQ(std::memcmp(b.GetData(), "0123", 4), 0);
  EXPECT_EQ(b.Free(), S_OK);
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.Resize(3), S_OK);  // from empty
  EXPECT_EQ(b.GetSize(), 3u);
  EXPECT_EQ(b.Alloc(5), S_OK);  // replaces
  EXPECT_EQ(b.GetSize(), 5u);
}

}  // namespace

namespace {

TEST(Buffer, MadeByClassIdThroughTheRegistry) {
  InstallStorageClasses();
  ASSERT_EQ(CreateInterfaceMng(), S_OK);
  {
    ref_ptr<IGBuffer> b = CreateBuffer();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetSize(), 0u);
    EXPECT_EQ(b->GetData(), nullptr);
    // AddRef returning 2 shows the handle from CreateBuffer holds exactly one reference; Release
    // brings it back to 1.
    EXPECT_EQ(b->AddRef(), 2);  // the handle holds the one reference
    EXPECT_EQ(b->Release(), 1);
    EXPECT_EQ(b->Alloc(16), S_OK);
  }
  ReleaseInterfaceMng();
  // Once the interface manager is released the class cannot be made, so the handle is empty.
  EXPECT_FALSE(CreateBuffer());  // no registry: an empty handle
}

}  // namespace

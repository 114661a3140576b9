/*
 * Tests the cipher contract against the module that the CipherRegistryTest fixture provides. They
 * cover a fixed output for one key, layers removed in reverse order, calls that do not affect each
 * other, empty and null input, and generated keys. Tests without the fixture cover a registry with
 * no cipher module, the GUID text form, the key's byte layout, and loading the header key from a
 * settings file. Buffer and Of copy bytes into and out of an IGBuffer.
 */
#include "storage/cipher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "storage/buffer.h"
#include "test_support/cipher_test_env.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using CipherTest = CipherRegistryTest;

ref_ptr<IGBuffer> Buffer(const Bytes& b) {
  ref_ptr<IGBuffer> buf = CreateBuffer();
  buf->Alloc(static_cast<std::uint32_t>(b.size()));
  if (!b.empty()) std::memcpy(buf->GetData(), b.data(), b.size());
  return buf;
}
Bytes Of(ref_ptr<IGBuffer>& b) {
  auto* p = static_cast<std::uint8_t*>(b->GetData());
  return Bytes(p, p + b->GetSize());
}
// Key bytes are seed, seed+3, seed+6 and so on. Seed 50 gives 50, 53, up to 95.
Bytes Key(std::uint8_t seed) {
  Bytes k(kCipherKeySize);
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(seed + i * 3);
  return k;
}

// Archives written so far depend on the key stream: this must never change.
TEST_F(CipherTest, GoldenKeyStream) {
  ref_ptr<IGCipherMng> mng = CreateCipherMng();
  ASSERT_TRUE(mng);
  ref_ptr<IGCipher> c = MakeCipher(mng.get(), Key(0).data());
  // Sixteen zero bytes, so the output is the key stream for Key(0) itself.
  ref_ptr<IGBuffer> b = Buffer(Bytes(16, 0));
  ASSERT_TRUE(EncipherBuffer(c.get(), b));
  // BLAKE2b-256 of "vesk data cipher" and the key, as a ChaCha20 (IETF) key, nonce 0, counter 0.
  EXPECT_EQ(Of(b), (Bytes{0x9F, 0xD5, 0xB1, 0xFF, 0xDB, 0xCE, 0xEF, 0x86, 0xB3, 0x6C, 0xFE, 0x30,
                          0x81, 0xCF, 0x7B, 0xEE}));
}

TEST_F(CipherTest, LayersComeOffInReverseAndBlocksStandAlone) {
  ref_ptr<IGCipherMng> mng = CreateCipherMng();
  ref_ptr<IGCipher> c[4];
  // Seeds 0, 50, 100 and 150 give four different keys.
  for (int k = 0; k < 4; ++k) c[k] = MakeCipher(mng.get(), Key(static_cast<std::uint8_t>(k * 50)).data());
  Bytes plain(1000);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i);

  ref_ptr<IGBuffer> b = Buffer(plain);
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(EncipherBuffer(c[k].get(), b));
  EXPECT_EQ(b->GetSize(), plain.size());
  EXPECT_NE(Of(b), plain);
  // Deciphering from key 3 down to key 0 must restore the original bytes.
  for (int k = 3; k >= 0; --k) ASSERT_TRUE(DecipherBuffer(c[k].get(), b));
  EXPECT_EQ(Of(b), plain);

  // The same block gives the same bytes whatever was deciphered before it, and other keys
  // give other bytes.
  ref_ptr<IGBuffer> first = Buffer(plain);
  ASSERT_TRUE(EncipherBuffer(c[0].get(), first));
  ref_ptr<IGBuffer> other = Buffer(Bytes(77, 9));
  ASSERT_TRUE(EncipherBuffer(c[0].get(), other));
  ref_ptr<IGBuffer> again = Buffer(plain);
  ASSERT_TRUE(EncipherBuffer(c[0].get(), again));
  // Enciphering an unrelated buffer in between does not change the output for the same input.
  EXPECT_EQ(Of(first), Of(again));
  ref_ptr<IGBuffer> with1 = Buffer(plain);
  ASSERT_TRUE(EncipherBuffer(c[1].get(), with1));
  EXPECT_NE(Of(first), Of(with1));

  ref_ptr<IGBuffer> empty = Buffer({});
  // An empty buffer succeeds and stays empty.
  EXPECT_TRUE(DecipherBuffer(c[0].get(), empty));
  EXPECT_EQ(empty->GetSize(), 0u);
  IGBuffer* out = nullptr;
  // A null input buffer gives a negative result.
  EXPECT_LT(c[0]->Decipher(nullptr, &out), 0);
}

TEST_F(CipherTest, GeneratedKeysDiffer) {
  ref_ptr<IGCipherMng> mng = CreateCipherMng();
  // The key lives in the manager until its next call: copy each at once.
  const std::uint8_t* key = mng->GenerateKey();
  const Bytes a(key, key + kCipherKeySize);
  key = mng->GenerateKey();
  const Bytes b(key, key + kCipherKeySize);
  EXPECT_NE(a, b);
}

TEST(CipherSettingTest, NoModuleNoManager) {
  // Only the storage classes are installed, so no factory is filed under CLSID_VeskCipherMng.
  InstallStorageClasses();
  ASSERT_EQ(CreateInterfaceMng(), S_OK);
  EXPECT_FALSE(CreateCipherMng());
  ReleaseInterfaceMng();
}

TEST(CipherSettingTest, GuidTextAndKeyBytes) {
  GUID g;
  // Hex digits are accepted in lower case.
  ASSERT_TRUE(ParseGuid("{3c0f2e71-E5D2-4A98-B17F-0E29C4D6B853}", g));
  EXPECT_EQ(g, kDefaultArchiveHeaderKey);
  std::uint8_t key[kCipherKeySize];
  GuidToKey(g, key);
  const std::uint8_t want[] = {0x71, 0x2E, 0x0F, 0x3C, 0xD2, 0xE5, 0x98, 0x4A,
                               0xB1, 0x7F, 0x0E, 0x29, 0xC4, 0xD6, 0xB8, 0x53};
  EXPECT_EQ(std::memcmp(key, want, 16), 0);
  // Refused inputs: empty text, missing braces, a non-hex digit, a wrong separator, and a trailing
  // space.
  for (const char* bad : {"", "3C0F2E71-E5D2-4A98-B17F-0E29C4D6B853", "{3C0F2E71-E5D2-4A98-B17F-0E29C4D6B85G}",
                          "{3C0F2E71+E5D2-4A98-B17F-0E29C4D6B853}", "{3C0F2E71-E5D2-4A98-B17F-0E29C4D6B853} "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseGuid(bad, g));
  }
}

// The steps depend on each other: a valid key is set, a malformed one is refused and the previous
// key kept, and a file without the setting restores the default. That leaves the process-wide key
// at the default for later tests.
TEST(CipherSettingTest, HeaderKeyComesFromSettings) {
  const char* file = "vesk_cipher_test.cfg";
  auto write = [&](const char* text) {
    std::ofstream f(file, std::ios::trunc);
    f << text;
  };
  const GUID other = MakeGuid("{00112233-4455-6677-8899-AABBCCDDEEFF}");
  write("[system]\r\narchive_key={00112233-4455-6677-8899-aabbccddeeff}\r\n");
  EXPECT_TRUE(LoadArchiveHeaderKey(file));
  EXPECT_EQ(ArchiveHeaderKey(), other);
  write("[system]\r\narchive_key=nonsense\r\n");
  EXPECT_FALSE(LoadArchiveHeaderKey(file));
  EXPECT_EQ(ArchiveHeaderKey(), other);
  write("[system]\r\nmodule=./module/\r\n");
  EXPECT_TRUE(LoadArchiveHeaderKey(file));
  EXPECT_EQ(ArchiveHeaderKey(), kDefaultArchiveHeaderKey);
  std::remove(file);
}

}  // namespace

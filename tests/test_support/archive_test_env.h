// For tests: an archive's header (the first kArchiveHeaderSize bytes) deciphered with the header
// key or enciphered again, and a copy of an archive with its plain header changed, for files the
// writer would never make. Needs the data-cipher module (CipherRegistryTest).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "storage/archive.h"
#include "storage/buffer.h"
#include "storage/cipher.h"

inline std::vector<std::uint8_t> HeaderPass(const std::vector<std::uint8_t>& header, bool encipher) {
  ref_ptr<IGCipherMng> mng = CreateCipherMng();
  std::uint8_t key[kCipherKeySize];
  GuidToKey(ArchiveHeaderKey(), key);
  ref_ptr<IGCipher> c = MakeCipher(mng.get(), key);
  ref_ptr<IGBuffer> b = CreateBuffer();
  b->Alloc(static_cast<std::uint32_t>(header.size()));
  std::memcpy(b->GetData(), header.data(), header.size());
  EXPECT_TRUE(encipher ? EncipherBuffer(c.get(), b) : DecipherBuffer(c.get(), b));
  auto* p = static_cast<std::uint8_t*>(b->GetData());
  return std::vector<std::uint8_t>(p, p + b->GetSize());
}

inline std::vector<std::uint8_t> WithHeader(
    std::vector<std::uint8_t> file, const std::function<void(std::vector<std::uint8_t>&)>& change) {
  std::vector<std::uint8_t> h =
      HeaderPass(std::vector<std::uint8_t>(file.begin(), file.begin() + kArchiveHeaderSize), false);
  change(h);
  h = HeaderPass(h, true);
  std::copy(h.begin(), h.end(), file.begin());
  return file;
}

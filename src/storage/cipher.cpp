/*
 * Thin wrappers over the plug-in cipher. They make a manager through the registry, make a cipher
 * for a key, and replace a buffer with its enciphered or deciphered copy. They also hold the
 * process-wide archive header key, which starts as the default and can be set directly, from GUID
 * text, or from the settings file.
 */
#include "storage/cipher.h"

#include "core/config_info.h"
#include "core/interface_mng.h"

ref_ptr<IGCipherMng> CreateCipherMng() {
  ref_ptr<IGCipherMng> mng;
  // Resetting on failure guarantees an empty handle whatever the failed call left in mng.
  if (FAILED(CreateByClassId(CLSID_VeskCipherMng, mng))) mng.Reset();
  return mng;
}

ref_ptr<IGCipher> MakeCipher(IGCipherMng* mng, const std::uint8_t* key) {
  ref_ptr<IGCipher> cipher;
  if (!mng) return cipher;
  IGCipher* raw = nullptr;
  // A failed call or a null result both give an empty handle.
  if (FAILED(mng->CreateCipher(key, &raw)) || !raw) return cipher;
  cipher = ref_ptr<IGCipher>(raw);
  raw->Release();  // the handle holds its own reference
  return cipher;
}

namespace {
// Shared by both directions. On any failure it returns false with buffer untouched. Output of a
// different length is also refused, since callers rely on the length staying the same.
bool Pass(IGCipher* cipher, ref_ptr<IGBuffer>& buffer, bool encipher) {
  if (!cipher || !buffer) return false;
  IGBuffer* out = nullptr;
  const HRESULT hr = encipher ? cipher->Encipher(buffer.get(), &out) : cipher->Decipher(buffer.get(), &out);
  if (FAILED(hr) || !out) return false;
  ref_ptr<IGBuffer> result(out);
  // The reference from Encipher or Decipher is released once result holds its own.
  out->Release();
  if (result->GetSize() != buffer->GetSize()) return false;
  buffer = result;
  return true;
}
}  // namespace

bool DecipherBuffer(IGCipher* cipher, ref_ptr<IGBuffer>& buffer) { return Pass(cipher, buffer, false); }
bool EncipherBuffer(IGCipher* cipher, ref_ptr<IGBuffer>& buffer) { return Pass(cipher, buffer, true); }

// Example: a Data1 of 0x3C0F2E71 gives key bytes 71 2E 0F 3C. Data4 is copied as it stands.
void GuidToKey(const GUID& g, std::uint8_t (&key)[kCipherKeySize]) {
  for (int i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) key[4 + i] = static_cast<std::uint8_t>(g.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) key[6 + i] = static_cast<std::uint8_t>(g.Data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) key[8 + i] = g.Data4[i];
}

namespace {
// A function-local static gives one key per process, set to the default on first use.
GUID& HeaderKey() {
  static GUID key = kDefaultArchiveHeaderKey;
  return key;
}
}  // namespace

const GUID& ArchiveHeaderKey() { return HeaderKey(); }

ref_ptr<IGCipher> MakeArchiveHeaderCipher(IGCipherMng* mng) {
  std::uint8_t key[kCipherKeySize];
  GuidToKey(HeaderKey(), key);
  return MakeCipher(mng, key);
}
void SetArchiveHeaderKey(const GUID& key) { HeaderKey() = key; }

bool SetArchiveHeaderKeyText(std::string_view text) {
  if (text.empty()) {
    HeaderKey() = kDefaultArchiveHeaderKey;
    return true;
  }
  GUID g;
  if (!ParseGuid(text, g)) return false;
  HeaderKey() = g;
  return true;
}

bool LoadArchiveHeaderKey(const char* file_name) {
  ConfigInfo config(file_name);
  // When the setting is absent, Read's empty result restores the default key.
  return SetArchiveHeaderKeyText(config.Read(kArchiveKeySetting));
}

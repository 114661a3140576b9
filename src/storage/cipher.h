// The data cipher: archive headers, indexes and members and the state block of save files pass
// through it. Its implementation lives in a plug-in module that files the cipher manager's
// factory under CLSID_VeskCipherMng; everyone who enciphers or deciphers makes their own manager
// through the registry (CreateCipherMng). The slot order below is the binary contract with that
// module.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/ref_ptr.h"
#include "storage/stream.h"

inline constexpr GUID CLSID_VeskCipherMng = MakeGuid("{4C564EFB-DE86-4847-9FEE-B9756ABE0D1E}");

inline constexpr std::uint32_t kCipherKeySize = 16;

// A cipher for one key. What callers rely on: the output has the input's length; deciphering
// with the same key restores the enciphered bytes, so layers put on with keys 0..3 come off with
// keys 3..0; and every call stands alone, so blocks can be deciphered in any order.
struct IGCipher : IUnknown {
  // A new buffer with the enciphered bytes of in, one reference for the caller.
  virtual HRESULT Encipher(IGBuffer* in, IGBuffer** out) = 0;
  // A new buffer with the deciphered bytes of in; negative on failure (out untouched).
  virtual HRESULT Decipher(IGBuffer* in, IGBuffer** out) = 0;
};

struct IGCipherMng : IUnknown {
  // Not used; keeps the slots of the operations below where the module has them.
  virtual HRESULT Unused() = 0;
  // A new random key of kCipherKeySize bytes, valid until the next call on this manager: the
  // caller copies it at once.
  virtual const std::uint8_t* GenerateKey() = 0;
  // A cipher for the key (kCipherKeySize bytes), one reference for the caller.
  virtual HRESULT CreateCipher(const std::uint8_t* key, IGCipher** out) = 0;
};

// A new manager made through the registry; empty when no cipher module filed the class.
ref_ptr<IGCipherMng> CreateCipherMng();

// Deciphers buffer in place of itself: the handle then holds the new buffer. False (the handle
// unchanged) when the cipher fails or changes the length.
bool DecipherBuffer(IGCipher* cipher, ref_ptr<IGBuffer>& buffer);
// The same for enciphering.
bool EncipherBuffer(IGCipher* cipher, ref_ptr<IGBuffer>& buffer);
// A cipher for the key from mng; empty when none can be made.
ref_ptr<IGCipher> MakeCipher(IGCipherMng* mng, const std::uint8_t* key);

// The header key every archive of a release is enciphered with: a process-wide setting, read
// from the start-up settings under "system/archive_key" in GUID text form. Archives can only be
// read with the value they were written with.
inline constexpr const char* kArchiveKeySetting = "system/archive_key";
inline constexpr GUID kDefaultArchiveHeaderKey = MakeGuid("{3C0F2E71-E5D2-4A98-B17F-0E29C4D6B853}");

// A cipher for the current header key from mng; empty when none can be made.
ref_ptr<IGCipher> MakeArchiveHeaderCipher(IGCipherMng* mng);

// The 16 bytes of g in its standard memory layout (the first three fields little-endian).
void GuidToKey(const GUID& g, std::uint8_t (&key)[kCipherKeySize]);

// The current header key (the default until set).
const GUID& ArchiveHeaderKey();
void SetArchiveHeaderKey(const GUID& key);
// Sets the header key from the setting's text, an empty text giving the default; a malformed one
// is refused (false) and leaves the key unchanged.
bool SetArchiveHeaderKeyText(std::string_view text);
// Reads the setting from the start-up settings file (file_name as ConfigInfo finds it) and
// applies it as SetArchiveHeaderKeyText does.
bool LoadArchiveHeaderKey(const char* file_name);

// The data-cipher module. Each key of 16 bytes is stretched with BLAKE2b into a ChaCha20 key, and
// every call XORs the buffer with the key stream from its start: the output has the input's
// length, enciphering and deciphering are the same operation, and each call stands alone, so
// blocks can be deciphered in any order. Reusing the stream for every block of a key means this
// keeps data from being read or changed casually; it is not secrecy against someone who holds
// the player, which must carry the header key anyway.
#include <sodium.h>

#include <cstring>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "storage/cipher.h"

namespace {

// The registry handed to the init procedure; it outlives the module, which it unloads last.
IGInterfaceMng* g_registry = nullptr;

class Cipher final : public VeskUnknown<IGCipher> {
 public:
  explicit Cipher(const std::uint8_t* key) {
    static const char kContext[] = "vesk data cipher";
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, sizeof stream_key_);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(kContext), sizeof kContext - 1);
    crypto_generichash_update(&st, key, kCipherKeySize);
    crypto_generichash_final(&st, stream_key_, sizeof stream_key_);
  }
  ~Cipher() override { sodium_memzero(stream_key_, sizeof stream_key_); }

  HRESULT Encipher(IGBuffer* in, IGBuffer** out) override { return Apply(in, out); }
  HRESULT Decipher(IGBuffer* in, IGBuffer** out) override { return Apply(in, out); }

 private:
  HRESULT Apply(IGBuffer* in, IGBuffer** out) {
    if (!in || !out || !g_registry) return E_FAIL;
    IUnknown* made = nullptr;
    if (FAILED(g_registry->CreateInstance(CLSID_VeskBuffer, &made)) || !made) return E_FAIL;
    auto* result = static_cast<IGBuffer*>(made);
    const std::uint32_t size = in->GetSize();
    result->Alloc(size);
    if (size > 0) {
      static const unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
      crypto_stream_chacha20_ietf_xor(static_cast<unsigned char*>(result->GetData()),
                                      static_cast<const unsigned char*>(in->GetData()), size,
                                      kNonce, stream_key_);
    }
    *out = result;
    return S_OK;
  }

  unsigned char stream_key_[crypto_stream_chacha20_ietf_KEYBYTES];
};

class CipherMng final : public VeskUnknown<IGCipherMng> {
 public:
  HRESULT Unused() override { return S_OK; }
  const std::uint8_t* GenerateKey() override {
    randombytes_buf(key_, sizeof key_);
    return key_;
  }
  HRESULT CreateCipher(const std::uint8_t* key, IGCipher** out) override {
    if (!key || !out) return E_FAIL;
    auto* c = new Cipher(key);
    c->AddRef();
    *out = c;
    return S_OK;
  }

 private:
  std::uint8_t key_[kCipherKeySize] = {};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT VeskInterfaceInitProc(IGInterfaceMng* mng) {
  if (!mng || sodium_init() < 0) return E_FAIL;
  g_registry = mng;
  auto* factory = new VeskFactory<CipherMng>();
  factory->AddRef();
  const HRESULT hr = mng->RegisterFactory(CLSID_VeskCipherMng, factory);
  factory->Release();
  return hr;
}

// Reads arbitrary save files as the load screen does (header, info and thumbnail, through the
// program's own picture host) and loads them into a player that knows a small scenario. The first
// byte chooses how the rest is taken:
//   ....xx00  the file as it is;
//   ....xx10  the file with its header's checksum made right, so that mutations of the sizes and
//             keys outside the checksum get past it;
//   yyyxxx.1  a state-database block that the harness wraps into a well-formed save (header,
//             checksum, a thumbnail of xxx by yyy pixels, LZSS, the four cipher passes), so that
//             mutations reach the restoring of the page, the flags, the call stack and the history.
// A failed load must leave the player as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/sc_picture_host.h"
#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "platform/backend.h"
#include "platform/sjis.h"
#include "raster/bg.h"
#include "scenario/db_read.h"
#include "scenario/save_file.h"
#include "scenario/scenario.h"
#include "storage/buffer.h"
#include "storage/cipher.h"
#include "storage/lzss.h"
#include "storage/mem_stream.h"
#include "fuzz_cipher.h"
#include "storage/storage_classes.h"

namespace {

ref_ptr<IGCipherMng> g_mng;

void Put(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::int32_t Get(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

// A save around a plain state block, with a thumbnail of cx x cy pixels.
std::vector<std::uint8_t> Wrap(const std::uint8_t* block, std::size_t size, std::uint32_t cx, std::uint32_t cy) {
  std::vector<std::uint8_t> out(kSaveHeaderSize);
  std::memcpy(out.data(), kSaveMagic, 20);
  std::memcpy(out.data() + kSaveAppNameOffset, "fuzz", 4);
  Put(out.data() + kSaveChecksumOffset, static_cast<std::uint32_t>(SaveHeaderChecksum(out.data())));
  ref_ptr<IGBuffer> packed = LZSSCompressToBuffer(block, static_cast<std::int32_t>(size));
  if (!packed) return {};
  Put(out.data() + 536, static_cast<std::uint32_t>(size));
  Put(out.data() + 540, packed->GetSize());
  Put(out.data() + 612, cx);
  Put(out.data() + 616, cy);
  for (std::uint32_t i = 0; i < cx * cy * 4; ++i) out.push_back(static_cast<std::uint8_t>(i * 37));
  for (int k = 0; k < 4; ++k) {
    std::uint8_t* key = out.data() + kSaveKeysOffset + kCipherKeySize * k;
    std::memcpy(key, g_mng->GenerateKey(), kCipherKeySize);
    ref_ptr<IGCipher> c = MakeCipher(g_mng.get(), key);
    if (!EncipherBuffer(c.get(), packed)) std::abort();
  }
  const auto* p = static_cast<const std::uint8_t*>(packed->GetData());
  out.insert(out.end(), p, p + packed->GetSize());
  return out;
}

const char kScenario[] =
    "%line%,%seq%,%text%\r\n1,@A,\r\n2,,a\r\n3,*b,\r\n4,,b\r\n5,&S,\r\n6,,s\r\n↓,,s2\r\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallRasterClasses();
  g_mng = LoadFuzzCipherModule();
  // The program's host without a display: it takes no screen, but makes the thumbnails.
  ref_ptr<VeskScPictureHost> pictures(new VeskScPictureHost(nullptr));
  if (GetInterfaceMng()->RegisterInstance(SID_ScPictureHost, pictures.get()) != S_OK) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  platform::UseHeadless();
  g_WarningBox.enabled = false;

  ref_ptr<IGCDBNode> system(new VeskCDBNode());
  system->GetString("app/name")->Set("fuzz");
  ref_ptr<VeskScenario> player(new VeskScenario());
  if (player->Initialize(system.get(), false) != S_OK) std::abort();
  const std::string scenario = platform::ToSjis(kScenario);
  ref_ptr<IGStream> file(new VeskMemStream());
  file->Write(scenario.data(), static_cast<std::uint32_t>(scenario.size()));
  file->Seek(0);
  if (player->AppendFile(file.get(), "fuzz") != S_OK) std::abort();
  player->DefineFlag("x", true, 5, true);
  if (player->Go("A") != S_OK) std::abort();

  std::vector<std::uint8_t> save;
  if (data[0] & 1) {
    save = Wrap(data + 1, size - 1, data[0] >> 2 & 7, data[0] >> 5);
  } else {
    save.assign(data + 1, data + size);
    if (data[0] & 2 && save.size() >= kSaveChecksumOffset + 4)
      Put(save.data() + kSaveChecksumOffset, static_cast<std::uint32_t>(SaveHeaderChecksum(save.data())));
  }
  ref_ptr<IGStream> s(new VeskMemStream());
  if (!save.empty()) s->Write(save.data(), static_cast<std::uint32_t>(save.size()));
  s->Seek(0);
  std::uint8_t header[kSaveHeaderSize];
  ref_ptr<IGCDBNode> info, state;
  ref_ptr<IGBg> picture;
  if (player->ReadSaveHeader(s.get(), header, picture, info) == S_OK) {
    // A thumbnail comes back at the header's size, or as a picture without pixels.
    std::int32_t w = -1, h = -1;
    if (!picture) std::abort();
    picture->GetSize(&w, &h);
    const std::int32_t cx = Get(header + 612), cy = Get(header + 616);
    if (cx > 0 && cy > 0 ? w != cx || h != cy : w > 0 && h > 0) std::abort();
  }
  s->Seek(0);
  player->ReadSaveState(s.get(), header, state);
  s->Seek(0);
  if (player->Load(s.get()) != S_OK) {
    // Nothing restored: the flag and the position are as they were.
    if (player->GetFlag("x") != 5 || player->CurrentLevel() == nullptr || player->CurrentLevel()->row != 1) std::abort();
  }
  return 0;
}

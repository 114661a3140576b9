// Opens arbitrary character picture files and composes every stand they describe. The input is
// the file's content rather than its archive (the archive has a target of its own): chunks of a
// 32-bit little-endian size and that many bytes; the first is the "info" block, the others the
// members "m0", "m1", ... The harness packs them into an archive, opens it, and for every face
// number and cloth id named in "StxInfo" composes the stand, tinted, and runs its blink frames.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "module_dir.h"
#include "modules/picture/picture_loaders.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "presentation/image/bg_mng.h"
#include "presentation/sprite/sprite_classes.h"
#include "raster/bg.h"
#include "stage/stx_file.h"
#include "stage/stx_sprite.h"
#include "storage/mem_stream.h"
#include "storage/storage_classes.h"

namespace {

template <class F>
void EachName(IGCDBNode* node, F f) {
  if (!node) return;
  CDBEnum* e = node->BeginData();
  std::vector<std::string> names;
  while (IGCDBData* item = node->NextData(e)) names.push_back(item->GetName());
  node->EndData(e);
  for (const std::string& n : names) f(n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::UseHeadless();
  InstallStorageClasses();
  InstallRasterClasses();
  InstallImageClasses();
  InstallSpriteClasses();
  if (CreateInterfaceMng() != S_OK) std::abort();
  if (GetInterfaceMng()->LoadModule((FuzzModuleDir() + "/cipher.so").c_str()) < 0) std::abort();
  if (RegisterPictureLoaders(GetInterfaceMng()) != S_OK) std::abort();
  auto* clock = new VeskCounter;
  clock->Init(1000);
  VeskIfSingleton<IGCounter>::Set(SID_Counter, clock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  platform::headless::ClearMessageBoxes();
  std::vector<std::vector<std::uint8_t>> chunks;
  for (std::size_t at = 0; at + 4 <= size;) {
    const std::uint32_t n = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t(data[at + 3]) << 24;
    at += 4;
    const std::size_t take = std::min<std::size_t>(n, size - at);
    chunks.emplace_back(data + at, data + at + take);
    at += take;
  }
  if (chunks.empty()) return 0;

  ref_ptr<VeskMemStream> file(new VeskMemStream());
  ref_ptr<IGArchive> archive;
  if (CreateByClassId(CLSID_VeskArchive2, archive) < 0 || archive->Create(file.get()) < 0) std::abort();
  archive->AddData("info", chunks[0].data(), static_cast<std::uint32_t>(chunks[0].size()));
  for (std::size_t i = 1; i < chunks.size(); ++i)
    archive->AddData(("m" + std::to_string(i - 1)).c_str(), chunks[i].data(), static_cast<std::uint32_t>(chunks[i].size()));
  if (archive->EndCreate() < 0) std::abort();
  file->Seek(0);

  ref_ptr<VeskStxFile> stx(new VeskStxFile());
  if (stx->Open(file.get()) < 0) return 0;
  std::vector<std::int32_t> faces;
  EachName(stx->Info()->FindNode("StxInfo/face"), [&](const std::string& n) { faces.push_back(std::atoi(n.c_str())); });
  std::vector<std::string> cloths;
  IGCDBNode* bases = stx->Info()->FindNode("StxInfo/base");
  if (bases) {
    CDBEnum* e = bases->BeginNodes();
    std::vector<IGCDBNode*> nodes;
    while (IGCDBNode* b = bases->NextNode(e)) nodes.push_back(b);
    bases->EndNodes(e);
    for (IGCDBNode* b : nodes) EachName(b->FindNode("cloth"), [&](const std::string& n) { cloths.push_back(n); });
  }
  int composed = 0;
  for (std::int32_t face : faces)
    for (const std::string& cloth : cloths) {
      if (++composed > 16) return 0;
      ref_ptr<VeskStxSprite> sprite(new VeskStxSprite());
      if (sprite->SetFile(stx.get()) < 0) std::abort();
      sprite->STX_SetStand(cloth.c_str(), face, 0, 0x80402080);
      sprite->Update();
      const StxPicture& p = sprite->Picture();
      if (p.picture.GetRaw()) {
        // Every pixel of the result must be there to read.
        std::int32_t w = 0, h = 0;
        p.picture.GetRaw()->GetSize(&w, &h);
        volatile std::uint32_t sum = 0;
        for (std::int32_t y = 0; y < h; ++y) sum = sum + p.picture.GetRaw()->GetRowTable()[y][w - 1];
      }
    }
  return 0;
}

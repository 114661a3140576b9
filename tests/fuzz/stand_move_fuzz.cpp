// Walks stand moves whose path and time texts come from scenario data. The input is split at
// NUL bytes: the path text, the time text, then control bytes: the level and kind of the move,
// the manager's mode, and the frame steps (ms) to walk. Three stands stand in the picture; the
// move is recorded for one of them and the arrangement runs before the frames, so that the
// explicit move and the automatic ones walk together; the moves must end, and every layer must
// sit at a finite position inside 32 bits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/backend.h"
#include "platform/time_source.h"
#include "presentation/display/draw_target.h"
#include "presentation/sprite/sprite_classes.h"
#include "raster/bg.h"
#include "stage/stand_mng.h"
#include "storage/storage_classes.h"

namespace {

platform::VirtualClock* g_clock = nullptr;
VeskCounter* g_counter = nullptr;
VeskRootJob* g_root = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::UseHeadless();
  static platform::ScopedVirtualClock clock(1000);
  g_clock = &clock.clock();
  InstallStorageClasses();
  InstallRasterClasses();
  InstallDisplayClasses();
  InstallSpriteClasses();
  if (CreateInterfaceMng() != S_OK) std::abort();
  g_counter = new VeskCounter;
  g_counter->Init(1000);
  VeskIfSingleton<IGCounter>::Set(SID_Counter, g_counter);
  g_root = new VeskRootJob;
  g_root->AddRef();
  const BgSize screen{32, 32};
  if (g_root->ResizeScreen(&screen) != S_OK) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && parts.size() < 3)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  parts.resize(3);
  const std::string& control = parts[2];
  auto byte = [&](std::size_t i) { return i < control.size() ? static_cast<std::uint8_t>(control[i]) : 0; };

  ref_ptr<VeskSprite> stage(new VeskSprite());
  g_root->AddChild(stage.get(), 0);
  ref_ptr<VeskStandMng> mng(new VeskStandMng(nullptr));
  stage->AddChild(mng.get(), 0);
  mng->Reset();
  static const char* const kModes[] = {"stmove", "scene", "history"};
  mng->SetMode(kModes[byte(2) % 3]);
  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  const char* names[] = {"a", "b", "c"};
  for (std::int32_t slot = 0; slot < 3; ++slot) {
    IGCDBNode* node = page->GetNode(("plane/stand/" + std::to_string(slot)).c_str());
    node->GetString("name")->Set(names[slot]);
    mng->STAND_SET(nullptr, slot, 0, node);
    mng->MarkUsed(names[slot]);
  }
  mng->SetMove(names[byte(0) % 3], parts[0].c_str(), parts[1].c_str(), byte(0) % 4, byte(1) % 3);
  mng->BuildMoves();
  for (std::size_t i = 3; i < control.size() && i < 64; ++i) {
    g_clock->Advance(static_cast<std::uint32_t>(byte(i)) * 16);
    g_counter->Tick();
    g_root->FramePass();
    if (byte(i) == 0xFF) mng->FinishMoves(byte(i + 1) % 4);
  }
  for (const char* name : names) {
    const Vec3f* p = mng->Find(name)->layer->GetPosition();
    if (!(p->x >= -2147483648.0f && p->x <= 2147483648.0f && p->y >= -2147483648.0f && p->y <= 2147483648.0f)) std::abort();
  }
  // Whatever the data said, finishing every level ends every move in the next frame.
  mng->FinishMoves(3);
  g_counter->Tick();
  g_root->FramePass();
  if (mng->IsMoving()) std::abort();
  mng->ClearAll();
  stage->Detach();
  g_root->FramePass();
  return 0;
}

/*
 * Builds and tears down the story's stage, binds a scenario player to this director, and answers
 * that player's requests. Start makes a root sprite on the root job, puts the input job and the
 * named layers "bg", "cg" and "ov" under it, and marks the director running. Init then holds the
 * player, makes the voice, music and stand managers, and registers every entry of kRequests.
 * Shutdown undoes Init, and Stop undoes Start. Layer lookups send names starting "st" to the stand
 * manager and all other names to the layers map. The request handlers mostly flip values in the
 * player's system or global database.
 */
#include "stage/sc_director.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/class_ids.h"
#include "core/data.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "scenario/db_read.h"
#include "stage/sc_layer.h"
#include "stage/stand_mng.h"
#include "storage/file_stream.h"

namespace {

// The root of the sprite tree, with a reference; empty when none is filed.
ref_ptr<VeskRootJob> FindRootJob() {
  // The reference GetInstance hands out, by COM convention, is released once root holds the
  // pointer.
  ref_ptr<VeskRootJob> root;
  IUnknown* found = nullptr;
  if (IGInterfaceMng* mng = GetInterfaceMng(); mng && SUCCEEDED(mng->GetInstance(SID_RootJob, &found)) && found) {
    root = ref_ptr<VeskRootJob>(static_cast<VeskRootJob*>(found));
    found->Release();
  }
  return root;
}

using RequestMethod = VESK_SC_SEQ_RESULT (VeskScDirector::*)(const char*, const char*, IGScPlayer*);

// The requests the director answers, in the order they are registered.
const struct {
  const char* name;
  // A pointer to a virtual member, so calling through it runs a derived director's override.
  RequestMethod method;
} kRequests[] = {
    {"win_hide", &VeskScDirector::OnWinHide},
    {"quit", &VeskScDirector::OnQuit},
    {"skip_to_menu", &VeskScDirector::OnSkipToMenu},
    {"autoplay", &VeskScDirector::OnAutoplay},
    {"autoplay_begin", &VeskScDirector::OnAutoplayBegin},
    {"autoplay_end", &VeskScDirector::OnAutoplayEnd},
    {"history", &VeskScDirector::OnHistory},
    {"mute", &VeskScDirector::OnMute},
};

// A relative name shared by OnSaveTest and OnLoadTest, so a load finds what the last test save
// wrote.
constexpr char kSaveTestFile[] = "savetest.dat";

}  // namespace

HRESULT VeskScDirector::Start() {
  YieldFrame();
  rootSprite_ = ref_ptr<VeskSprite>(new VeskSprite());
  // Without a root job the root sprite stays unattached, but the input job and the layers still
  // hang on it.
  if (ref_ptr<VeskRootJob> root = FindRootJob()) root->AddChild(rootSprite_.get(), 0);
  inputJob_ = ref_ptr<ManagerJob>(new ManagerJob(this));
  rootSprite_->AddChild(inputJob_.get(), 0);
  YieldFrame();
  // Runs only after rootSprite_ exists, because SetNamedLayer attaches a layer only when there is
  // a root sprite.
  SetupStage();
  running_ = true;
  return 0;
}

HRESULT VeskScDirector::Stop() {
  // rootSprite_ is detached but still held, so GetRootSprite keeps answering it after Stop.
  if (inputJob_) inputJob_->Detach();
  inputJob_.Reset();
  running_ = false;
  ReleaseStage();
  if (rootSprite_) rootSprite_->Detach();
  return 0;
}

HRESULT VeskScDirector::Init(IGScPlayer* player) {
  player_ = ref_ptr<IGScPlayer>(player);
  voiceMng_ = ref_ptr<VeskScVoiceMng>(new VeskScVoiceMng(player));
  // A music job from an earlier Init is taken off the tree before it is replaced, so repeated runs
  // do not stack music jobs.
  if (musicJob_) musicJob_->Detach();
  musicJob_ = ref_ptr<VeskScMusicMng>(new VeskScMusicMng());
  if (ref_ptr<VeskRootJob> root = FindRootJob()) root->AddChild(musicJob_.get(), 0);
  // SetStandMng puts the manager on the stage only if Start has already made the root sprite.
  ref_ptr<VeskStandMng> stands(new VeskStandMng(player));
  SetStandMng(stands.get());
  stands->Reset();
  if (player)
    for (const auto& request : kRequests) {
      ref_ptr<IGScRequestProc> proc = MakeCallbackProc(request.method, this);
      player->RegisterRequest(request.name, proc.get());
    }
  return 0;
}

HRESULT VeskScDirector::Shutdown() {
  voiceMng_.Reset();
  if (musicJob_) musicJob_->Detach();
  musicJob_.Reset();
  if (standMng_) {
    standMng_->ClearAll();
    standMng_->Detach();
    standMng_.Reset();
  }
  // The player keeps its handlers beyond the run, and they point at this director.
  if (IGScPlayer* player = player_.get())
    for (const auto& request : kRequests) player->RegisterRequest(request.name, nullptr);
  // Released only after the loop above, which still needs the player to clear its handlers.
  player_.Reset();
  return 0;
}

HRESULT VeskScDirector::WriteSaveInfo(IGCDBNode*) { return 0; }

HRESULT VeskScDirector::ShowChapterTitle(const char*) { return 0; }


VESK_SC_SEQ_RESULT VeskScDirector::ExecCommand(IGCDBNode*) { return SC_SEQ_CONTINUE; }

HRESULT VeskScDirector::RebuildPlane(IGCDBNode* page) {
  // A null previous page makes every part of the plane count as changed, and 0 ms applies it
  // without a cross-fade.
  UpdatePlane(page, nullptr, 0);
  return 0;
}

HRESULT VeskScDirector::CreateLayer(const char* name, std::int32_t order) {
  ref_ptr<VeskScLayer> layer(new VeskScLayer());
  return SetNamedLayer(name, layer.get(), order);
}

HRESULT VeskScDirector::ReleaseLayer(const char* name) {
  // Checking through GetLayer means a name such as "st3" detaches the stand manager's slot layer
  // as well.
  if (GetLayer(name)) SetNamedLayer(name, nullptr, 0);
  return 0;
}

VeskSprite* VeskScDirector::GetLayer(const char* name) {
  if (!name) return nullptr;
  if (std::strncmp(name, "st", 2) == 0) {
    // Stand layers belong to the stand manager, which answers them by slot.
    if (!standMng_) return nullptr;
    // strtol stops at the first non-digit, so "st" gives slot 0 and "st12x" gives slot 12. An
    // out-of-range number such as "st99999999999" is clamped to INT32_MAX instead of being
    // truncated.
    const long slot = std::strtol(name + 2, nullptr, 10);
    return standMng_->GetLayerBySlot(static_cast<std::int32_t>(std::clamp<long>(slot, INT32_MIN, INT32_MAX)));
  }
  auto it = layers_.find(name);
  return it == layers_.end() ? nullptr : it->second.get();
}

const char* VeskScDirector::GetLayerName(std::int32_t index) {
  if (index < 0 || index >= GetLayerCount()) return nullptr;
  // std::next walks the map, so this costs linear time. With bg, cg and ov present, index 1 is
  // "cg".
  return std::next(layers_.begin(), index)->first.c_str();
}

VeskSprite* VeskScDirector::GetLayerAt(std::int32_t index) {
  if (index < 0 || index >= GetLayerCount()) return nullptr;
  return std::next(layers_.begin(), index)->second.get();
}

HRESULT VeskScDirector::SetupStage() {
  // Order 0 shares the stand manager's order, while the text window at 100 stays above all three
  // layers.
  CreateLayer("bg", 0);
  CreateLayer("cg", 12);
  CreateLayer("ov", 15);
  return 0;
}

HRESULT VeskScDirector::ReleaseStage() {
  ReleaseLayer("bg");
  ReleaseLayer("cg");
  ReleaseLayer("ov");
  return 0;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnQuit(const char*, const char*, IGScPlayer*) { return SC_SEQ_END; }

VESK_SC_SEQ_RESULT VeskScDirector::OnSkipToMenu(const char*, const char*, IGScPlayer*) {
  IGCDBNode* system = player_ ? player_->GetSystemDB() : nullptr;
  // The state becomes 1 only when the enable flag is nonzero; a missing system database changes
  // nothing.
  if (system && ReadDbLong(system, "avg/skip_to_menu/enable") != 0) system->GetLong("avg/skip_to_menu/state")->Set(1);
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnAutoplayBegin(const char*, const char*, IGScPlayer*) {
  IGCDBNode* system = player_ ? player_->GetSystemDB() : nullptr;
  if (system && ReadDbLong(system, "avg/auto_play/enable") != 0) system->GetLong("avg/auto_play/state")->Set(1);
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnAutoplayEnd(const char*, const char*, IGScPlayer*) {
  if (IGCDBNode* system = player_ ? player_->GetSystemDB() : nullptr) system->GetLong("avg/auto_play/state")->Set(0);
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnAutoplay(const char* name, const char* parameter, IGScPlayer* player) {
  IGCDBNode* system = player_ ? player_->GetSystemDB() : nullptr;
  if (ReadDbLong(system, "avg/auto_play/state") != 0) return OnAutoplayEnd(name, parameter, player);
  return OnAutoplayBegin(name, parameter, player);
}

VESK_SC_SEQ_RESULT VeskScDirector::OnHistory(const char*, const char*, IGScPlayer*) {
  if (player_) player_->ShowBacklog();
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnMute(const char*, const char*, IGScPlayer*) {
  if (IGCDBNode* global = player_ ? player_->GetGlobalDB() : nullptr) {
    IGCDBDataLong* mute = global->GetLong("/config/volume/mute");
    // Any nonzero value becomes 0, and 0 becomes 1.
    mute->Set(mute->Get() == 0 ? 1 : 0);
  }
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnSaveTest(const char*, const char*, IGScPlayer*) {
  if (player_) {
    player_->SaveToFile(kSaveTestFile, nullptr);
    player_->SaveStream("history");
  }
  return SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnLoadTest(const char*, const char*, IGScPlayer*) {
  ref_ptr<VeskFileStream> file(new VeskFileStream());
  // If the file does not open, the wait goes on and no load is queued.
  if (!file->Open(kSaveTestFile, "rb")) return SC_SEQ_CONTINUE;
  if (player_) player_->SetPendingLoad(file.get());
  return SC_SEQ_END;
}

HRESULT VeskScDirector::SetTextWindow(VeskScTextWindow* window) {
  if (!window) {
    if (textWindow_) textWindow_->Detach();
    textWindow_.Reset();
    return 0;
  }
  textWindow_ = ref_ptr<VeskScTextWindow>(window);
  // Before Start the window is only stored; it is not put on the stage.
  if (rootSprite_) rootSprite_->AddChild(window, 100);
  return 0;
}

HRESULT VeskScDirector::SetMenuWindow(VeskScMenuWindow* window) {
  if (!window) {
    if (menuWindow_) menuWindow_->Detach();
    menuWindow_.Reset();
    return 0;
  }
  menuWindow_ = ref_ptr<VeskScMenuWindow>(window);
  return 0;
}

HRESULT VeskScDirector::SetStandMng(VeskStandMng* manager) {
  standMng_ = ref_ptr<VeskStandMng>(manager);
  if (manager && rootSprite_) rootSprite_->AddChild(manager, 0);
  return 0;
}

std::int32_t VeskScDirector::GetSkipLevel() {
  const std::int32_t mode = player_ ? player_->GetSkipMode() : 0;
  // With the default cap of 6 and skip mode 8 the level is 6. Without a player it is min(cap, 0).
  return std::min(pageAdvance_.levelCap, mode);
}

void VeskScDirector::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The arguments are formatted before va_end, and the text is built even when there is no player
  // to receive it.
  const std::string text = VFormatString(format, args);
  va_end(args);
  if (player_) player_->ReportError(text.c_str());
}

HRESULT VeskScDirector::SetNamedLayer(const char* name, VeskSprite* sprite, std::int32_t order) {
  if (!name) return 0;
  if (!sprite) {
    if (VeskSprite* found = GetLayer(name)) found->Detach();
    layers_.erase(name);
    return 0;
  }
  // A sprite that already has a parent stays where it is, and order is then ignored.
  if (!sprite->HasParent() && rootSprite_) rootSprite_->AddChild(sprite, order);
  // Replacing a name drops the old handle but leaves the old sprite in the tree.
  layers_[name] = ref_ptr<VeskSprite>(sprite);
  return 0;
}

bool VeskScDirector::AnyLayerBusy() {
  for (auto& [name, sprite] : layers_)
    if (auto* layer = dynamic_cast<VeskScLayer*>(sprite.get()); layer && layer->IsFading()) return true;
  return false;
}

void VeskScDirector::FinishLayerAnimations() {
  for (auto& [name, sprite] : layers_)
    if (auto* layer = dynamic_cast<VeskScLayer*>(sprite.get()); layer && layer->IsFading()) layer->FinishFade();
}

/*
 * Serves the scenario player's frame host from the running application. Jobs go onto the
 * application's root job. Input, sound and display requests go to services that are looked up on
 * every call, and most calls do nothing when their service is not filed. Each observer is wrapped
 * in an ObserverJob and kept in observers_, keyed by the observer pointer. Detaching an observer,
 * or destroying the host, stops its wrapper, which drops the observer before leaving the root job.
 */
#include "adv/game/frame_host.h"

#include "core/counter.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "scenario/observe_job.h"
#include "sound/music_mng.h"
#include "sound/pcm_device.h"
#include "sound/se_mng.h"

namespace {

// Runs the player's observer pass once a frame.
class ObserverJob : public VeskJob {
 public:
  // The job holds its own reference, so the observer stays alive for as long as the job can still
  // run.
  explicit ObserverJob(VeskScObserveJob* observer) : observer_(observer) {}
  void Update() override {
    // After Stop has reset the reference, a pass that still reaches this job before its removal
    // does nothing.
    if (observer_) observer_->Update();
  }
  // Off the root job the removal waits for the next pass; the player may be gone by then.
  void Stop() {
    observer_.Reset();
    Detach();
  }

 private:
  ref_ptr<VeskScObserveJob> observer_;
};

IGInput* Input() { return VeskIfSingleton<IGInput>::Get(SID_Input); }

}  // namespace

AvgFrameHost::~AvgFrameHost() {
  // Every wrapper lets go of its observer and leaves the root job; the map's references to the
  // jobs go with the host.
  for (auto& [observer, job] : observers_) static_cast<ObserverJob*>(job.get())->Stop();
}

HRESULT AvgFrameHost::AttachObserver(VeskScObserveJob* observer) {
  // A null observer, or one already attached, counts as success, so the map never holds two jobs
  // for one observer.
  if (!observer || observers_.count(observer)) return S_OK;
  ref_ptr<VeskJob> job(new ObserverJob(observer));
  // The observer is recorded only once the root job has taken its wrapper.
  if (FAILED(AttachJob(job.get(), 0))) return E_FAIL;
  observers_[observer] = job;
  return S_OK;
}

HRESULT AvgFrameHost::DetachObserver(VeskScObserveJob* observer) {
  auto it = observers_.find(observer);
  if (it == observers_.end()) return S_OK;
  // Stop runs before erase, while the map's reference still keeps the wrapper alive.
  static_cast<ObserverJob*>(it->second.get())->Stop();
  observers_.erase(it);
  return S_OK;
}

const void* AvgFrameHost::GetFocusJob() {
  // Unlike the display and job calls, this one checks app_ and yields null when there is no
  // application.
  VeskRootJob* root = app_ ? app_->GetRootJob() : nullptr;
  return root ? root->GetFocusJob() : nullptr;
}

bool AvgFrameHost::HasInput() { return Input() != nullptr; }

std::uint32_t AvgFrameHost::GetKeyState(std::uint32_t action) {
  IGInput* input = Input();
  // Without an input service, every action reads as state 0.
  return input ? input->GetKeyState(static_cast<int>(action)) : 0;
}

void AvgFrameHost::SetMasterVolume(std::int32_t volume) {
  if (IGPcmDevice* device = GetPcmDeviceService()) device->SetMasterVolume(volume);
}

void AvgFrameHost::SetMusicVolume(std::int32_t volume) {
  if (IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(SID_MusicMng)) music->SetVolume(volume);
}

void AvgFrameHost::SetSeVolume(std::int32_t volume) {
  if (IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(SID_SeMng)) se->SetVolume(volume);
}

bool AvgFrameHost::IsFadeRunning() {
  IGDisplay* display = app_->GetDisplay();
  IGSceneFader* fader = display ? display->GetSceneFader() : nullptr;
  return fader && fader->IsRunning();
}

bool AvgFrameHost::GetDisplayMode(std::int32_t& width, std::int32_t& height, std::int32_t& depth, bool& full_screen) {
  IGDisplay* display = app_->GetDisplay();
  if (!display) return false;
  // Width and height are the application's design size, whatever the display's size is; only depth
  // and the full-screen flag come from the display.
  width = app_->Descriptor().design_width;
  height = app_->Descriptor().design_height;
  // The application's own fields hold the mode it started in; a switch since then is the
  // display's.
  int asked = 0;
  bool full = false;
  // Only depth and the full-screen flag are asked for, so the size pointers are passed as null.
  display->GetMode(nullptr, nullptr, &asked, &full);
  depth = asked;
  full_screen = full;
  return true;
}

void AvgFrameHost::SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t depth, bool full_screen) {
  IGDisplay* display = app_->GetDisplay();
  if (!display) return;
  int current = 0;
  display->GetMode(nullptr, nullptr, &current, nullptr);
  // For example, a request with depth 0 on a display at depth 32 becomes SetMode(width, height,
  // 32, full_screen).
  display->SetMode(width, height, depth != 0 ? depth : current, full_screen);
}

void AvgFrameHost::RemoveBinding(std::uint32_t action) {
  if (IGInput* input = Input()) input->RemoveBinding(static_cast<int>(action));
}

void AvgFrameHost::SetRepeat(std::uint32_t action, bool repeat) {
  if (IGInput* input = Input()) input->SetRepeat(static_cast<int>(action), repeat);
}

void AvgFrameHost::AddKey(std::uint32_t action, std::int32_t key) {
  if (IGInput* input = Input()) input->AddKey(static_cast<int>(action), key);
}

HRESULT AvgFrameHost::AttachJob(VeskJob* job, std::int32_t order) {
  VeskRootJob* root = app_->GetRootJob();
  // A missing root job or a null job fails with E_FAIL without touching the root.
  if (!root || !job) return E_FAIL;
  return root->AddChild(job, order);
}

HRESULT AvgFrameHost::DetachJob(VeskJob* job) {
  // Reports S_OK in every case, including for a null job.
  if (job) job->Detach();
  return S_OK;
}

void AvgFrameHost::StopMusic() {
  if (IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(SID_MusicMng)) music->Stop(0);
}

void AvgFrameHost::WaitTime(std::int32_t ms) {
  VeskTimeCounter clock;
  // The wait runs whole application frames until the counter reaches ms, so the game keeps
  // updating and drawing while the scenario waits.
  while (clock.GetTime() < ms) {
    clock.NoteChangeAt(ms);
    app_->Frame();
  }
}

bool AvgFrameHost::IsAnyKeyDown() {
  IGInput* input = Input();
  return input && input->IsAnyDown();
}

bool AvgFrameHost::IsAnyKeyPressed() {
  IGInput* input = Input();
  return !input || input->IsAnyPressed();
}

#include "presentation/fade/scene_fader.h"

#include <algorithm>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "presentation/display/display.h"
#include "presentation/fade/cross_fade.h"

namespace {

// Above every layer of the stage.
constexpr std::int32_t kFaderOrder = 10000;

IGSceneFader* MakeSceneFader(IGDisplay* display) { return new VeskSceneFader(display); }

// Whether the picture is held by this reference alone.
bool HeldAlone(IGBg* picture) {
  picture->AddRef();
  return picture->Release() == 1;
}

}  // namespace

EfSceneFaderPlugin::EfSceneFaderPlugin() = default;
EfSceneFaderPlugin::~EfSceneFaderPlugin() = default;

void EfSceneFaderPlugin::TakeSnapshot() {
  if (!current_) return;
  // The spare is written over only when the fade that froze it let go of it.
  if (spare_ && HeldAlone(spare_.get()))
    snapshot_ = std::move(spare_);
  else
    snapshot_ = CreateBg();
  if (!snapshot_) return;
  spare_.Reset();
  snapshot_->CopyFrom(current_);
}

void EfSceneFaderPlugin::Attach(VeskSpriteEffector* effector) {
  effector_ = effector;
  prepareCount_ = 0;
  effector_->SetEnabled(1);
  effector_->SetPaused(1);  // also asks for one more render
}

void EfSceneFaderPlugin::Detach() {
  if (fader_) fader_->End();
  if (effector_) {
    effector_->SetPaused(0);
    effector_->SetEnabled(0);
  }
  spare_ = old_ ? std::move(old_) : std::move(snapshot_);
  snapshot_.Reset();
  old_.Reset();
}

bool EfSceneFaderPlugin::Update(IGBg* output) {
  current_ = output;
  if (!fader_) return true;
  if (!counter_) counter_ = std::make_unique<VeskTimeCounter>();
  if (state_ == 0) {
    if (!snapshot_) TakeSnapshot();
    fader_->Start(duration_, snapshot_.get());
    old_ = snapshot_;
    counter_->Set(0, 0);
    return true;
  }
  if (state_ == 2) {
    fader_->Prepare(duration_, snapshot_.get(), current_);
    snapshot_.Reset();
    counter_->Set(0, 0);
  } else if (state_ == 3) {
    counter_->Set(0, 0);
  }
  const std::uint32_t elapsed = std::min<std::uint32_t>(duration_, static_cast<std::uint32_t>(std::max(counter_->GetTime(), 0)));
  fader_->Update(duration_, elapsed, current_);
  return elapsed < duration_;
}

void EfSceneFaderPlugin::Prepare(IGBg*, IGBg* output) {
  if (prepareCount_ == 0) TakeSnapshot();
  ++prepareCount_;
  if (!fader_) return;
  if (state_ == 0 && effector_) effector_->SetPaused(0);
  ++state_;
  // The live screen is drawn for this frame by now: where it differs from the frozen one is
  // found again wherever it may have changed.
  if (!marked_ || state_ <= 2) return;
  marked_ = false;
  if (!scanned_) difference_.Reset(*old_->GetRect());
  for (const BgRect& r : rescan_) difference_.Scan(old_.get(), output, r);
  scanned_ = true;
  drawnLevel_ = markedLevel_;
}

void EfSceneFaderPlugin::MarkDirty(IGMultiRects* offscreen, IGMultiRects* below) {
  marked_ = false;
  // The fade draws in this pass once Prepare moves state_ past 2.
  if (!blend_ || !old_ || state_ < 2 || !offscreen) return;
  const auto keep = [this](IGMultiRects* rects) {
    const BgRect* r = rects->GetRects();
    rescan_.assign(r, r + rects->GetCount());
  };
  if (!scanned_) {
    // The first drawing covers all that changed under the frozen screen; the difference is
    // found in the same area.
    keep(offscreen);
  } else {
    offscreen->Reset();
    if (blend_->Level() != drawnLevel_) difference_.AddTo(offscreen);
    rescan_.clear();
    if (below) {
      offscreen->AddRects(below);
      keep(below);
    }
  }
  marked_ = true;
  markedLevel_ = blend_->Level();
}

void EfSceneFaderPlugin::Draw(IGBg* destination, const BgRect* dirty, IGBg* output) {
  if (fader_ && state_ > 2) {
    fader_->Draw(destination, dirty, output);
  } else if (snapshot_ && destination) {
    destination->Blt(snapshot_.get(), 0, 0, 255, nullptr, nullptr, dirty, BG_BLEND_NORMAL);
  }
}

void EfSceneFaderPlugin::SetFader(IGFaderPlugin* plugin, std::uint32_t duration) {
  fader_ = ref_ptr<IGFaderPlugin>(plugin);
  duration_ = duration;
  state_ = 0;
  blend_ = dynamic_cast<SfCrossFade*>(plugin);
  old_.Reset();
  scanned_ = marked_ = false;
  drawnLevel_ = -1;
}

VeskSceneFader::~VeskSceneFader() {
  plugin_.Reset();
  effector_.Reset();
}

void VeskSceneFader::Start() {
  VeskRootJob* root = display_ ? display_->GetRootJob() : nullptr;
  if (!root) return;
  if (effector_ && effector_->HasParentJob()) return;
  // The ended fade's off-screen picture and frozen screen serve this one: new ones would be new
  // memory (see EfSceneFaderPlugin). The first frame draws the off-screen picture whole.
  ref_ptr<IGDrawTarget> target(effector_ ? effector_->GetOffscreenTarget() : nullptr);
  const BgSize* screen = root->GetScreenSize();
  if (target && (!screen || target->GetSize()->width != screen->width || target->GetSize()->height != screen->height))
    target.Reset();
  IUnknown* made = nullptr;
  if (FAILED(GetInterfaceMng()->CreateInstance(CLSID_VeskSpriteEffector, &made)) || !made) return;
  effector_ = ref_ptr<VeskSpriteEffector>(static_cast<VeskSpriteEffector*>(static_cast<VeskJob*>(made)));
  made->Release();
  if (target) effector_->SetDrawTarget(target.get());
  ref_ptr<EfSceneFaderPlugin> previous = std::move(plugin_);
  plugin_ = ref_ptr<EfSceneFaderPlugin>(new EfSceneFaderPlugin);
  if (previous) plugin_->TakeSpare(previous.get());
  effector_->SetPlugin(plugin_.get());
  root->AddChild(effector_.get(), kFaderOrder);
  started_ = true;
}

void VeskSceneFader::SetPlugin(IGFaderPlugin* plugin, std::uint32_t duration) {
  started_ = false;
  if (!display_ || !display_->GetRootJob() || !effector_) return;
  plugin_->SetFader(plugin, duration);
}

HRESULT VeskSceneFader::Cancel() {
  if (effector_) effector_->Detach();
  // The removal waits for the next frame pass (the tree holds the sprite until then); letting
  // go of it now makes a Start in the same frame step begin a new fade instead of finding this
  // one still attached.
  effector_.Reset();
  plugin_.Reset();
  return 0;
}

void InstallFadeClasses() { SetSceneFaderMaker(&MakeSceneFader); }

/*
 * Runs the backlog screen. HistoryVoiceJob splits an entry's voice string on "|" and plays the
 * pieces one after another, starting each only when the previous one has finished. HistoyScreenJob
 * shows one history entry at a time in its own text window. It moves index_ with keys and with the
 * "prev", "next", "stop" and "play" flags under /system/history/input, and it publishes the enable
 * flags under /system/history/enable. AvgDirector::RunHistory puts the backlog and a gray veil on
 * the root job and fades them in. If screen_replay is on, it rebuilds each viewed entry's page on
 * a separate stand manager. When the reader leaves, it restores the game's stand manager, page and
 * windows, and then fades back.
 */
#include "adv/game/history_screen.h"

#include <algorithm>

#include "adv/game/director.h"
#include "core/class_ids.h"
#include "core/data.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_effector.h"
#include "scenario/db_read.h"

namespace {

constexpr int kActionPageBack = 0x10000015;     // Page Up, wheel up
constexpr int kActionPageForward = 0x10000016;  // Page Down, wheel down
constexpr std::int32_t kLongHoldMs = 1000;      // held longer: two entries a step

// The veil sits just below the backlog at 900. While the screen is up, the backlog is raised to
// kBacklogTopOrder, and it is put back to 900 before the closing capture.
constexpr std::int32_t kBacklogOrder = 900;
constexpr std::int32_t kVeilOrder = 890;
constexpr std::int32_t kBacklogTopOrder = 10001;
constexpr std::int32_t kEffectorOrder = 5;
constexpr std::int32_t kWindowOrder = 10;

// A null player yields a null database, so SetLocal then does nothing and Enabled reads false.
IGCDBNode* LocalDB(IGScPlayer* player) { return player ? player->GetLocalDB() : nullptr; }

void SetLocal(IGScPlayer* player, const char* path, std::int32_t value) {
  if (IGCDBNode* local = LocalDB(player)) local->GetLong(path)->Set(value);
}

bool Enabled(IGScPlayer* player, const char* setting) {
  // Only the exact string "enable" turns a setting on.
  return ReadDbString(player ? player->GetGlobalDB() : nullptr, setting) == "enable";
}

void Capture() {
  // RunHistory calls this before each change it fades over.
  if (IGSceneFader* fader = SceneFader()) fader->Start();
}

}  // namespace

HistoryVoiceJob::HistoryVoiceJob(IGScPlayer* player) : voices_(new VeskScVoiceMng(player)) {}

HistoryVoiceJob::~HistoryVoiceJob() = default;

void HistoryVoiceJob::Play(const char* voice, const char* speaker, std::int32_t volume) {
  // A new request replaces whatever was pending or sounding instead of queueing after it.
  queue_.clear();
  Stop();
  // For example, "a|b" becomes two requests, both with the same speaker and volume.
  for (std::string& piece : VeskScVoiceMng::SplitText(voice ? voice : "", "|"))
    queue_.push_back(Request{std::move(piece), speaker ? speaker : "", volume});
}

void HistoryVoiceJob::Stop() { voices_->StopAll(0); }

void HistoryVoiceJob::Update() {
  // The next piece is prepared only once nothing is playing, so the pieces sound back to back over
  // several frames.
  if (queue_.empty() || voices_->IsPlaying()) return;
  const Request request = std::move(queue_.front());
  queue_.pop_front();
  voices_->Prepare(request.voice.c_str(), request.speaker.c_str(), request.volume);
  voices_->PlayAll();
}

void HistoryVoiceJob::OnLeaveRoot() {
  // Dropping the queue here keeps any remaining pieces from playing after the backlog is gone.
  queue_.clear();
  Stop();
}

HistoyScreenJob::HistoyScreenJob(IGScPlayer* player, IGCDBNode* history, AvgDirector* director)
    : player_(player), history_(history) {
  count_ = ReadDbLong(history, "info/num");
  // With two or more entries the screen starts at entry 1. Otherwise it starts at count_ - 1,
  // which is 0 for one entry and -1 for none; entry -1 finds no node, so nothing is shown.
  index_ = count_ < 2 ? count_ - 1 : 1;
  SetLocal(player_, "/system/history/enable/voice", 0);
  SetLocal(player_, "/system/history/enable/next", 0);
  SetLocal(player_, "/system/history/enable/prev", 1);
  voice_ = ref_ptr<HistoryVoiceJob>(new HistoryVoiceJob(player));
  window_ = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(director));
  window_->SetWaitMark(0);
  AddChild(window_.get(), kWindowOrder);
  ShowEntry(index_);
}

HistoyScreenJob::~HistoyScreenJob() = default;

IGCDBNode* HistoyScreenJob::GetEntryNode() {
  return history_ ? history_->FindNode(FormatString("history/%d", index_).c_str()) : nullptr;
}

void HistoyScreenJob::ShowEntry(std::int32_t index) {
  // A missing entry leaves the window and the flags as they were.
  IGCDBNode* entry = history_ ? history_->FindNode(FormatString("history/%d", index).c_str()) : nullptr;
  if (!entry) return;
  const std::string name = ReadDbString(entry, "text/name");
  const std::string key = ReadDbString(entry, "text/true_name");
  const std::string text = ReadDbString(entry, "text/text");
  const std::string voice = ReadDbString(entry, "text/voice");
  const std::int32_t volume = ReadDbLong(entry, "page_setting/voice_setting/volume");
  window_->ClearText();
  window_->SetSpeaker(name.c_str(), key.c_str());
  window_->SetText(text.c_str());
  if (Enabled(player_, "config/history/voice_auto_replay") && !voice.empty()) {
    voice_->Stop();
    voice_->Play(voice.c_str(), key.c_str(), volume);
  }
  // This flag is 1 only when the shown entry has a voice.
  SetLocal(player_, "/system/history/enable/voice", voice.empty() ? 0 : 1);
}

void HistoyScreenJob::Update() {
  // The input node is fetched on the first Update that finds a local database, and it is then
  // kept. Until then, Update does nothing.
  if (!input_) {
    IGCDBNode* local = LocalDB(player_);
    if (!local) return;
    input_ = ref_ptr<IGCDBNode>(local->GetNode("/system/history/input"));
  }
  IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
  // The repeat bit makes a held key step again and again. Once the key has been held longer than
  // kLongHoldMs, each step moves two entries.
  const auto pressed = [input](int code) { return input && (input->GetKeyState(code) & kKeyRepeat) != 0; };
  const auto step = [input](int code) { return input && input->GetHoldTime(code) > kLongHoldMs ? 2 : 1; };
  const std::int32_t before = index_;

  // Newer entries.
  if (pressed(kInputDown)) {
    // For example, at index 1 with Down held for longer than one second, the index becomes max(1 -
    // 2, 0) = 0.
    index_ = std::max(index_ - step(kInputDown), 0);
  } else if (pressed(kInputRight)) {
    index_ = std::max(index_ - step(kInputRight), 0);
  } else if (pressed(kActionPageForward)) {
    // At index 0 or 1, Page Down ends the screen instead of stepping.
    if (index_ <= 1) {
      // Scrolling past the newest entry leaves the backlog.
      input_->GetLong("stop")->Set(0);
      finished_ = true;
    } else {
      index_ = std::max(index_ - step(kActionPageForward), 0);
    }
  }
  // Older entries.
  for (int code : {kInputUp, kInputLeft, kActionPageBack}) {
    if (!pressed(code)) continue;
    index_ = std::min(index_ + step(code), count_ - 1);
    break;
  }

  // Each flag is cleared once it is read, so a single set moves exactly one entry.
  if (ReadDbLong(input_.get(), "prev") == 1) {
    index_ = std::min(index_ + 1, count_ - 1);
    input_->GetLong("prev")->Set(0);
  }
  if (ReadDbLong(input_.get(), "next") == 1) {
    index_ = std::max(index_ - 1, 0);
    input_->GetLong("next")->Set(0);
  }

  // Next stays enabled while the index is above 0, and prev stays enabled until the oldest entry
  // is reached.
  if (index_ != before) {
    SetLocal(player_, "/system/history/enable/next", index_ != 0 ? 1 : 0);
    SetLocal(player_, "/system/history/enable/prev", count_ != index_ + 1 ? 1 : 0);
    ShowEntry(index_);
  }

  if ((input && (input->GetKeyState(kActionCancel) & kKeyPressed)) || ReadDbLong(input_.get(), "stop") == 1) {
    // The flag is cleared so that the next backlog does not end as soon as it opens.
    input_->GetLong("stop")->Set(0);
    finished_ = true;
  }

  // This replays the current entry's voice whether or not auto replay is on.
  if (ReadDbLong(input_.get(), "play") == 1) {
    input_->GetLong("play")->Set(0);
    IGCDBNode* entry = GetEntryNode();
    voice_->Stop();
    voice_->Play(ReadDbString(entry, "text/voice").c_str(), ReadDbString(entry, "text/true_name").c_str(),
                 ReadDbLong(entry, "page_setting/voice_setting/volume"));
  }
}

// The voice job is a child only while the backlog is on the root job; OnLeaveRoot stops and
// detaches it.
void HistoyScreenJob::OnEnterRoot() { AddChild(voice_.get(), 0); }

void HistoyScreenJob::OnLeaveRoot() {
  // Detaching a child is settled between passes; the voice must end with the backlog now.
  voice_->Stop();
  voice_->Detach();
}

HRESULT AvgDirector::RunHistory(IGCDBNode* history, std::int32_t) {
  IGScPlayer* player = GetPlayer();
  SetLocal(player, "/system/history/active", 1);
  YieldFrame();
  Capture();
  YieldFrame();
  YieldFrame();
  // The game's text and menu windows are hidden only after the capture has started, and they stay
  // hidden until the closing fade.
  VeskSprite* windows[] = {GetTextWindow(), GetMenuWindow()};
  for (VeskSprite* w : windows)
    if (w) w->SetVisible(false);

  VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
  ref_ptr<HistoyScreenJob> backlog(new HistoyScreenJob(player, history, this));
  if (root) root->AddChild(backlog.get(), kBacklogOrder);
  ref_ptr<VeskSpriteBg> veil(new VeskSpriteBg());
  if (ref_ptr<IGBg> gray = LoadBg("pic/parts/frame/his_gray.pgx", 5)) veil->SetImage(gray.get());
  if (root) root->AddChild(veil.get(), kVeilOrder);
  RunSceneFade(CosineCrossFade().get(), 300);
  if (root) root->AddChild(backlog.get(), kBacklogTopOrder);

  ref_ptr<VeskSpriteEffector> effector;
  // The effector is optional. It stays paused except while a replayed page is being rebuilt and
  // faded in.
  CreateByClassId(CLSID_VeskSpriteEffector, effector);
  if (effector) {
    backlog->AddChild(effector.get(), kEffectorOrder);
    effector->SetEnabled(1);
    effector->SetPaused(1);
  }
  const auto pause = [&effector](bool on) {
    if (effector) effector->SetPaused(on ? 1 : 0);
  };

  // The game's stand manager is kept so it can be restored at the end; replayed pages use a fresh
  // one.
  ref_ptr<VeskStandMng> gameStands(GetStandMng());
  ref_ptr<VeskStandMng> stands(new VeskStandMng(player));
  SetStandMng(stands.get());

  // Without screen_replay, the loop below only yields frames until the reader leaves, because
  // entry stays null.
  const bool replay = Enabled(player, "config/history/screen_replay");
  if (replay) {
    YieldFrame();
    Capture();
    YieldFrame();
    stands->ShowAll(true);
    // The replayed pages show their own stands; the game's would stay over every one of them.
    if (gameStands) gameStands->ShowAll(true);
  }

  ref_ptr<IGCDBNode> compared;
  bool rebuilt = false;
  while (!backlog->IsFinished()) {
    YieldFrame();
    IGCDBNode* entry = replay ? backlog->GetEntryNode() : nullptr;
    if (!entry) continue;
    stands->ClearMode();
    stands->SetMode("history");
    // A page is rebuilt on the first pass, or when the line or the planes differ from the last
    // entry seen. Moving between two entries with the same line and the same planes keeps the page
    // already shown.
    const bool differs = !rebuilt || !compared ||
                         ReadDbLong(entry, "exec_ptr/line") != ReadDbLong(compared.get(), "exec_ptr/line") ||
                         ComparePlanes(entry, compared.get()) != 0;
    if (differs) {
      rebuilt = true;
      pause(false);
      YieldFrame();
      YieldFrame();
      Capture();
      YieldFrame();
      RebuildPlane(entry);
      stands->BuildMoves();
      YieldFrame();
      if (IGSceneFader* fader = SceneFader()) fader->SetPlugin(CosineCrossFade().get(), 200);
      // Waiting for the fade ends early if the reader leaves.
      while (IGSceneFader* fader = SceneFader()) {
        if (!fader->IsRunning()) break;
        YieldFrame();
        if (backlog->IsFinished()) {
          // The reader left during the fade: stop waiting for it.
          YieldFrame();
          YieldFrame();
          break;
        }
      }
      pause(true);
    }
    // The entry is remembered whether or not it was rebuilt, so the next pass compares against it.
    compared = ref_ptr<IGCDBNode>(entry);
  }

  YieldFrame();
  if (effector) {
    effector->SetPaused(0);
    effector->SetEnabled(0);
  }
  if (root) root->AddChild(backlog.get(), kBacklogOrder);
  YieldFrame();
  YieldFrame();
  Capture();
  YieldFrame();
  // Detaching comes after the capture, so the closing fade starts from the backlog as it looked.
  backlog->Detach();
  veil->Detach();
  // The replayed stands must not stay on the stage over the game's own, and the current page is
  // rebuilt on the game's stand manager, which shows its stands again (or keeps them hidden under
  // an event picture).
  stands->ShowAll(false);
  stands->Detach();
  SetStandMng(gameStands.get());
  // The player's current page is rebuilt only when there is a player.
  if (player) RebuildPlane(player->GetPageNode());
  for (VeskSprite* w : windows)
    if (w) w->SetVisible(true);
  RunSceneFade(CosineCrossFade().get(), 300);
  SetLocal(player, "/system/history/active", 0);
  // Reports 0 on every path.
  return 0;
}

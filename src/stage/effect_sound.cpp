/*
 * Drives the page's sound effects through the sound manager. Each frame, Update advances a state
 * kept as the mark of counter_, whose time restarts at every Set. Effect_Se goes from START
 * through a fade-in and PLAYING to a fade-out and back to IDLE. SEAutoFader ramps another effect's
 * play toward silence and back. The two meet only through the "usr/ctrl_id" long of the current
 * page's continual entry, which Effect_Se writes and SEAutoFader reads. A null entry passed to
 * Setup ends either effect.
 */
#include "stage/effect_sound.h"

#include "presentation/sprite/easing.h"
#include "scenario/db_read.h"
#include "sound/se_mng.h"
#include "stage/effect_param.h"
#include "stage/sc_director.h"

namespace {

// The full-width at sign of Shift-JIS that joins names and voices.
constexpr const char kAtSign[] = "\x81\x97";

// Walks from director to player to page and returns null at the first missing link, so callers
// need no checks of their own.
IGCDBNode* ContinualEntry(VeskScDirector* director, const std::string& id) {
  IGScPlayer* player = director ? director->GetPlayer() : nullptr;
  IGCDBNode* page = player ? player->GetPageNode() : nullptr;
  return page ? page->FindNode(("effect/continual/" + id).c_str()) : nullptr;
}

}  // namespace

// Collects bytes into part and compares it with name at every at sign and once more at the end. So
// "A＠B" matches "A" and "B" but not "A＠", and an empty list matches only an empty name. A lead
// byte in the last position is taken as a single byte.
bool SpeakerListHas(const std::string& list, const std::string& name) {
  // Split bytewise on double-byte characters so that a trail byte is never taken for a lead.
  std::string part;
  for (std::size_t i = 0; i < list.size();) {
    const unsigned char c = static_cast<unsigned char>(list[i]);
    const bool lead = (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
    if (lead && i + 1 < list.size()) {
      if (list.compare(i, 2, kAtSign) == 0) {
        if (part == name) return true;
        part.clear();
      } else {
        part.append(list, i, 2);
      }
      i += 2;
    } else {
      part.push_back(list[i]);
      ++i;
    }
  }
  return part == name;
}

Effect_Se::Effect_Se() {
  // Stays IDLE until Setup sees an entry; in IDLE, Update only writes -1 into the entry's ctrl_id.
  counter_.Set(0, IDLE);
  SetKeepAlive();
}

IGCDBNode* Effect_Se::CurrentEntry() { return ContinualEntry(GetDirector(), id_); }

void Effect_Se::Send(std::int32_t volume) {
  current_ = volume;
  if (IGSeMng* se = GetSeMng()) se->SetPlayVolume(playId_, volume);
}

void Effect_Se::Setup(IGCDBNode* entry, IGCDBNode*) {
  if (!entry) {
    // With no entry, a sound that never started can go at once. In any other state stopping_ is
    // set, so that Update fades the sound out and detaches the effect itself.
    if (counter_.GetMark() == IDLE)
      Detach();
    else
      stopping_ = true;
    return;
  }
  const std::string command = ReadDbString(entry, "command");
  IGSeMng* se = GetSeMng();
  // A carried-over entry (lifetime non-zero) leaves the running effect as it is, except for a loop
  // that no longer plays, which falls through and starts again. A new entry always restarts from
  // START.
  if (ReadDbLong(entry, "sys/lifetime") != 0 && (command != "se_loop" || (se && se->IsPlaying(playId_)))) {
    id_ = entry->GetName();
    return;
  }
  file_ = "se/" + ReadDbString(entry, "param/file");
  volume_ = ReadParamNumber(entry, "param/vol");
  fadeIn_ = ReadParamNumber(entry, "param/fadein");
  fadeOut_ = ReadParamNumber(entry, "param/fadeout");
  loop_ = command == "se_loop";
  counter_.Set(0, START);
  id_ = entry->GetName();
}

void Effect_Se::Update() {
  const std::int32_t t = counter_.GetTime();
  switch (counter_.GetMark()) {
    case IDLE:
      if (IGCDBNode* entry = CurrentEntry()) entry->GetLong("usr/ctrl_id")->Set(-1);
      break;
    case START: {
      playId_ = -1;
      if (IGSeMng* se = GetSeMng()) {
        // A stream that fails to open leaves playId_ at -1; the states still run and -1 is
        // published.
        if (se->PlayStream(file_.c_str(), loop_ ? 1 : 0, &playId_) != 0) playId_ = -1;
      }
      // The first frame of every start is silent. With a fade-in of 0, the next FADE_IN frame
      // jumps straight to volume_.
      Send(kSilent);
      counter_.Set(0, FADE_IN);
      if (IGCDBNode* entry = CurrentEntry()) entry->GetLong("usr/ctrl_id")->Set(playId_);
      break;
    }
    case FADE_IN:
      if (stopping_) {
        counter_.Set(0, STOPPING);
      } else if (t < fadeIn_) {
        // With a fade-in of 500 ms and volume_ 0, t 250 gives about -4950 on the one-minus-cosine
        // curve, still under a third of the way.
        Send(EaseInt(VESK_EASE_SINE_IN, fadeIn_, t, kSilent, volume_));
        NoteChangeIn(0);  // a fade heard on a screen that may draw nothing
      } else {
        Send(volume_);
        counter_.Set(0, PLAYING);
      }
      break;
    case PLAYING:
      if (stopping_) counter_.Set(0, STOPPING);
      break;
    case STOPPING:
      // The fade-out starts from the volume reached, even in the middle of the fade-in.
      fadeOrigin_ = current_;
      counter_.Set(0, FADE_OUT);
      break;
    case FADE_OUT:
      if (t < fadeOut_) {
        Send(EaseInt(VESK_EASE_SINE_IN, fadeOut_, t, fadeOrigin_, kSilent));
        NoteChangeIn(0);
      } else {
        Send(kSilent);
        // Detach ends the effect; OnLeaveRoot stops the sound itself as the effect leaves the
        // stage.
        counter_.Set(0, IDLE);
        Detach();
      }
      break;
    default:
      break;
  }
}

void Effect_Se::OnEnterRoot() {
  // A reused effect starts clean, with no play to stop and no stop pending.
  playId_ = -1;
  stopping_ = false;
}

void Effect_Se::OnLeaveRoot() {
  if (playId_ == -1) return;
  if (IGSeMng* se = GetSeMng()) se->Stop(playId_);
}

// Mark 0 ramps toward startVolume_ and mark 1 toward silence; pending_ holds the next mark to
// apply.
SEAutoFader::SEAutoFader() { counter_.Set(0, 0); }

void SEAutoFader::Setup(IGCDBNode* entry, IGCDBNode* page) {
  if (!entry) {
    Detach();
    return;
  }
  speaker_ = ReadDbString(entry, "param/true_name");
  targetId_ = ReadDbString(entry, "param/target_id");
  startVolume_ = ReadDbLong(entry, "usr/start_vol");
  // A new entry (lifetime 0) resets the start volume, both here and in the entry, and the ramp
  // origin. A carried-over entry keeps them.
  if (ReadDbLong(entry, "sys/lifetime") == 0) {
    startVolume_ = 0;
    entry->GetLong("usr/start_vol")->Set(0);
    rampOrigin_ = 0;
  }
  // Only a change of match queues a mark, so the same speaker on the next page leaves the running
  // ramp alone.
  const bool match = SpeakerListHas(ReadDbString(page, "text/true_name"), speaker_);
  if (match && counter_.GetMark() == 0) pending_ = 1;
  if (!match && counter_.GetMark() == 1) pending_ = 0;
}

void SEAutoFader::Update() {
  VeskScDirector* director = GetDirector();
  if (!director || !director->GetPlayer() || !director->GetPlayer()->GetPageNode()) return;
  IGCDBNode* entry = ContinualEntry(director, targetId_);
  IGCDBDataLong* id = FindDbLong(entry, "usr/ctrl_id");
  // The target's play id is read again every frame, so a restarted loop is followed; with no entry
  // or no id it is -1.
  targetPlayId_ = id ? id->Get() : -1;
  IGSeMng* se = GetSeMng();
  // Nothing moves until the target plays, so a mark queued by Setup waits for it.
  if (!se || !se->IsPlaying(targetPlayId_)) return;
  const std::int32_t t = counter_.GetTime();
  const std::int32_t to = counter_.GetMark() == 1 ? Effect_Se::kSilent : startVolume_;
  const std::int32_t volume = EaseInt(VESK_EASE_COSINE, kRampMs, t, rampOrigin_, to);
  se->SetPlayVolume(targetPlayId_, volume);
  if (t < kRampMs) NoteChangeIn(0);
  // A queued mark takes effect after this frame's volume is sent, and the new ramp starts from
  // that volume. So a speaker change in mid-ramp turns back from where the sound stands.
  if (pending_ != 2) {
    counter_.Set(0, pending_);
    pending_ = 2;
    rampOrigin_ = volume;
  }
}

void SEAutoFader::OnLeaveRoot() {
  if (!GetDirector()) return;
  IGSeMng* se = GetSeMng();
  // Sets the target to 0, not to startVolume_.
  if (se && se->IsPlaying(targetPlayId_)) se->SetPlayVolume(targetPlayId_, 0);
}

// The page effects that deal with sound effects. Effect_Se plays a sound of the page chain (a
// tracked one-shot "se" with an id, or a "se_loop"), fading it in when it starts and out when
// its continual entry goes away; it publishes its play id as "usr/ctrl_id" of the current
// page's entry. SEAutoFader ("se_auto_mute") turns the Effect_Se named by its target id down
// while a given speaker talks and back up when the speaker changes. -7000 counts as silent.
#pragma once
#include <cstdint>
#include <string>

#include "core/counter.h"
#include "stage/sc_effect.h"

class Effect_Se : public VeskScEffect {
 public:
  enum STATE : std::int32_t { IDLE = 0, START = 2, FADE_IN = 3, PLAYING = 4, STOPPING = 5, FADE_OUT = 6 };
  static constexpr std::int32_t kSilent = -7000;

  Effect_Se();
  void Setup(IGCDBNode* entry, IGCDBNode* page) override;
  void Update() override;
  void OnEnterRoot() override;
  void OnLeaveRoot() override;

  // se_stop sets it before the entry goes away.
  void SetFadeOutTime(std::int32_t ms) { fadeOut_ = ms; }
  std::int32_t GetFadeOutTime() const { return fadeOut_; }
  std::int32_t GetPlayId() const { return playId_; }
  std::int32_t GetState() const { return counter_.GetMark(); }

 private:
  void Send(std::int32_t volume);
  // The current page's continual entry of this effect's id, or null.
  IGCDBNode* CurrentEntry();

  std::string file_;
  std::string id_;
  VeskTimeCounter counter_;
  std::int32_t volume_ = 0;
  std::int32_t current_ = 0;
  std::int32_t fadeOrigin_ = 0;
  std::int32_t fadeIn_ = 0;
  std::int32_t fadeOut_ = 1000;
  bool loop_ = false;
  std::int32_t playId_ = -1;
  bool stopping_ = false;
};

class SEAutoFader : public VeskScEffect {
 public:
  static constexpr std::int32_t kRampMs = 1000;

  SEAutoFader();
  void Setup(IGCDBNode* entry, IGCDBNode* page) override;
  void Update() override;
  void OnLeaveRoot() override;

  std::int32_t GetState() const { return counter_.GetMark(); }

 private:
  std::string speaker_;
  std::string targetId_;
  VeskTimeCounter counter_;
  std::int32_t startVolume_ = 0;
  std::int32_t rampOrigin_ = 0;
  std::int32_t targetPlayId_ = -1;
  std::int32_t pending_ = 2;  // 2: nothing pending
};

// Whether one of the "＠"-separated parts of the list equals the name exactly.
bool SpeakerListHas(const std::string& list, const std::string& name);

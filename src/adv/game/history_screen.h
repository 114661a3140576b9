// The game's backlog mode: one past page at a time in a text window of its own over a grey veil,
// stepped through by keys, the wheel and the backlog control window, with the page's voice
// replayed. The mode and the control window meet only in the local database: the window writes
// "/system/history/input/{prev,stop,play,next}" (the mode clears them as it acts) and reads
// "/system/history/enable/{voice,prev,next}" (the mode writes them).
//
// Backlog node: "info/num" entries "history/%d", 0 the newest, each with "text/name",
// "text/true_name", "text/text", "text/voice", "page_setting/voice_setting/volume" and its
// picture plane. Settings: "config/history/voice_auto_replay" and "config/history/screen_replay"
// ("enable" switches each on).
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "adv/widgets/text_window.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "scenario/sc_player.h"
#include "stage/sc_voice_mng.h"

class AvgDirector;

// Plays the pieces of a voice text ("|" between them) one after another.
class HistoryVoiceJob : public VeskJob {
 public:
  explicit HistoryVoiceJob(IGScPlayer* player);
  ~HistoryVoiceJob() override;

  // Replaces whatever was queued or playing by the pieces of the text, in order.
  void Play(const char* voice, const char* speaker, std::int32_t volume);
  void Stop();
  // Starts the next piece once the one before has ended.
  void Update() override;
  void OnLeaveRoot() override;

 private:
  struct Request {
    std::string voice, speaker;
    std::int32_t volume;
  };
  std::deque<Request> queue_;
  ref_ptr<VeskScVoiceMng> voices_;
};

// The name keeps the spelling the rest of the game knows it by.
class HistoyScreenJob : public VeskJob {
 public:
  // Opens on the entry before the page on screen (entry 1), or on entry 0 when there is only one.
  HistoyScreenJob(IGScPlayer* player, IGCDBNode* history, AvgDirector* director);
  ~HistoyScreenJob() override;

  // Shows the entry's name and text and, with auto replay on, plays its voice. A missing entry
  // changes nothing.
  void ShowEntry(std::int32_t index);
  // "history/%d" of the current index, or null.
  IGCDBNode* GetEntryNode();
  std::int32_t GetIndex() const { return index_; }
  bool IsFinished() const { return finished_; }
  AVG_TextWindow* GetTextWindow() { return window_.get(); }
  HistoryVoiceJob* GetVoiceJob() { return voice_.get(); }

  void Update() override;
  void OnEnterRoot() override;
  void OnLeaveRoot() override;

 private:
  IGScPlayer* player_;
  ref_ptr<IGCDBNode> history_;
  std::int32_t index_;
  std::int32_t count_;
  ref_ptr<AVG_TextWindow> window_;
  bool finished_ = false;
  ref_ptr<IGCDBNode> input_;
  ref_ptr<HistoryVoiceJob> voice_;
};

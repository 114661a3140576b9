// The engine's page director: the scenario player hands it every page to stage. It owns the
// stage of the running story: a root sprite on the root job (order 0) holding the named picture
// layers ("bg" 0, "cg" 12, "ov" 15), the stand layers, the text window (100) and, while a choice
// runs, the menu window (110); beside it on the root job the scenario music job (order 0); the
// voice manager; the running page effects by id; and the page-advance record of the current
// page. The game's director derives from it, overrides the virtual operations it needs and
// installs the concrete windows.
//
// Life cycle: construct, Start (needs the current application and the root job filed under
// SID_RootJob), then the player calls Init at the start of a run and Shutdown at its end; Stop
// takes the stage down again. Every wait runs frame steps of the current application and lets
// VeskAppQuitException pass; no state needs repair when it does.
//
// Request callbacks are registered with the player in Init and bound to the virtual operations,
// so an override in a derived director is what runs. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "presentation/widget/sc_window.h"
#include "scenario/sc_director.h"
#include "raster/bg.h"
#include "stage/sc_effect.h"
#include "stage/sc_layer.h"
#include "stage/sc_music_mng.h"
#include "stage/sc_voice_mng.h"
#include "stage/stand_mng.h"

// How the current page advances; rewritten whole for every text page.
struct VeskScPageAdvance {
  bool skippable = true;
  std::int32_t levelCap = 6;  // the skip level of the page never exceeds it
  bool autoAdvance = false;
  std::int32_t waitTime = 0;  // ms
  bool pageBreak = true;
  bool inputWait = true;
};

class VeskScDirector : public VeskUnknown<IGScDirector> {
 public:
  // The director's job under its root sprite, from Start to Stop; it turns input into player
  // requests. The director outlives it and is not held.
  class ManagerJob : public VeskJob {
   public:
    // Music-ducking states, kept in the duck clock's tag.
    enum : int { DUCK_NORMAL = 0, DUCK_LOWERED = 1, DUCK_LOWERING = 2, DUCK_RAISING = 3 };

    explicit ManagerJob(VeskScDirector* director) : director_(director) {}
    VeskScDirector* GetOwner() const { return director_; }
    // Unless the player is running a request: input actions become requests, and any key ends
    // a skip to the menu. Always: the music sinks 10 dB while a voice plays, if the user asks.
    void Update() override;

   private:
    VeskScDirector* director_;
    VeskTimeCounter duckClock_;
    std::int32_t savedVolume_ = 0;  // the music volume before it sank
    // Restarted by the forward action: a history action right after it is ignored.
    VeskTimeCounter forwardClock_;
  };

  // A running page effect under its id; alive is set while the current page confirms it.
  struct EffectEntry {
    bool alive = false;
    ref_ptr<VeskScEffect> effect;
  };
  using EffectMap = std::map<std::string, EffectEntry>;

  VeskScDirector() = default;
  // The running effects stay in the job tree until the next frame takes the stage off it; they
  // are told their director is gone, so that they leave without calling back into it.
  ~VeskScDirector() override;
  VeskScDirector(const VeskScDirector&) = delete;
  VeskScDirector& operator=(const VeskScDirector&) = delete;

  // Two frame steps around making the root sprite and the input job, then SetupStage; the
  // director runs from then on. 0.
  virtual HRESULT Start();
  // Removes the input job, ReleaseStage, and takes the root sprite off the root job. 0.
  virtual HRESULT Stop();
  virtual bool IsRunning() { return running_; }
  // Null before Start.
  virtual VeskSprite* GetRootSprite() { return rootSprite_.get(); }

  // Holds the player, makes the voice manager, the scenario music job and the stand manager
  // (installed with SetStandMng and reset), and registers the request callbacks "win_hide",
  // "quit", "skip_to_menu", "autoplay", "autoplay_begin", "autoplay_end", "history" and "mute".
  // 0.
  HRESULT Init(IGScPlayer* player) override;
  // Lets go of the voice manager, the music job and the stand manager (its stands cleared and
  // its job off the stage), takes the request callbacks back from the player (they point at
  // this director) and lets go of the player. The effects stay. 0.
  HRESULT Shutdown() override;
  // 0; a game director writes its chapter information.
  HRESULT WriteSaveInfo(IGCDBNode* node) override;
  VESK_SC_SEQ_RESULT PlayTextPage() override;
  // 0; a game director shows its chapter title.
  HRESULT ShowChapterTitle(const char* label) override;
  VESK_SC_SEQ_RESULT PlayMenuPage(IGCDBNode* menu) override;
  // Reports through ReportError what would keep the page from staging (text that does not fit,
  // undefined pictures, stands, cloths and faces, malformed effect lines, missing voice files
  // when "check_avg/behavior/check_fileexist" is 1); stages nothing. The player stands in for
  // the director's own during the call. 0.
  HRESULT CheckPage(IGScPlayer* player, IGCDBNode* page, IGStream* stream) override;
  // SC_SEQ_CONTINUE: the engine knows no scenario commands of its own.
  VESK_SC_SEQ_RESULT ExecCommand(IGCDBNode* page) override;
  HRESULT RunHistory(IGCDBNode* history, std::int32_t reserved) override;
  // Nothing; a game director applies its text settings again.
  void OnConfigChanged() override {}

  // The picture plane of the page at once, as if there were no previous page.
  virtual HRESULT RebuildPlane(IGCDBNode* page);

  // The picture plane (picture_plane.cpp). A page's "plane" node holds "cg/no", "bg/no" (0 for
  // none) with their "plane_info" placements and the event picture's "view_postfix", the stand
  // slots "stand/0" .. "stand/9", the overlay "overlap/name" and the letterbox "zoom/mode".
  //
  // What changed from the previous page (null: none), as VESK_PLANE_CHANGE bits: the event
  // picture, the background (or the zoom mode), the stands (or the zoom mode), the text
  // window's visibility against the page's "page_setting/window/hide", the overlay. Runs the
  // stand manager's comparison.
  virtual std::int32_t ComparePlanes(IGCDBNode* page, IGCDBNode* previous);
  // Applies the page's picture plane, each changed layer with a cross-fade of ms; the bits of
  // what it applied. With a zoom mode the overlay becomes the letterbox ("#obi", written into
  // the page) and only stand slot 0 shows, with its large picture.
  virtual std::int32_t UpdatePlane(IGCDBNode* page, IGCDBNode* previous, std::int32_t ms);
  // A placement node's record (defaults for null or missing items). 0.
  virtual HRESULT ReadPlaneInfo(IGCDBNode* node, PlaneInfo* out);
  // The picture of table row "bg/<bg>" ("pic/" + its "filename"); empty without the row.
  virtual ref_ptr<IGBg> LoadBgPicture(std::int32_t bg);
  // The picture of row "cg/<cg>", its file name with the suffix (may be null) before the
  // extension; empty without the row. mark_seen records the picture as seen in the global
  // database ("/cg/<cg>" = 1).
  virtual ref_ptr<IGBg> LoadCgPicture(std::int32_t cg, bool mark_seen, const char* suffix);
  // An image sprite of the background; at a level other than 0 its out-of-focus variant, made
  // once and kept in the image cache under "boke_bg:<bg>:<level>". Shows nothing without a
  // picture.
  virtual ref_ptr<VeskSprite> GetBlurredBg(std::int32_t bg, std::int32_t level);
  // An image sprite of LoadCgPicture's picture; shows nothing without one.
  virtual ref_ptr<VeskSprite> CreateCgSprite(std::int32_t cg, bool mark_seen, const char* suffix);
  // The stand picture of the character (a VeskStxSprite) from its table row "stand/<id>"
  // ("stx" file under "pic/", with a zoom mode its "l_" variant when there is one;
  // "default_cloth"; the face map "face_map/<cloth>/<face>"). An unset sprite without the row;
  // an empty handle, after a warning box, when the file does not open.
  virtual ref_ptr<VeskSprite> CreateStandSprite(const char* id, const char* cloth, std::int32_t face,
                                                std::int32_t zoom_mode, std::uint32_t tint);

  // Page music (page_music.cpp): a new track when the page's music number differs from the
  // previous page's (null: none), a volume ramp when only its volume does, a stop when the page
  // has none or its number has no table row. 0.
  virtual HRESULT PlayPageMusic(IGCDBNode* page, IGCDBNode* previous);
  // The page's scene fade (scene_fade_stage.cpp) handed to the display's scene fader, waited
  // for unless the page says "nonwait"; changes are VESK_PLANE_CHANGE bits and choose the
  // default time. The user's screen-effect setting halves the time or makes it a cut. 0.
  virtual HRESULT SceneFade(IGCDBNode* page, std::int32_t changes);
  // The letterbox bars slide in or out (letterbox.cpp) while the running scene fade lasts,
  // when the page's zoom mode differs from the previous page's; then they become the overlay
  // layer's picture.
  virtual void ZoomLetterbox(IGCDBNode* page, IGCDBNode* previous);
  // Text pages (text_page.cpp): the page-advance record from the page's settings.
  virtual void ReadPageAdvance(IGCDBNode* page);
  // Milliseconds an automatically advancing page waits after its text is shown.
  virtual std::int32_t ComputeAutoWait(const char* text);
  // Hides or shows the text window, ramping its opacity over ms when its visibility changes.
  virtual void FadeTextWindow(bool hide, std::int32_t ms);

  virtual VeskScTextWindow* GetTextWindow() { return textWindow_.get(); }
  virtual VeskScMenuWindow* GetMenuWindow() { return menuWindow_.get(); }

  // A new VeskScLayer under the name, on the root sprite at the order. 0.
  virtual HRESULT CreateLayer(const char* name, std::int32_t order);
  // Takes the named sprite off the stage; nothing for an unknown name. 0.
  virtual HRESULT ReleaseLayer(const char* name);
  // A name starting "st" is a stand slot (the number after it, 0 when there is none), answered
  // by the stand manager; any other name is looked up in the named layers. Null when absent.
  virtual VeskSprite* GetLayer(const char* name);
  virtual std::int32_t GetLayerCount() { return static_cast<std::int32_t>(layers_.size()); }
  // The index-th named layer in name order (bytewise); null outside 0 .. count - 1.
  virtual const char* GetLayerName(std::int32_t index);
  virtual VeskSprite* GetLayerAt(std::int32_t index);

  virtual void SetEndFlag() { endFlag_ = true; }
  // The game director registers its text styles here.
  virtual void SetupText() = 0;

  // Carries out the page's effect lines, then brings the running effects in line with the
  // page's continual-effect entries: new entries get an effect, surviving ones are configured
  // again, the effects of vanished entries are asked to stop and forgotten. 0.
  virtual HRESULT PlayEffects(IGCDBNode* page);
  // One effect line of a page (check_only: only check it). The effect commands come with their
  // own code; here a line does nothing. 0.
  virtual HRESULT CheckEffects(IGCDBNode* line, IGCDBNode* page, bool check_only);
  // A new, unconfigured and unattached effect for the entry's "command", or an empty handle
  // for a command no effect kind knows.
  virtual ref_ptr<VeskScEffect> CreateEffect(IGCDBNode* entry);

  // The layers "bg" (0), "cg" (12) and "ov" (15). 0.
  virtual HRESULT SetupStage();
  // Releases "bg", "cg" and "ov". 0.
  virtual HRESULT ReleaseStage();

  // Request callbacks: (request name, parameter, player).
  virtual VESK_SC_SEQ_RESULT OnWinHide(const char* name, const char* parameter, IGScPlayer* player);
  // SC_SEQ_END.
  virtual VESK_SC_SEQ_RESULT OnQuit(const char* name, const char* parameter, IGScPlayer* player);
  // With "avg/skip_to_menu/enable" set, "avg/skip_to_menu/state" becomes 1.
  virtual VESK_SC_SEQ_RESULT OnSkipToMenu(const char* name, const char* parameter, IGScPlayer* player);
  // With "avg/auto_play/enable" set, "avg/auto_play/state" becomes 1.
  virtual VESK_SC_SEQ_RESULT OnAutoplayBegin(const char* name, const char* parameter, IGScPlayer* player);
  // "avg/auto_play/state" becomes 0.
  virtual VESK_SC_SEQ_RESULT OnAutoplayEnd(const char* name, const char* parameter, IGScPlayer* player);
  // OnAutoplayEnd while auto play is on, else OnAutoplayBegin; that one's result.
  virtual VESK_SC_SEQ_RESULT OnAutoplay(const char* name, const char* parameter, IGScPlayer* player);
  // The player shows the backlog.
  virtual VESK_SC_SEQ_RESULT OnHistory(const char* name, const char* parameter, IGScPlayer* player);
  // Toggles "/config/volume/mute" of the global database.
  virtual VESK_SC_SEQ_RESULT OnMute(const char* name, const char* parameter, IGScPlayer* player);
  // Saves to "savetest.dat" and writes a "history" stream save. Not registered here.
  virtual VESK_SC_SEQ_RESULT OnSaveTest(const char* name, const char* parameter, IGScPlayer* player);
  // "savetest.dat" becomes the player's pending load and the wait is left (SC_SEQ_END);
  // SC_SEQ_CONTINUE when it does not open. Not registered here.
  virtual VESK_SC_SEQ_RESULT OnLoadTest(const char* name, const char* parameter, IGScPlayer* player);

  // Stores the window and puts it on the root sprite at order 100; null takes the stored one
  // off the stage and lets it go. 0.
  HRESULT SetTextWindow(VeskScTextWindow* window);
  // Only stores the window (a choice page puts it on the stage); null takes the stored one off
  // and lets it go. 0.
  HRESULT SetMenuWindow(VeskScMenuWindow* window);
  // Holds the stand manager and puts it on the root sprite at order 0. 0.
  HRESULT SetStandMng(VeskStandMng* manager);

  IGScPlayer* GetPlayer() { return player_.get(); }
  VeskScMusicMng* GetMusicJob() { return musicJob_.get(); }
  VeskScVoiceMng* GetVoiceMng() { return voiceMng_.get(); }
  VeskStandMng* GetStandMng() { return standMng_.get(); }
  ManagerJob* GetInputJob() { return inputJob_.get(); }
  EffectMap& GetEffects() { return effects_; }
  VeskScPageAdvance& GetPageAdvance() { return pageAdvance_; }
  VeskTimeCounter& GetPageClock() { return pageClock_; }
  bool GetEndFlag() const { return endFlag_; }
  void ClearEndFlag() { endFlag_ = false; }

  // The smaller of the page's level cap and the player's skip mode (0 without a player).
  std::int32_t GetSkipLevel();
  // A scenario error (printf-style), reported by the player with the scenario position.
  void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // With a sprite: the name takes it, and it goes on the root sprite at the order unless it
  // already has a parent; a sprite the name held before stays where it is in the tree. With
  // null: what GetLayer finds under the name leaves its parent and the name is forgotten. 0.
  HRESULT SetNamedLayer(const char* name, VeskSprite* sprite, std::int32_t order);
  // Whether any named layer is cross-fading; ending every such fade.
  bool AnyLayerBusy();
  void FinishLayerAnimations();

 private:
  using LayerMap = std::map<std::string, ref_ptr<VeskSprite>>;

  // Destroyed in the reverse of this order.
  bool endFlag_ = false;
  ref_ptr<VeskScVoiceMng> voiceMng_;
  ref_ptr<VeskScMusicMng> musicJob_;
  ref_ptr<VeskStandMng> standMng_;
  EffectMap effects_;
  bool running_ = false;
  VeskTimeCounter pageClock_;
  ref_ptr<VeskSprite> rootSprite_;
  ref_ptr<IGScPlayer> player_;
  LayerMap layers_;
  ref_ptr<VeskScTextWindow> textWindow_;
  ref_ptr<VeskScMenuWindow> menuWindow_;
  ref_ptr<ManagerJob> inputJob_;
  VeskScPageAdvance pageAdvance_;
};

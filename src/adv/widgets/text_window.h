// The game's message window: the frame at the bottom of the screen, the page text typed out
// character by character, the speaker's name on its plate and the wait cursor behind the last
// character. The stage director drives it through the text-window operations and the effects
// "open", "close" and "text_effect"; the game director calls ApplyConfig when the settings change.
//
// Pictures (loaded with flags 5): "pic/parts/frame/textframe.pgx" places the parts ("%name",
// "%namewin_pos", "%text", "%textwin_pos", rectangle 0 each; a missing one is an empty rectangle
// at (0, 0)); "pic/parts/frame/textwin.pgx" is the frame, cells "window1", "window2", "window3"
// and the heroine view; "pic/parts/frame/namewin.pgx" the name plate.
#pragma once
#include <cstdint>
#include <string>

#include "adv/widgets/name_window.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/text/text_sprite.h"
#include "presentation/widget/sc_window.h"
#include "scenario/sc_director.h"
#include "storage/cdb_node.h"

// Speaker style indexes (the font tables of text_fonts.h).
enum AVG_SPEAKER_STYLE : std::int32_t {
  AVG_STYLE_NARRATION = 0,
  AVG_STYLE_SPEAKER1 = 1,  // to 6
  AVG_STYLE_OTHER = 7,
  AVG_STYLE_MALE_GROUP = 8,
  AVG_STYLE_SHARED_VOICE = 13,  // a key holding "＠"
};

class AVG_TextWindow : public VeskScTextWindow {
 public:
  // The director that made the window (not owned; may be null).
  explicit AVG_TextWindow(IGScDirector* director);
  ~AVG_TextWindow() override;

  // An empty name closes the plate and styles the text as narration, or by the viewpoint
  // person in the other viewpoint; an empty key takes the name as the style key.
  void SetSpeaker(const char* name, const char* key) override;
  // Appends (nothing is cleared first) and remembers the text.
  void SetText(const char* text) override;
  // Empties the text and the name; the plate goes out of sight with its name (it stays open, so
  // that the next name shows on it without a fade).
  void ClearText() override;
  void SetWaitMark(std::int32_t kind) override;
  std::int32_t GetWaitMark() override { return waitMark_; }
  bool TextFits() override;
  bool NameFits() override;

  void UpdateEffect(std::int32_t elapsed) override;

  // Re-reads the text settings; a changed font, size or colour redraws the current page at once.
  void ApplyConfig();
  // "/config/screen/textwindow_alpha" "1", "0", "-1" give 255, 175, 95 (clamped to 0..255).
  void ApplyAlpha();

  // The style a speaker key selects.
  static std::int32_t SpeakerStyleOf(const char* key);
  // Both text sprites take the fonts of that style.
  void ApplySpeakerStyle(std::int32_t style);

  IGScDirector* GetDirector() { return director_; }
  VeskTextSprite* PageText() { return text_.get(); }
  VeskTextSprite* NameText() { return name_.get(); }
  AVG_NameWindow* NameWindow() { return nameWindow_.get(); }
  VeskSpriteBg* Frame() { return frame_.get(); }
  VeskSpriteBg* Content() { return content_.get(); }
  AvgWaitCursor* WaitCursor() { return waitCursor_.get(); }

 private:
  void SelectSpeakerStyle(const char* key);
  IGCDBNode* ViewpointNode();

  IGScDirector* director_;
  ref_ptr<VeskTextSprite> name_;
  ref_ptr<VeskTextSprite> text_;
  ref_ptr<AVG_NameWindow> nameWindow_;
  ref_ptr<VeskSpriteBg> frame_;
  std::int32_t frameType_ = 0;
  ref_ptr<IGCDBNode> viewpoint_;
  ref_ptr<AvgWaitCursor> waitCursor_;
  std::uint8_t waitMark_ = 0;
  ref_ptr<VeskSpriteBg> content_;
  ref_ptr<IGCDBDataString> toolbarPin_;
  std::uint8_t mono_ = 0;
  std::string fontName_;
  std::string sizeAdjustment_;
  std::string windowKind_;
  std::uint8_t heroineFrame_ = 0;
  std::string lastText_;
  std::string lastKey_;
  std::string lastName_;
};

// A new text sprite bound to the handle.
void CreateTextSprite(ref_ptr<VeskTextSprite>& out);
// The string item at path of the node, or null when there is none or it is of another kind.
IGCDBDataString* FindCdbString(IGCDBNode* node, const char* path);
// Appends a scenario text (its markup, and the hero's name from the player's "namemod" settings
// when a player is given) to the text sprite.
HRESULT SubstituteHeroName(VeskTextSprite* sprite, const char* text, IGScPlayer* player);

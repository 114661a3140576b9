// The name dialog: a small modeless dialog drawn by the engine's own sprites above everything
// else, so that it shows in full screen and in frame dumps. It has the two labels, the family
// and given name fields with a caret, OK and Cancel, and shows its warnings as modal panels
// inside itself. Keys and typed text reach it through the application's dialog routing
// (AppClass::SetDialogMessageProc) while the system database marks it open; the mouse through
// the root job's input pass; the game's frames keep running meanwhile.
//
// Text comes from the platform's text input, started while the dialog exists with the input
// rectangle at the caret; the input method's composition string is shown underlined at the
// caret. Every typed character is turned into Shift-JIS by the one conversion place; one
// without a Shift-JIS form becomes '?', which the name check refuses as a half-width character.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "platform/backend.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/ui_sprite.h"

// The names the dialog starts with and keeps after an accepted OK (Shift-JIS).
struct NameDialogNames {
  std::string given;
  std::string family;
};
NameDialogNames& StoredDialogNames();

class AvgNameDialog : public VeskUISprite {
 public:
  // Items in tab order.
  enum Item { FAMILY = 0, GIVEN = 1, OK = 2, CANCEL = 3, NONE = -1 };
  static constexpr std::int32_t kWidth = 320;
  static constexpr std::int32_t kHeight = 164;

  // The fields hold the stored names; the family field has the focus.
  AvgNameDialog();
  ~AvgNameDialog() override;

  // Keys, typed characters and composition changes; true when the dialog took the message. Every
  // key, button and wheel turn is kept from the game's input (TakeKey), taken or not.
  bool HandleMessage(const platform::Msg& msg);
  // A left click on a field focuses it, on an enabled button presses it.
  bool ProcessInput(std::uint32_t flags, IGMouse* mouse, IGInput* input) override;
  void Update() override;

  // Gone: an accepted OK, Cancel or Escape.
  bool IsClosed() const { return closed_; }
  const std::string& FieldText(Item field) const { return fields_[field].text; }
  std::int32_t Caret(Item field) const { return fields_[field].caret; }
  Item FocusedItem() const { return focus_; }
  bool IsOkEnabled() const { return !fields_[FAMILY].chars.empty() && !fields_[GIVEN].chars.empty(); }
  // The open warning panel's text and caption (empty when none).
  std::string WarningText() const { return warnings_.empty() ? std::string() : warnings_.front().text; }
  std::string WarningCaption() const { return warnings_.empty() ? std::string() : warnings_.front().caption; }
  // The caret's rectangle in the window's client area, for the input method.
  platform::Rect CaretRect();

  // What an item occupies, relative to the dialog.
  static BgRect ItemRect(Item item);
  // The OK button of the warning panel, relative to the dialog.
  static BgRect WarningOkRect();

 private:
  struct Field {
    std::vector<std::string> chars;  // Shift-JIS bytes of each character
    std::int32_t caret = 0;          // in characters
    std::string text;                // the characters joined
  };
  struct Warning {
    std::string text;
    std::string caption;
  };

  void SetField(Item field, const std::string& sjis);
  void Rejoin(Field& f);
  void Type(char32_t c);
  void Key(unsigned vk);
  void Activate(Item item);
  void Accept();
  void Warn(const char* text, const char* caption);
  void MoveFocus(int direction);
  void Redraw();
  void Changed();

  Field fields_[2];
  Item focus_ = FAMILY;
  int pressed_ = NONE;  // the item under the left button when it went down (or the warning's OK)
  bool closed_ = false;
  bool dirty_ = true;
  std::deque<Warning> warnings_;
  std::string composition_;  // Shift-JIS, as shown
  std::int32_t caretX_ = 0, caretY_ = 0;
  ref_ptr<VeskSpriteBg> face_;
  ref_ptr<VeskSpriteBg> caret_;
  VeskTimeCounter blink_;
};

// Makes the dialog with the stored names, shows it centred above everything, starts text input
// and routes the application's messages to it. The dialog's handle (non-zero), or 0 when it
// cannot be made (no root job).
std::int32_t OpenNameDialog();
// Frame steps until the dialog has gone; then text input stops, the dialog leaves and three more
// frame steps run.
void RunNameDialogLoop();
// The open dialog, or null.
AvgNameDialog* CurrentNameDialog();
// The routing check the application calls while the system database marks the dialog open.
bool NameDialogMessage(std::intptr_t dialog, const platform::Msg& msg);

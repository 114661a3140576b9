// The hero's name entry of "$name_entry": a prompt with the current name and three buttons
// (accept, change, default); "change" opens the name dialog (name_dialog.h). The accepted name
// goes to the "namemod" keys of the state databases, where the text output finds it.
#pragma once
#include <cstdint>
#include <string>

#include "core/geometry.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/button.h"
#include "presentation/widget/sc_window.h"

// The prompt window: the message on a stretched yes/no frame and three buttons below it.
class NameEnteryQueryWindow : public VeskScWindow {
 public:
  // text: Shift-JIS markup.
  explicit NameEnteryQueryWindow(const char* text);
  ~NameEnteryQueryWindow() override;

  // Builds the window from "pic/parts/common/cmn_window_yesno.pgx" and the buttons of
  // "pic/parts/common/cmn_buttons.pgx".
  void OnEnterRoot() override;
  // "open" fades in over 300 ms, "close" holds 200 ms and fades out over 400 ms; a button that is
  // on gives the answer (the highest wins), after which the window locks itself.
  void UpdateEffect(std::int32_t elapsed) override;

  // 0 accept, 1 change, 2 default, 3 none yet.
  std::int32_t GetAnswer() const { return answer_; }
  VeskBasicButton* GetButton(int i) { return buttons_[i].get(); }

 private:
  std::int32_t answer_ = 3;
  ref_ptr<VeskSpriteBg> frame_;
  ref_ptr<VeskBasicButton> buttons_[3];
  std::int32_t patterns_[3] = {2, 8, 6};
  std::string message_;
};

// Shows the prompt at the order under the root job, placed at position or centred on the 800 x
// 600 screen when null, and waits for a button: 0, 1 or 2. No cancel input.
std::int32_t AskNameConfirmation(const char* text, std::int32_t order, const BgPoint* position);

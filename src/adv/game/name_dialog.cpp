/*
 * Implements the modal hero-name dialog. It has a family and a given field, each a list of
 * Shift-JIS characters with a caret, plus OK and Cancel, all painted into one face picture with a
 * blinking caret sprite above it. OpenNameDialog puts it at the top of the root, makes it the
 * modal scope and routes window messages to it by handle. RunNameDialogLoop yields frames until it
 * closes, then undoes all of that. Keys, typed characters and input-method composition arrive
 * through HandleMessage, and clicks through ProcessInput; every change marks the face dirty for
 * the next Update. Accept checks the names, queues warnings shown one at a time, and on success
 * stores the names that seed the next dialog.
 */
#include "adv/game/name_dialog.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "adv/game/app_class.h"
#include "adv/game/name_check.h"
#include "adv/widgets/system_fonts.h"
#include "core/class_ids.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "platform/sjis.h"
#include "platform/virtual_keys.h"
#include "presentation/text/text_image.h"

namespace {

constexpr std::int32_t kOrder = 1000000;  // above every screen and message box
constexpr std::int32_t kMaxChars = 64;    // what a field holds; far more than a name may have
// Half the caret's blink period in milliseconds: the caret is shown for one such span, hidden for
// the next.
constexpr std::int32_t kBlinkMs = 500;
// 4 lies past the four items that MoveFocus cycles with % 4, so hit() can return it without
// matching an item.
constexpr std::int32_t kWarningOk = 4;  // the warning panel's button, beside the Item values

constexpr std::uint32_t kPanel = 0xFF283048, kRim = 0xFFC8D0F0, kCaptionBar = 0xFF4A5A9A;
constexpr std::uint32_t kFieldFace = 0xFF0C1018, kFieldRim = 0xFF8090C0, kFocusRim = 0xFFFFD070;
constexpr std::uint32_t kButtonFace = 0xFF4A5A9A, kButtonOff = 0xFF363A46, kWarningFace = 0xFF3A2A30;

constexpr BgRect kCaption{0, 0, AvgNameDialog::kWidth, 26};
constexpr BgRect kWarningPanel{10, 30, 310, 158};
constexpr BgRect kWarningCaption{10, 30, 310, 54};

// g_dialog finds the open dialog, g_held keeps it alive, and g_handle names it for
// NameDialogMessage. A handle of 0 means none, as handles start at 1 and OpenNameDialog returns 0
// on failure.
AvgNameDialog* g_dialog = nullptr;
ref_ptr<AvgNameDialog> g_held;   // the open dialog, held until its loop ends
std::int32_t g_handle = 0;
std::int32_t g_nextHandle = 1;

// An empty string gives a null picture; every caller checks for it.
ref_ptr<IGBg> Text(const std::string& sjis) {
  if (sjis.empty()) return ref_ptr<IGBg>();
  return MakeTextImage(sjis.c_str(), 0, SysFont16, SysFont10, false);
}

std::int32_t WidthOf(IGBg* picture) {
  std::int32_t w = 0, h = 0;
  if (picture) picture->GetSize(&w, &h);
  return w;
}

std::int32_t HeightOf(IGBg* picture) {
  std::int32_t w = 0, h = 0;
  if (picture) picture->GetSize(&w, &h);
  return h;
}

// Draws the four edges inside r, each width pixels thick; the corners are filled twice.
void Frame(IGBg* bg, const BgRect& r, std::int32_t width, std::uint32_t colour) {
  const BgRect edges[] = {{r.left, r.top, r.right, r.top + width},
                          {r.left, r.bottom - width, r.right, r.bottom},
                          {r.left, r.top, r.left + width, r.bottom},
                          {r.right - width, r.top, r.right, r.bottom}};
  for (const BgRect& e : edges) bg->FillRect(colour, 255, &e, nullptr, BG_BLEND_NORMAL);
}

// The text centred in the rectangle.
void Centred(IGBg* bg, const std::string& sjis, const BgRect& r, std::int32_t opacity) {
  ref_ptr<IGBg> t = Text(sjis);
  if (!t) return;
  const std::int32_t x = r.left + (r.right - r.left - WidthOf(t.get())) / 2;
  const std::int32_t y = r.top + (r.bottom - r.top - HeightOf(t.get())) / 2;
  bg->Blt(t.get(), x, y, opacity, nullptr, nullptr, &r, BG_BLEND_NORMAL);
}

// Right and bottom are exclusive.
bool Inside(const BgRect& r, std::int32_t x, std::int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// Outlives every dialog: the constructor fills the fields from it, and only a successful Accept
// writes it.
NameDialogNames& StoredDialogNames() {
  static NameDialogNames names;
  return names;
}

// The caret is a 2 x 20 white bar on top of the face. If the blank picture cannot be made, it
// stays without an image. SetField marks the dialog dirty, so the first Update paints the face.
AvgNameDialog::AvgNameDialog() {
  SetSize(kWidth, kHeight);
  face_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  AddChild(face_.get(), 0);
  caret_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  ref_ptr<IGBg> bar = CreateBlankBg(2, 20, false, false);
  if (bar && bar->GetPixels()) {
    bar->Fill(0xFFFFFFFF, nullptr);
    caret_->SetImage(bar.get());
  }
  AddChild(caret_.get(), 1);
  SetField(FAMILY, StoredDialogNames().family);
  SetField(GIVEN, StoredDialogNames().given);
  blink_.Set(0, 0);
}

AvgNameDialog::~AvgNameDialog() = default;

// Coordinates inside the dialog, used by both the hit test and Redraw, so clicks and drawing stay
// aligned.
BgRect AvgNameDialog::ItemRect(Item item) {
  switch (item) {
    case FAMILY: return {14, 56, 134, 86};
    case GIVEN: return {156, 56, 276, 86};
    case OK: return {94, 122, 194, 150};
    case CANCEL: return {206, 122, 306, 150};
    default: return {0, 0, 0, 0};
  }
}

BgRect AvgNameDialog::WarningOkRect() { return {120, 124, 200, 150}; }

// text is always the characters joined; every edit of chars must be followed by this.
void AvgNameDialog::Rejoin(Field& f) {
  f.text.clear();
  for (const std::string& c : f.chars) f.text += c;
}

// Cutting to the string's own size only drops everything from the first NUL. The caret is placed
// after the last character.
void AvgNameDialog::SetField(Item field, const std::string& sjis) {
  Field& f = fields_[field];
  f.chars.clear();
  const std::string s = CutName(sjis, sjis.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = platform::IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    f.chars.push_back(s.substr(i, n));
    i += n;
  }
  f.caret = static_cast<std::int32_t>(f.chars.size());
  Rejoin(f);
  Changed();
}

void AvgNameDialog::Changed() {
  dirty_ = true;
  blink_.Set(0, 0);
}

bool AvgNameDialog::HandleMessage(const platform::Msg& msg) {
  // A closed dialog lets every message through.
  if (closed_) return false;
  // The game's input polls the keys and buttons: what the dialog takes here must be kept from it,
  // or the press acts again there (Escape that cancels would open the system menu).
  IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
  // Removes the keys from the game's polled state so the same press is not seen there as well.
  const auto take = [input](std::initializer_list<int> keys) {
    if (input)
      for (int vk : keys) input->TakeKey(vk);
  };
  switch (msg.message) {
    case WM_KEYDOWN:
      take({static_cast<int>(msg.wParam)});
      Key(msg.wParam);
      return true;
    // The dialog is modal, so no key, click or turn of the wheel is the game's; these go on to
    // the application (Alt+Enter's full screen) and the mouse, through which it reads its clicks.
    case WM_SYSKEYDOWN:
      take({static_cast<int>(msg.wParam)});
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      take({VK_LBUTTON});
      return false;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      take({VK_RBUTTON});
      return false;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      take({VK_MBUTTON});
      return false;
    case WM_MOUSEWHEEL:
      take({VK_WHEEL_UP, VK_WHEEL_DOWN});
      return false;
    // Swallowed because the matching key-down was swallowed too.
    case WM_KEYUP:
      return true;
    case WM_CHAR:
      Type(static_cast<char32_t>(msg.wParam));
      return true;
    case WM_IME_COMPOSITION:
      // Only replaces the displayed composition; nothing enters the field's characters here.
      composition_ = platform::ToSjis(platform::GetBackend().GetComposition());
      Changed();
      return true;
    default:
      return false;
  }
}

// Ignored while a warning shows, when focus is not on a field, and for control characters and DEL.
// A full field of 64 characters takes no more. A character with no Shift-JIS form becomes '?',
// which the check later reports as half-width.
void AvgNameDialog::Type(char32_t c) {
  if (!warnings_.empty() || (focus_ != FAMILY && focus_ != GIVEN) || c < 0x20 || c == 0x7F) return;
  Field& f = fields_[focus_];
  if (static_cast<std::int32_t>(f.chars.size()) >= kMaxChars) return;
  std::string sjis = platform::UnicodeToSjis(c);
  if (sjis.empty()) sjis.push_back('?');
  f.chars.insert(f.chars.begin() + f.caret, sjis);
  ++f.caret;
  Rejoin(f);
  Changed();
}

void AvgNameDialog::Key(unsigned vk) {
  // While a warning shows, Return, Escape and Space each dismiss one warning and every other key
  // does nothing.
  if (!warnings_.empty()) {
    if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE) {
      warnings_.pop_front();
      Changed();
    }
    return;
  }
  switch (vk) {
    case VK_TAB:
      MoveFocus(platform::GetBackend().IsKeyHeld(VK_SHIFT) ? -1 : 1);
      return;
    case VK_RETURN:
      // Return in a field means OK.
      Activate(focus_ == CANCEL ? CANCEL : OK);
      return;
    case VK_ESCAPE:
      Activate(CANCEL);
      return;
    case VK_SPACE:
      // Space in a field does nothing here.
      if (focus_ == OK || focus_ == CANCEL) Activate(focus_);
      return;
    default:
      break;
  }
  // Editing keys are ignored while a composition is being shown.
  if ((focus_ != FAMILY && focus_ != GIVEN) || !composition_.empty()) return;
  Field& f = fields_[focus_];
  const std::int32_t n = static_cast<std::int32_t>(f.chars.size());
  switch (vk) {
    case VK_LEFT: f.caret = std::max(0, f.caret - 1); break;
    case VK_RIGHT: f.caret = std::min(n, f.caret + 1); break;
    case VK_HOME: f.caret = 0; break;
    case VK_END: f.caret = n; break;
    case VK_BACK:
      if (f.caret == 0) return;
      // The pre-decrement removes the character before the caret: with the caret at 3, index 2
      // goes and the caret becomes 2.
      f.chars.erase(f.chars.begin() + --f.caret);
      break;
    case VK_DELETE:
      if (f.caret == n) return;
      f.chars.erase(f.chars.begin() + f.caret);
      break;
    default:
      return;
  }
  Rejoin(f);
  Changed();
}

void AvgNameDialog::MoveFocus(int direction) {
  Item next = focus_;
  // At most four steps, wrapping around, so a disabled OK is passed over; entering a field puts
  // its caret at the end.
  for (int i = 0; i < 4; ++i) {
    next = static_cast<Item>((next + direction + 4) % 4);
    if (next != OK || IsOkEnabled()) break;
  }
  focus_ = next;
  if (focus_ == FAMILY || focus_ == GIVEN) fields_[focus_].caret = static_cast<std::int32_t>(fields_[focus_].chars.size());
  Changed();
}

void AvgNameDialog::Activate(Item item) {
  // Cancel closes without touching the stored names; OK does nothing while it is disabled.
  if (item == CANCEL) {
    closed_ = true;
  } else if (item == OK && IsOkEnabled()) {
    focus_ = OK;
    Accept();
  }
  Changed();
}

void AvgNameDialog::Warn(const char* text, const char* caption) { warnings_.push_back({text, caption}); }

// Each name is cut to 15 bytes, then limited to 6 bytes (three double-byte characters). A name too
// long gets a warning and its field is cut, but it is still checked. Any problem restores both
// fields from the stored names. A length warning alone leaves the cut fields in place, so a second
// OK can accept them. The given name is checked first and the family name only if it passes, so at
// most one problem warning is queued.
void AvgNameDialog::Accept() {
  // What an edit field of 15 bytes hands out, cut on a character boundary.
  const std::string given = CutName(fields_[GIVEN].text, 15);
  const std::string family = CutName(fields_[FAMILY].text, 15);
  constexpr std::size_t kMaxBytes = 6;
  char text[128];
  bool warned = false;
  if (family.size() > kMaxBytes) {
    // The limit is formatted into the message as a character count of 3.
    std::snprintf(text, sizeof text, SJ("姓は%d文字以内で入力してください"), 3);
    Warn(text, SJ("制限文字数を超えています"));
    SetField(FAMILY, CutName(family, kMaxBytes));
    warned = true;
  }
  if (given.size() > kMaxBytes) {
    std::snprintf(text, sizeof text, SJ("名は%d文字以内で入力してください"), 3);
    Warn(text, SJ("制限文字数を超えています"));
    SetField(GIVEN, CutName(given, kMaxBytes));
    warned = true;
  }
  NameProblem problem = CheckHeroName(given, &RefusedGivenNames());
  if (problem == NameProblem::NONE) problem = CheckHeroName(family, &RefusedFamilyNames());
  switch (problem) {
    case NameProblem::NONE:
      break;
    case NameProblem::HALF_WIDTH:
      Warn(SJ("名前は全角文字で入力してください"), SJ("半角文字が含まれています"));
      break;
    case NameProblem::SYMBOL:
      Warn(SJ("次の記号は名前に使用できません\n  ＜,＞,＠,＝"), SJ("使用できない記号です"));
      break;
    case NameProblem::REFUSED:
      Warn(SJ("この名前は使用できません"), SJ("使用できない名前です"));
      break;
  }
  if (problem != NameProblem::NONE) {
    SetField(GIVEN, StoredDialogNames().given);
    SetField(FAMILY, StoredDialogNames().family);
    return;
  }
  if (warned) return;
  StoredDialogNames() = {given, family};
  closed_ = true;
}

// The mouse is read relative to the dialog. A click acts only on release, and only if press and
// release hit the same target. Input is reported as taken whenever the dialog is open.
bool AvgNameDialog::ProcessInput(std::uint32_t, IGMouse* mouse, IGInput*) {
  if (closed_ || !mouse) return false;
  const platform::Point* p = mouse->GetPosition();
  const Vec3f* at = GetPosition();
  const std::int32_t x = p->x - static_cast<std::int32_t>(at->x), y = p->y - static_cast<std::int32_t>(at->y);
  auto hit = [&]() -> int {
    // While a warning shows, only its OK button can be hit.
    if (!warnings_.empty()) return Inside(WarningOkRect(), x, y) ? kWarningOk : NONE;
    for (Item item : {FAMILY, GIVEN, OK, CANCEL})
      if (Inside(ItemRect(item), x, y)) return item;
    return NONE;
  };
  const std::uint32_t left = mouse->GetButton(0);
  if (left & kMousePressed) pressed_ = hit();
  if (left & kMouseReleased) {
    const int target = hit();
    const int began = pressed_;
    pressed_ = NONE;
    if (target == NONE || target != began) return true;
    if (target == kWarningOk) {
      warnings_.pop_front();
      Changed();
    } else if (target == FAMILY || target == GIVEN) {
      focus_ = static_cast<Item>(target);
      Changed();
    } else {
      Activate(static_cast<Item>(target));
    }
  }
  return true;
}

// The caret in screen coordinates, mapped from the view rectangle into the client rectangle. With
// a view of 0..800 shown in a client of 0..1600, x 100 maps to 200. Without a root or with an
// empty view it is returned unmapped.
platform::Rect AvgNameDialog::CaretRect() {
  const Vec3f* at = GetPosition();
  const std::int32_t x = static_cast<std::int32_t>(at->x) + caretX_, y = static_cast<std::int32_t>(at->y) + caretY_;
  platform::Rect r{x, y, x + 2, y + 20};
  // The input method places its window in the client area, where the screen may be scaled
  // into a letterbox (full screen, a resized window).
  BgRect client{0, 0, 0, 0}, view{0, 0, 0, 0};
  VeskRootJob* root = GetRoot();
  if (!root || FAILED(root->GetScreenRects(&client, &view)) || view.right <= view.left || view.bottom <= view.top)
    return r;
  const std::int32_t vw = view.right - view.left, vh = view.bottom - view.top;
  const std::int32_t cw = client.right - client.left, ch = client.bottom - client.top;
  auto cx = [&](std::int32_t v) { return client.left + (v - view.left) * cw / vw; };
  auto cy = [&](std::int32_t v) { return client.top + (v - view.top) * ch / vh; };
  return {cx(r.left), cy(r.top), cx(r.right), cy(r.bottom)};
}

void AvgNameDialog::Update() {
  // Redraw runs first because it sets caretX_ and caretY_.
  if (dirty_) Redraw();
  const bool editing = !closed_ && warnings_.empty() && (focus_ == FAMILY || focus_ == GIVEN);
  const std::int32_t t = blink_.GetTime();
  // Shown in even half-periods: t from 0 to 499 shows it, 500 to 999 hides it. Changed restarts
  // blink_ at 0 so the caret shows right after any edit.
  caret_->SetVisible(editing && t / kBlinkMs % 2 == 0);
  // Asks for a wake-up at the next boundary, so t = 730 notes 1000.
  if (editing) blink_.NoteChangeAt(t - t % kBlinkMs + kBlinkMs);
  caret_->SetPosition(caretX_, caretY_, 0);
}

void AvgNameDialog::Redraw() {
  // The whole face is rebuilt each time; if the picture cannot be made the old face stays.
  dirty_ = false;
  ref_ptr<IGBg> bg = CreateBlankBg(kWidth, kHeight, false, false);
  if (!bg || !bg->GetPixels()) return;
  bg->Fill(kPanel, nullptr);
  bg->FillRect(kCaptionBar, 255, &kCaption, nullptr, BG_BLEND_NORMAL);
  const BgRect whole{0, 0, kWidth, kHeight};
  Frame(bg.get(), whole, 1, kRim);
  Centred(bg.get(), SJ("名前を入力してください"), kCaption, 255);
  Centred(bg.get(), SJ("姓"), BgRect{14, 30, 134, 54}, 255);
  Centred(bg.get(), SJ("名"), BgRect{156, 30, 276, 54}, 255);

  for (Item item : {FAMILY, GIVEN}) {
    const BgRect r = ItemRect(item);
    bg->FillRect(kFieldFace, 255, &r, nullptr, BG_BLEND_NORMAL);
    const bool focused = focus_ == item && warnings_.empty();
    Frame(bg.get(), r, focused ? 2 : 1, focused ? kFocusRim : kFieldRim);
    const Field& f = fields_[item];
    std::string before, after;
    // Splits the characters at the caret so the composition can be drawn between the two parts.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(f.chars.size()); ++i) (i < f.caret ? before : after) += f.chars[i];
    const std::string composing = focus_ == item ? composition_ : std::string();
    ref_ptr<IGBg> b = Text(before), c = Text(composing), a = Text(after);
    const BgRect inner{r.left + 3, r.top + 2, r.right - 3, r.bottom - 2};
    const std::int32_t wb = WidthOf(b.get()), wc = WidthOf(c.get());
    // Scrolled so that the caret (after the composition) stays inside the field.
    const std::int32_t room = inner.right - inner.left - 4;
    const std::int32_t scroll = std::max(0, wb + wc - room);
    std::int32_t x = inner.left + 2 - scroll;
    // At least 16 so an empty field still centres its caret.
    const std::int32_t textH = std::max({HeightOf(b.get()), HeightOf(c.get()), HeightOf(a.get()), 16});
    const std::int32_t y = r.top + (r.bottom - r.top - textH) / 2;
    if (b) bg->Blt(b.get(), x, y, 255, nullptr, nullptr, &inner, BG_BLEND_NORMAL);
    x += wb;
    if (c) {
      bg->Blt(c.get(), x, y, 255, nullptr, nullptr, &inner, BG_BLEND_NORMAL);
      const BgRect underline{x, y + textH, x + wc, y + textH + 1};
      bg->FillRect(0xFFFFFFFF, 255, &underline, &inner, BG_BLEND_NORMAL);
    }
    x += wc;
    if (a) bg->Blt(a.get(), x, y, 255, nullptr, nullptr, &inner, BG_BLEND_NORMAL);
    if (focus_ == item) {
      // Kept inside the field's right edge even when text runs past it.
      caretX_ = std::min(x, inner.right - 2);
      caretY_ = r.top + 5;
    }
  }
  for (Item item : {OK, CANCEL}) {
    const BgRect r = ItemRect(item);
    // A disabled OK is drawn on the darker face with its label at opacity 110.
    const bool enabled = item != OK || IsOkEnabled();
    bg->FillRect(enabled ? kButtonFace : kButtonOff, 255, &r, nullptr, BG_BLEND_NORMAL);
    const bool focused = focus_ == item && warnings_.empty();
    Frame(bg.get(), r, focused ? 2 : 1, focused ? kFocusRim : kRim);
    Centred(bg.get(), item == OK ? std::string("OK") : std::string(SJ("キャンセル")), r, enabled ? 255 : 110);
  }
  if (!warnings_.empty()) {
    // The warning is modal inside the dialog: it covers the fields until it is answered.
    bg->FillRect(kWarningFace, 255, &kWarningPanel, nullptr, BG_BLEND_NORMAL);
    bg->FillRect(0xFF8A4A50, 255, &kWarningCaption, nullptr, BG_BLEND_NORMAL);
    Frame(bg.get(), kWarningPanel, 2, 0xFFFFB0A0);
    Centred(bg.get(), warnings_.front().caption, kWarningCaption, 255);
    const std::string& text = warnings_.front().text;
    std::int32_t y = 60;
    // The bound start <= size still yields a last line after a trailing newline; an empty line
    // draws nothing. Lines are 22 apart from y 60.
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      Centred(bg.get(), text.substr(start, end - start), BgRect{14, y, 306, y + 22}, 255);
      y += 22;
      start = end + 1;
    }
    const BgRect ok = WarningOkRect();
    bg->FillRect(kButtonFace, 255, &ok, nullptr, BG_BLEND_NORMAL);
    Frame(bg.get(), ok, 2, kFocusRim);
    Centred(bg.get(), "OK", ok, 255);
  }
  face_->SetImage(bg.get());
  face_->Invalidate(0);
  // Restarting text input on each redraw moves the input method's window along with the caret.
  if (!closed_ && (focus_ == FAMILY || focus_ == GIVEN)) platform::GetBackend().StartTextInput(CaretRect());
}

AvgNameDialog* CurrentNameDialog() { return g_dialog; }

// Only the open dialog's own handle reaches it; stale handles are ignored.
bool NameDialogMessage(std::intptr_t dialog, const platform::Msg& msg) {
  return g_dialog && dialog == g_handle && g_dialog->HandleMessage(msg);
}

// Returns 0 without a root, with a dialog already open, or when adding fails. Otherwise it centres
// the dialog on 800 x 600 and returns a new handle.
std::int32_t OpenNameDialog() {
  VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
  if (!root || g_dialog) return 0;
  ref_ptr<AvgNameDialog> dialog(new AvgNameDialog);
  dialog->SetPosition(400 - AvgNameDialog::kWidth / 2, 300 - AvgNameDialog::kHeight / 2, 0);
  if (FAILED(root->AddChild(dialog.get(), kOrder))) return 0;
  root->SetModalScope(dialog.get());
  g_dialog = dialog.get();
  g_held = dialog;
  g_handle = g_nextHandle++;
  AppClass::SetDialogMessageProc(&NameDialogMessage);
  platform::GetBackend().StartTextInput(dialog->CaretRect());
  return g_handle;
}

// Close runs on every way out of the loop. It clears the globals before detaching, and releases
// the dialog last through g_held. The three frames that follow run after the dialog is gone.
void RunNameDialogLoop() {
  // Also when quitting unwinds the loop: no routing, no text input, no dialog left behind.
  struct Close {
    ~Close() {
      AppClass::SetDialogMessageProc(nullptr);
      platform::GetBackend().StopTextInput();
      if (AvgNameDialog* d = g_dialog) {
        g_dialog = nullptr;
        g_handle = 0;
        if (VeskRootJob* root = d->GetRoot(); root && root->GetModalScope() == d) root->SetModalScope(nullptr);
        d->Detach();
        g_held.Reset();
      }
    }
  };
  {
    Close close;
    while (g_dialog && !g_dialog->IsClosed()) YieldFrame();
  }
  for (int i = 0; i < 3; ++i) YieldFrame();
}

/*
 * Builds the game's director on top of the engine's page director. Init registers the "system"
 * request and the game's commands on the application's player, then builds the fonts. SetupStage
 * and ReleaseStage create and drop the text and choice windows, and WriteSaveInfo copies the page
 * and the chapter into a save summary. SetupText reads the face and size adjustment from the
 * player's global database, makes four fonts, swaps some character codes for pictures and
 * registers every speaker-style, shadow and choice font id. OnConfigChanged repeats SetupText and
 * then refreshes the text window.
 */
#include "adv/game/director.h"

#include <cstdlib>
#include <string>

#include "adv/game/system_commands.h"
#include "adv/game/system_menu.h"
#include "adv/widgets/scenario_player.h"
#include "adv/widgets/text_fonts.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/shortcuts.h"
#include "platform/sjis.h"
#include "presentation/image/load_bg.h"
#include "presentation/text/decoration.h"
#include "presentation/text/font_maker.h"
#include "presentation/text/startup_fonts.h"

namespace {

// Speaker-style markup: white text with a black one-pixel shadow and a one-pixel black edge, then
// a zero-size edge and no blur.
constexpr const char* kStyleDecoration =
    "<font color=FFFFFFFF color2=FFFFFFFF><shadow color=000000FF color2=000000FF dx=1 dy=1>"
    "<edge color=000000FF color2=000000FF size=1><edge color=00000000 color2=00000000 size=0><blur x=0 y=0>";
// Shadow fonts share the text and ruby fonts' sizes and add a two-pixel edge with a 15 by 4 blur.
constexpr const char* kShadowDecoration = "<edge color=000000CF color2=000000CF size=2><blur x=15 y=4>";
constexpr const char* kChoiceDecoration = "<font color=000000FF><edge size=2 color=FFFFFFFF>";

// When the engine makes no font, the null ref_ptr is returned as it is and the registrations below
// receive null.
ref_ptr<IGFont> NewFont(std::int32_t size, const char* face) {
  ref_ptr<IGFont> font = CreateFontObject();
  if (font) font->SetFace(size, face, 4);
  return font;
}

// A picture drawn in place of the character; a picture that does not load leaves the font's own.
void SetGlyphPicture(IGFont* font, std::uint16_t code, const char* path) {
  if (!font) return;
  ref_ptr<IGBg> picture = LoadBg(path, 5);
  if (picture) font->SetGlyphImage(code, picture.get(), nullptr);
}

}  // namespace

AvgDirector::AvgDirector(bool galleryMode) : galleryMode_(galleryMode) {}

AvgDirector::~AvgDirector() = default;

HRESULT AvgDirector::Init(IGScPlayer* player) {
  VeskScDirector::Init(player);
  // The request and commands go on the player from GetScenarioPlayer, which may differ from the
  // player passed in; without one only the fonts are set up.
  if (IGScPlayer* app = GetScenarioPlayer()) {
    app->RegisterRequest("system", MakeCallbackProc(&AvgDirector::OnSystemCommand, this).get());
    RegisterSystemCommands(app);
  }
  SetupText();
  return 0;
}

HRESULT AvgDirector::WriteSaveInfo(IGCDBNode* node) {
  IGScPlayer* player = GetPlayer() ? GetPlayer() : GetScenarioPlayer();
  if (!node || !player) return 0;
  if (IGCDBNode* page = player->GetPageNode()) node->GetNode("page")->CopyFrom(page);
  if (IGCDBNode* local = player->GetLocalDB()) node->GetNode("chaptor")->CopyFrom(local->GetNode("/system/chaptor"));
  return 0;
}

HRESULT AvgDirector::SetupStage() {
  VeskScDirector::SetupStage();
  YieldFrame();
  textWindow_ = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(this));
  SetTextWindow(textWindow_.get());
  // The base class's SetVisible is called by name, so any override in the text window is bypassed.
  textWindow_->VeskSprite::SetVisible(false);
  menuWindow_ = ref_ptr<AVG_MenuWindow>(new AVG_MenuWindow(this));
  SetMenuWindow(menuWindow_.get());
  return 0;
}

HRESULT AvgDirector::ReleaseStage() {
  if (textWindow_) textWindow_->VeskSprite::SetVisible(false);
  // The engine's window pointers are cleared while the windows are still held, before the
  // references are dropped below.
  SetTextWindow(nullptr);
  SetMenuWindow(nullptr);
  textWindow_.Reset();
  menuWindow_.Reset();
  VeskScDirector::ReleaseStage();
  return 0;
}

void AvgDirector::OnConfigChanged() {
  SetupText();
  if (textWindow_) textWindow_->ApplyConfig();
}

VESK_SC_SEQ_RESULT AvgDirector::OnSystemCommand(const char*, const char*, IGScPlayer*) {
  RunToolbarSystemMenu();
  return SC_SEQ_CONTINUE;
}

void AvgDirector::SetupText() {
  std::string face = SJ("ＭＳ ゴシック");
  std::int32_t adjustment = 0;
  // Without a player the default face stays and counts as named; with one the configured face
  // replaces it, and atoi reads a non-numeric adjustment as 0.
  if (IGScPlayer* player = GetPlayer() ? GetPlayer() : GetScenarioPlayer()) {
    IGCDBNode* global = player->GetGlobalDB();
    face = global->GetString("/config/screen/textfont")->Get();
    adjustment = std::atoi(global->GetString("config/screen/textsize_adj")->Get());
  }
  // The ruby size depends on whether a face was configured: a named face gives 10, while an empty
  // one falls back to the default face at 18.
  const bool named = !face.empty();
  if (!named) face = SJ("ＭＳ ゴシック");
  ref_ptr<IGFont> ruby = NewFont(named ? 10 : 18, face.c_str());
  ref_ptr<IGFont> choice = NewFont(18, face.c_str());
  ref_ptr<IGFont> font20 = NewFont(20, face.c_str());
  // The adjustment adds to 24: "-3" gives 21 and "3" gives 27.
  ref_ptr<IGFont> text = NewFont(24 + adjustment, face.c_str());

  SetGlyphPicture(font20.get(), 0x81A5, "parts/gaiji/heart20.pgx");
  SetGlyphPicture(text.get(), 0x81A5, "parts/gaiji/heart24.pgx");
  SetGlyphPicture(ruby.get(), 0x819C, "parts/gaiji/dot.pgx");
  SetGlyphPicture(text.get(), 0x9887, "parts/gaiji/dash.pgx");
  if (IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(SID_FontMaker)) {
    IGFont* system16 = nullptr;
    // The font that GetFontInfo hands out is released once its glyph picture is set.
    if (SUCCEEDED(maker->GetFontInfo(FONTID_System16, &system16, nullptr)) && system16) {
      SetGlyphPicture(system16, 0x81A5, "parts/gaiji/heart16.pgx");
      system16->Release();
    }
  }

  for (int i = 0; i < kSpeakerStyleCount; ++i) {
    RegisterDecoratedFont(TextFontIds[i], text.get(), kStyleDecoration);
    RegisterDecoratedFont(NameFontIds[i], text.get(), kStyleDecoration);
    RegisterDecoratedFont(RubyFontIds[i], ruby.get(), kStyleDecoration);
  }
  RegisterDecoratedFont(TextShadowFontId, text.get(), kShadowDecoration);
  RegisterDecoratedFont(RubyShadowFontId, ruby.get(), kShadowDecoration);
  RegisterDecoratedFont(ChoiceFontId, choice.get(), kChoiceDecoration);
}

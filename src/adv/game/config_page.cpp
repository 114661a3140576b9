/*
 * Builds the pages of the settings screen from a static table. BuildConfigPage picks the page
 * class by name, sets its column geometry, and for each table row adds a caption and one bound
 * control in the current row before moving to the next. Items keep only a column and a row, which
 * LayoutItems turns into pixel positions from the page's cell size. Each frame, Apply reports
 * whether a list is open and the first changed alias. The screen and volume subclasses act on that
 * alias by re-applying the text window or playing a sample. List choices come either from the
 * table's "caption=value|…" strings, converted to Shift-JIS, or from the font maker's list.
 */
#include "adv/game/config_page.h"

#include <algorithm>

#include "adv/game/director.h"
#include "adv/widgets/message_box.h"
#include "adv/widgets/scenario_player.h"
#include "adv/widgets/text_window.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/sprite_pattern.h"
#include "presentation/text/font_maker.h"
#include "core/instance_mng.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "sound/se_mng.h"
#include "stage/sc_voice_mng.h"


// Only the cell size, in elements 2 and 3, is read by LayoutItems; the defaults of 1 keep
// positions defined before SetLayout is called.
void AvgConfigPage::SetLayout(std::int32_t columns, std::int32_t rows, std::int32_t cellWidth,
                              std::int32_t cellHeight) {
  layout_[0] = columns;
  layout_[1] = rows;
  layout_[2] = cellWidth;
  layout_[3] = cellHeight;
}

// Every item, captions included, takes an index and the current row. Order -1 gives 101 - n, n
// counting this item. On the first row, the caption is index 0 at order 0 and its list is index 1
// at order 99.
std::int32_t AvgConfigPage::Attach(AvgCfgParts* item, std::int32_t column, std::int32_t order) {
  items_.push_back(Entry{ref_ptr<AvgCfgParts>(item), column, row_});
  const std::int32_t n = static_cast<std::int32_t>(items_.size());
  AddChild(item, order == -1 ? 101 - n : order);
  return n - 1;
}

// The caption's index is dropped. items_ holds its own reference, so the caption outlives the
// local ref_ptr.
void AvgConfigPage::AddCaption(const char* text) {
  ref_ptr<AvgCfgParts> caption(new AvgCfgParts());
  caption->SetSize(columns_.captionWidth, columns_.captionHeight);
  caption->Setup(text, kConfigFont, kConfigRubyFont);
  Attach(caption.get(), columns_.caption, 0);
}

std::int32_t AvgConfigPage::AddList(const char* key, const char* alias) {
  ref_ptr<AvgCfgList> list(new AvgCfgList(alias));
  list->Bind(key);
  list->SetSize(columns_.listWidth, columns_.listHeight);
  // The returned index is what AddChoices and AddFontChoices pass to AddChoiceToItem.
  return Attach(list.get(), columns_.list, -1);
}

std::int32_t AvgConfigPage::AddScrollList(const char* key, std::int32_t rows, const char* alias) {
  ref_ptr<AvgCfgList2> list(new AvgCfgList2(rows, alias));
  list->Bind(key);
  list->SetSize(columns_.listWidth, columns_.listHeight);
  return Attach(list.get(), columns_.list, -1);
}

void AvgConfigPage::SetupSlider(AvgCfgSlider* slider, const char* key, const char* alias, std::int32_t min,
                                std::int32_t max, std::int32_t step, std::int32_t defaultValue) {
  // Shared by both slider kinds: the key, the range with its step, the default and the alias.
  // Sliders go into the slider column at order 0.
  slider->Bind(key);
  slider->Slider()->SetRangeX(min, max, step);
  slider->SetDefaultValue(defaultValue);
  slider->SetAlias(alias);
  Attach(slider, columns_.slider, 0);
}

void AvgConfigPage::AddSlider(const char* key, const char* alias, std::int32_t min, std::int32_t max,
                              std::int32_t step, std::int32_t defaultValue) {
  ref_ptr<AvgCfgSlider> slider(new AvgCfgSlider());
  SetupSlider(slider.get(), key, alias, min, max, step, defaultValue);
}

void AvgConfigPage::AddSliderWithButton(const char* key, const char* alias, std::int32_t min, std::int32_t max,
                                        std::int32_t step, IGBg* buttonSheet, std::int32_t buttonPattern,
                                        std::int32_t defaultValue) {
  // The test button comes from the given sheet and pattern. The slider gets it before SetupSlider,
  // and its place is the columns' button point moved by -10, -9.
  ref_ptr<VeskBasicButton> button(new PatternButton(buttonSheet, buttonPattern, VESK_BUTTON_PULSE, true));
  ref_ptr<AvgCfgSlider2> slider(new AvgCfgSlider2(button.get(), alias));
  SetupSlider(slider.get(), key, alias, min, max, step, defaultValue);
  slider->SetTestButton(columns_.buttonX - 10, columns_.buttonY - 9);
}

void AvgConfigPage::AddChoiceToItem(std::int32_t index, const char* caption, const char* value, bool isDefault) {
  if (index < 0 || index >= static_cast<std::int32_t>(items_.size())) return;
  // The dynamic_cast limits choices to items of type AvgCfgList or one derived from it; captions
  // and sliders ignore the call.
  if (auto* list = dynamic_cast<AvgCfgList*>(items_[index].item.get())) list->AddChoice(caption, value, isDefault);
}

void AvgConfigPage::LayoutItems() {
  const std::int32_t cellWidth = layout_[2], cellHeight = layout_[3];
  for (Entry& entry : items_) {
    std::int32_t w = 0, h = 0;
    entry.item->GetSize(&w, &h);
    // x is the column times the cell width; y centres the item in its row. For example, a cell
    // height of 32, row 2 and item height 20 give 64 + 16 - 10 = 70.
    entry.item->SetPosition(cellWidth * entry.column, cellHeight * entry.row + cellHeight / 2 - h / 2, 0);
  }
}

std::string AvgConfigPage::Apply(bool* popupOpen) {
  bool open = false;
  std::string changed;
  for (Entry& entry : items_) {
    if (entry.item->IsActive()) open = true;
    // Every item is checked for an open list, but once a name is found, later items are not asked
    // for theirs.
    if (changed.empty()) changed = entry.item->GetChangedName();
  }
  if (popupOpen) *popupOpen = open;
  return changed;
}

void AvgConfigPage::ResetToDefaults() {
  for (Entry& entry : items_) entry.item->ResetToDefault();
}

ref_ptr<AvgConfigPage> CreateConfigPage() { return ref_ptr<AvgConfigPage>(new AvgConfigPage()); }

void ReapplyTextWindow() {
  IGScPlayer* player = GetScenarioPlayer();
  // Each link may be missing, as on the title with no director. Any gap returns before the
  // director's text setup and the window's config.
  auto* director = player ? dynamic_cast<AvgDirector*>(player->GetDirector()) : nullptr;
  auto* window = director ? dynamic_cast<AVG_TextWindow*>(director->GetTextWindow()) : nullptr;
  if (!window) return;
  director->SetupText();
  window->ApplyConfig();
}

std::string AvgConfigPage_Screen::Apply(bool* popupOpen) {
  std::string changed = AvgConfigPage::Apply(popupOpen);
  // Only these three aliases re-apply the text window; any other change is returned untouched.
  if (changed == "textfont" || changed == "textsize_adj" || changed == "textwindow_alpha") ReapplyTextWindow();
  return changed;
}

void AvgConfigPage_Screen::ResetToDefaults() {
  AvgConfigPage::ResetToDefaults();
  ReapplyTextWindow();
}

AvgConfigPage_Volume::AvgConfigPage_Volume() : voices_(new VeskScVoiceMng(GetScenarioPlayer())) {}

AvgConfigPage_Volume::~AvgConfigPage_Volume() = default;

std::string AvgConfigPage_Volume::Apply(bool* popupOpen) {
  std::string changed = AvgConfigPage::Apply(popupOpen);
  // The chime plays only when a sound-effect manager exists; a music or list change plays nothing
  // here.
  if (changed == "se") {
    if (IGSeMng* se = GetSeMng()) se->PlayStream("se/chime_entrance.wav", 0, nullptr);
  } else if (changed == "voice") {
    // The clock's parity picks which speaker's sample plays.
    const FeaturedSpeaker& speaker = GetFeaturedSpeaker(platform::NowMs() % 2 == 1 ? 0 : 1);
    // An odd millisecond count plays speaker 0 and an even one speaker 1; 5001 picks index 0.
    voices_->Prepare(speaker.voice.c_str(), SJ("マスターボリューム"), 0);
    voices_->PlayAll();
  } else {
    for (int i = 0; i < kFeaturedSpeakers; ++i) {
      const FeaturedSpeaker& speaker = GetFeaturedSpeaker(i);
      // An empty name matches no speaker. Otherwise only the speaker whose alias equals it plays,
      // under its own name.
      if (changed.empty() || changed != speaker.alias) continue;
      voices_->Prepare(speaker.voice.c_str(), speaker.name.c_str(), 0);
      voices_->PlayAll();
    }
  }
  return changed;
}

const FeaturedSpeaker& GetFeaturedSpeaker(int index) {
  // Built once on first use, with the names converted to Shift-JIS then.
  static const FeaturedSpeaker speakers[kFeaturedSpeakers] = {
      {platform::SjisText("小夜"), "sayo", "sayo_sample.wav"},
      {platform::SjisText("真白"), "mashiro", "mashiro_sample.wav"},
      {platform::SjisText("紬"), "tsumugi", "tsumugi_sample.wav"},
      {platform::SjisText("詩織"), "shiori", "shiori_sample.wav"},
  };
  // Out-of-range indices clamp to the ends: -1 gives 0, 9 gives 3.
  return speakers[std::clamp(index, 0, kFeaturedSpeakers - 1)];
}

namespace {

enum Kind { LIST, SCROLL_LIST, SLIDER, SLIDER_BUTTON };

// A row of the table. Choices are "caption=value" separated by "|"; a caption ending in "★" is
// the default. Texts are UTF-8 here and Shift-JIS in the database.
struct Row {
  // A null caption marks a speaker row; its caption, key and alias come from the next featured
  // speaker.
  const char* caption;
  Kind kind;
  const char* key;
  const char* alias;
  const char* choices;
  // Read only for the two slider kinds.
  std::int32_t min = 0, max = 0, defaultValue = 0;
};

struct PageTable {
  const char* name;
  std::int32_t tabPattern;
  // Field order is caption, list and slider columns, caption size, list size, button point. So the
  // screen page puts captions in column 0 and lists in column 13, with 270×32 captions, 300×28
  // lists and the button at 240, 0.
  AvgConfigPage::Columns columns;
  std::vector<Row> rows;
};

const std::vector<PageTable>& Table() {
  static const std::vector<PageTable> table = {
      {"screen",
       0,
       {0, 13, 15, 270, 32, 300, 28, 240, 0},
       {
           {"ディスプレーモード", LIST, "/config/screen/screen", "",
            "ウインドウモード★=window|フルスクリーンモード(16bit)=full16|フルスクリーンモード(32bit)=full32"},
           {"文字速度", LIST, "/config/screen/text_speed", "", "高速=high|通常★=normal"},
           {"画面演出", LIST, "/config/screen/screen_effect", "", "高速=high|通常★=normal"},
           {"テキストウィンドウ濃度", LIST, "/config/screen/textwindow_alpha", "textwindow_alpha",
            "濃い=1|通常★=0|薄い=-1"},
           {"本文で使用するフォント", SCROLL_LIST, "/config/screen/textfont", "textfont", ""},
           {"文字サイズ調節", LIST, "/config/screen/textsize_adj", "textsize_adj",
            "拡大＋３=3|拡大＋２=2|拡大＋１=1|標準★=0|縮小－１=-1|縮小－２=-2|縮小－３=-3"},
       }},
      {"input",
       1,
       {0, 15, 15, 300, 32, 250, 28, 240, 0},
       {
           {"マウスカーソル自動移動", LIST, "/config/screen/mouse_move", "", "有り=enable|無し★=disable"},
           {"マウスカーソル自動消去", LIST, "/config/screen/mouse_hide", "",
            "２秒=2sec|５秒★=5sec|１０秒=10sec|無し=disable"},
           {"メッセージスキップ", LIST, "/config/avg/message_skip", "", "既読メッセージのみ★=readonly|すべて=all"},
           {"履歴表示時、画面表示も変更する", LIST, "/config/history/screen_replay", "", "有効★=enable|無効=disable"},
           {"履歴表示時、音声を自動再生する", LIST, "/config/history/voice_auto_replay", "",
            "有効★=enable|無効=disable"},
           {"オートプレイでの改ページウェイト", SLIDER, "/config/avg/autoplay_speed", "autoplay_spd", "", -5, 5, 0},
           {"ＣＰＵ使用率", LIST, "/config/system/cpu_share", "",
            "低い=-2|低め=-1|通常★=0|高め=1|高い=2|制御無し=max"},
           {"セーブデータ履歴最大数", LIST, "/config/system/max_save/history", "",
            "無制限=infinite|５００=500|２００=200|１００★=100|５０=50|無し=0"},
           {"オートセーブ履歴最大数", LIST, "/config/system/max_save/autosave", "",
            "無制限=infinite|１００=100|３０=30|２０★=20|１０=10|無し=0"},
           {"マウス右ボタンカスタマイズ", LIST, "/config/key_config/right_button", "",
            "メッセージスキップ=message_skip|システムメニュー=system_menu|ウインドウ消去★=window_hide|"
            "次の選択肢へ飛ばす=skip_to_menu|オートプレイ=autoplay|ミュート切り替え=mute_switch"},
           {"マウス中ボタンカスタマイズ", LIST, "/config/key_config/middle_button", "",
            "メッセージスキップ=message_skip|システムメニュー=system_menu|ウインドウ消去=window_hide|"
            "次の選択肢へ飛ばす=skip_to_menu|オートプレイ★=autoplay|ミュート切り替え=mute_switch"},
       }},
      {"volume",
       2,
       {0, 9, 9, 180, 32, 300, 28, 270, 8},
       {
           {"音楽ボリューム", SLIDER, "/config/volume/bgm", "bgm", "", -10, 0, -5},
           {"効果音ボリューム", SLIDER_BUTTON, "/config/volume/se", "se", "", -10, 0, -2},
           {"音声ボリューム", SLIDER_BUTTON, "/config/volume/voice", "voice", "", -10, 0, -2},
           {nullptr, SLIDER_BUTTON, nullptr, nullptr, "", -10, 0, 0},  // speaker 1
           {nullptr, SLIDER_BUTTON, nullptr, nullptr, "", -10, 0, 0},  // speaker 2
           {nullptr, SLIDER_BUTTON, nullptr, nullptr, "", -10, 0, 0},  // speaker 3
           {nullptr, SLIDER_BUTTON, nullptr, nullptr, "", -10, 0, 0},  // speaker 4
           {"音声再生時の音楽音量", LIST, "/config/avg/music_over_voice", "",
            "大幅に下げる=down_more|少し下げる=down|下げない★=disable"},
       }},
  };
  return table;
}

void AddChoices(AvgConfigPage& page, std::int32_t index, const std::string& choices) {
  const std::string star = "★";
  std::size_t start = 0;
  // A trailing "|" adds nothing, since start then equals the size; an empty string adds no choice.
  while (start < choices.size()) {
    std::size_t end = choices.find('|', start);
    if (end == std::string::npos) end = choices.size();
    const std::string choice = choices.substr(start, end - start);
    // The last "=" splits the choice. Without one, npos + 1 wraps to 0, so the whole text is both
    // caption and value.
    const std::size_t eq = choice.rfind('=');
    std::string caption = choice.substr(0, eq);
    const std::string value = choice.substr(eq + 1);
    // The star is matched on the UTF-8 bytes before conversion. "通常★=normal" gives the caption
    // "通常", the value "normal" and isDefault true.
    const bool isDefault = caption.size() >= star.size() && caption.compare(caption.size() - star.size(), star.size(), star) == 0;
    if (isDefault) caption.resize(caption.size() - star.size());
    page.AddChoiceToItem(index, platform::ToSjis(caption).c_str(), value.c_str(), isDefault);
    start = end + 1;
  }
}

// Every Japanese face the font maker found, in byte order; the system gothic face is the default.
void AddFontChoices(AvgConfigPage& page, std::int32_t index) {
  // Without a font maker, a font list or its "fontlist" node, the list stays empty and no choice
  // is added.
  IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(SID_FontMaker);
  IGCDBNode* root = maker ? maker->GetFontList() : nullptr;
  IGCDBNode* list = root ? root->GetNode("fontlist") : nullptr;
  std::vector<std::string> names;
  if (list) {
    CDBEnum* position = list->BeginNodes();
    while (IGCDBNode* node = list->NextNode(position)) names.emplace_back(node->GetName());
    list->EndNodes(position);
  }
  // Sorted by raw Shift-JIS bytes; only a face equal to the converted gothic name is marked as the
  // default.
  std::stable_sort(names.begin(), names.end());
  const std::string gothic = platform::SjisText("ＭＳ ゴシック");
  for (const std::string& name : names) page.AddChoiceToItem(index, name.c_str(), name.c_str(), name == gothic);
}

}  // namespace

ref_ptr<AvgConfigPage> BuildConfigPage(const std::string& name, std::int32_t* tabPattern) {
  const auto& table = Table();
  auto it = std::find_if(table.begin(), table.end(), [&name](const PageTable& p) { return name == p.name; });
  // An unknown name returns null before any page or sheet is made.
  if (it == table.end()) return {};
  ref_ptr<AvgConfigPage> page;
  if (name == "screen")
    page = ref_ptr<AvgConfigPage>(new AvgConfigPage_Screen());
  else if (name == "volume")
    page = ref_ptr<AvgConfigPage>(new AvgConfigPage_Volume());
  else
    page = CreateConfigPage();
  if (tabPattern) *tabPattern = it->tabPattern;
  page->SetColumns(it->columns);
  // One button sheet per page, shared by every slider with a button; pattern 7 of it is their test
  // button.
  ref_ptr<IGBg> buttons = LoadBg("pic/parts/common/cmn_buttons.pgx", 5);
  int speaker = 0;
  for (const Row& row : it->rows) {
    std::string caption = row.caption ? platform::ToSjis(row.caption) : std::string();
    std::string key = row.key ? row.key : "";
    std::string alias = row.alias ? row.alias : "";
    // Speaker rows use the speaker counter in table order. The key is "/config/volume/name/"
    // followed by the Shift-JIS name.
    if (!row.caption) {
      const FeaturedSpeaker& s = GetFeaturedSpeaker(speaker++);
      caption = s.name;
      key = "/config/volume/name/" + s.name;
      alias = s.alias;
    }
    page->AddCaption(caption.c_str());
    switch (row.kind) {
      case LIST:
        AddChoices(*page, page->AddList(key.c_str(), alias.c_str()), row.choices);
        break;
      case SCROLL_LIST:
        // The font list shows 10 rows and takes its choices from the font maker, not from the
        // table.
        AddFontChoices(*page, page->AddScrollList(key.c_str(), 10, alias.c_str()));
        break;
      case SLIDER:
        page->AddSlider(key.c_str(), alias.c_str(), row.min, row.max, 1, row.defaultValue);
        break;
      case SLIDER_BUTTON:
        page->AddSliderWithButton(key.c_str(), alias.c_str(), row.min, row.max, 1, buttons.get(), 7, row.defaultValue);
        break;
    }
    // Advanced after each table row, so a row's caption and control share a row number.
    page->NextRow();
  }
  return page;
}

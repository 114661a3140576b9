// The configuration: its defaults and the global database built on them at start, the snapshot
// and restore of the settings screen, applying the settings (pointer hiding, processor share,
// screen mode, key bindings) through the frame host.
#include <cstring>

#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/scenario.h"

namespace {

// Each call makes a new, empty database node. The defaults, the global database and each snapshot
// get one of their own.
ref_ptr<IGCDBNode> NewNode() { return ref_ptr<IGCDBNode>(new VeskCDBNode()); }

struct StringDefault {
  const char* path;
  const char* value;  // UTF-8
};

// No entry sets "screen/screen", so that key is absent on a first start and after
// RestoreConfigDefaults until SnapshotConfig writes it.
constexpr StringDefault kStringDefaults[] = {
    {"screen/display", "window"},          {"screen/text_speed", "normal"},
    {"screen/screen_effect", "normal"},    {"screen/mouse_move", "disable"},
    {"screen/mouse_hide", "5sec"},         {"screen/textwindow_alpha", "0"},
    {"screen/toolbar_position", "bottom"}, {"screen/toolbar_fix", "free"},
    {"screen/textfont", "ＭＳ ゴシック"},  {"screen/textsize_adj", "0"},
    {"avg/message_skip", "readonly"},      {"avg/menu_auto_save", "disable"},
    {"avg/music_over_voice", "disable"},   {"avg/skip_after_menu", "stop"},
    {"avg/auto_after_menu", "stop"},       {"history/screen_replay", "enable"},
    {"history/voice_auto_replay", "enable"}, {"system/cpu_share", "0"},
    {"system/max_save/history", "100"},    {"system/max_save/autosave", "20"},
    {"key_config/right_button", "window_hide"}, {"key_config/middle_button", "autoplay"},
    {"screen/textcolor", "color"},         {"screen/textwindow", "window1"},
};

struct IntDefault {
  const char* path;
  std::int32_t value;
};

// These are stored with GetLong, so they read back as numbers; for example "config/volume/bgm"
// reads as -4.
constexpr IntDefault kIntDefaults[] = {
    {"avg/autoplay_speed", 0}, {"volume/master", 0}, {"volume/bgm", -4}, {"volume/se", -2}, {"volume/voice", -2},
};

// The keys are zero-padded. The loop in ApplyKeyConfig skips zeros, so an entry with {} still gets
// its repeat flag but no key.
struct KeyBinding {
  std::uint32_t action;
  bool repeat;
  std::int32_t keys[3];  // 0 ends the list
};

// Each action here has its binding removed before its keys are added, so afterwards it holds
// exactly these keys plus any mouse button the configuration gives it.
constexpr KeyBinding kKeyBindings[] = {
    {0x10000010, true, {13, 1}},        {0x10000011, false, {16}},
    {0x10000012, false, {17, 96}},      {0x10000013, false, {}},
    {0x10000014, false, {34, 33, 136}}, {0x10000015, true, {33, 136}},
    {0x10000016, true, {34, 137}},      {0x10000017, false, {32, 107}},
    {0x10000018, false, {9}},           {0x10000019, false, {80}},
    {0x1000001a, false, {}},            {0x1000001b, false, {27, 109, 107}},
    {0x10000020, false, {27, 2}},
};

// The action a mouse button is given besides its defaults; 0 for none.
std::uint32_t ButtonAction(const std::string& value) {
  // An unmatched value, such as "disable", gives 0 and no button key. The default right button
  // "window_hide" gives 0x10000017, which the test then finds with keys {32, 107, 2}.
  if (value == "system_menu") return 0x10000013;
  if (value == "window_hide") return 0x10000017;
  if (value == "message_skip") return 0x10000012;
  if (value == "skip_to_menu") return 0x10000018;
  if (value == "autoplay") return 0x10000019;
  if (value == "mute_switch") return 0x1000001a;
  return 0;
}

}  // namespace

IGScFrameHost* VeskScenario::FrameHost() { return observe_job_ ? observe_job_->Host() : nullptr; }

// The order matters: the defaults fill "config" first, the saved global file then overwrites them,
// and the table's global variables are defined last.
void VeskScenario::WriteConfigDefaults() {
  config_defaults_ = NewNode();
  for (const StringDefault& d : kStringDefaults)
    config_defaults_->GetString(d.path)->Set(platform::SjisText(d.value).c_str());
  for (const IntDefault& d : kIntDefaults) config_defaults_->GetLong(d.path)->Set(d.value);

  global_db_ = NewNode();
  DefineFlag("%memory%", false, 0, true);
  global_db_->RemoveNode("app");
  if (IGCDBNode* app = system_db_ ? system_db_->FindNode("app") : nullptr) global_db_->GetNode("app")->CopyFrom(app);
  global_db_->RemoveNode("config");
  global_db_->GetNode("config")->CopyFrom(config_defaults_.get());
  // The saved file is loaded only when global_savedata/init reads 0; any other value keeps the
  // plain defaults.
  if (ReadDbLong(system_db_.GetRaw(), "global_savedata/init") == 0) LoadGlobal();
  ForEachLong(table_db_.GetRaw(), "/variable/global",
              [this](const char* name, std::int32_t value) { DefineFlag(name, false, value, false); });
}

// The live display mode is written into "config/screen/screen" before the copy, so a later revert
// restores the mode too. With no host, "window" is recorded.
HRESULT VeskScenario::SnapshotConfig() {
  if (!global_db_) return E_FAIL;
  std::int32_t width = 0, height = 0, depth = 32;
  bool full = false;
  if (IGScFrameHost* host = FrameHost()) host->GetDisplayMode(width, height, depth, full);
  // Only depth 16 gives "full16"; a full screen at 24 or 32 bits is recorded as "full32".
  const char* mode = !full ? "window" : depth == 16 ? "full16" : "full32";
  global_db_->GetString("config/screen/screen")->Set(mode);
  config_snapshot_ = NewNode();
  if (IGCDBNode* config = global_db_->FindNode("config")) config_snapshot_->CopyFrom(config);
  return S_OK;
}

HRESULT VeskScenario::RestoreConfigDefaults() {
  if (!global_db_ || !config_defaults_) return E_FAIL;
  return global_db_->GetNode("config")->CopyFrom(config_defaults_.get());
}

HRESULT VeskScenario::ApplyKeyConfig() {
  IGScFrameHost* host = FrameHost();
  if (!host) return S_OK;
  for (const KeyBinding& b : kKeyBindings) host->RemoveBinding(b.action);
  for (const KeyBinding& b : kKeyBindings) host->SetRepeat(b.action, b.repeat);
  for (const KeyBinding& b : kKeyBindings)
    for (std::int32_t key : b.keys)
      if (key) host->AddKey(b.action, key);
  // The right button adds code 2 and the middle button adds 4. Because every action was just
  // reset, moving a button drops it from its old action: choosing "message_skip" removes 2 from
  // 0x10000017.
  if (std::uint32_t action = ButtonAction(ReadDbString(global_db_.GetRaw(), "config/key_config/right_button")))
    host->AddKey(action, 2);
  if (std::uint32_t action = ButtonAction(ReadDbString(global_db_.GetRaw(), "config/key_config/middle_button")))
    host->AddKey(action, 4);
  return S_OK;
}

HRESULT VeskScenario::ApplyConfig(bool revert) {
  if (!global_db_) return E_FAIL;
  if (revert && config_snapshot_) global_db_->GetNode("config")->CopyFrom(config_snapshot_.get());
  ApplyKeyConfig();
  IGScFrameHost* host = FrameHost();
  if (host) {
    const std::int32_t delay = CursorHideDelay(ReadDbString(global_db_.GetRaw(), "config/screen/mouse_hide"));
    // A negative result leaves the host's delay as it was; the test sees an empty value keep the
    // earlier 10000.
    if (delay >= 0) host->SetCursorHideDelay(delay);

    const std::string share = ReadDbString(global_db_.GetRaw(), "config/system/cpu_share");
    const struct {
      const char* value;
      std::int32_t active, inactive;
    } periods[] = {{"-2", 50, 100}, {"-1", 15, 50}, {"0", 5, 20}, {"1", 5, 10}, {"2", 0, 5}, {"max", 0, 0}};
    for (const auto& p : periods)
      if (share == p.value) host->SetTimerPeriods(p.active, p.inactive);

    std::int32_t width = 0, height = 0, depth = 32;
    bool full = false;
    // A switch is asked for only when the wanted mode differs from the current one. "full32"
    // accepts depth 24 as well as 32, and a window is asked for with depth 0.
    if (host->GetDisplayMode(width, height, depth, full)) {
      const std::string screen = ReadDbString(global_db_.GetRaw(), "config/screen/screen");
      if (screen == "full16" && !(full && depth == 16)) {
        host->SetDisplayMode(width, height, 16, true);
      } else if (screen == "full32" && !(full && (depth == 32 || depth == 24))) {
        host->SetDisplayMode(width, height, 32, true);
      } else if (screen == "window" && full) {
        host->SetDisplayMode(width, height, 0, false);
      }
    }
  }
  if (director_) director_->OnConfigChanged();
  // The snapshot is used up by one apply, so a later revert with no new SnapshotConfig applies the
  // configuration unchanged.
  config_snapshot_.Reset();
  // A reverted configuration is not saved; an applied one is written by SaveGlobal.
  if (!revert) SaveGlobal();
  return S_OK;
}

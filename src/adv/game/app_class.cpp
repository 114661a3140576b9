#include "adv/game/app_class.h"

#include <string>
#include <utility>
#include <vector>

#include "adv/game/config_screen.h"
#include "adv/game/director.h"
#include "adv/game/frame_host.h"
#include "adv/game/memory_screen.h"
#include "adv/game/save_load_screen.h"
#include "adv/game/system_commands.h"
#include "adv/game/toolbar.h"
#include "adv/game/window_icons.h"
#include "adv/widgets/message_box.h"
#include "adv/widgets/scenario_player.h"
#include "adv/widgets/system_fonts.h"
#include "core/class_ids.h"
#include "core/config_info.h"
#include "core/counter.h"
#include "core/data.h"
#include "core/diagnostics.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/shortcuts.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/sjis.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/image/load_bg.h"
#include "presentation/text/decoration.h"
#include "presentation/text/font.h"
#include "scenario/db_read.h"
#include "scenario/header_columns.h"
#include "scenario/scenario.h"
#include "sound/music_mng.h"
#include "sound/se_mng.h"
#include "storage/open_stream.h"
#include "storage/stream_mng.h"

#ifndef VESK_GAME_TITLE
#define VESK_GAME_TITLE "Vesk"
#endif
#ifndef VESK_APP_NAME
// Global save data is accepted only under this name: it must not change between releases.
#define VESK_APP_NAME "Tavelo_Vesk_Demo"
#endif
#ifndef VESK_FIRST_LABEL
#define VESK_FIRST_LABEL "start"
#endif

namespace {

AppClass* g_app = nullptr;
DialogMessageProc g_dialogProc = nullptr;

IGScPlayer* ApplicationPlayer() { return g_app ? g_app->Player().get() : nullptr; }

}  // namespace

AppClass::AppClass() {
  g_app = this;
  SetScenarioPlayerSource(&ApplicationPlayer);
}

AppClass::~AppClass() {
  if (g_app == this) {
    g_app = nullptr;
    SetScenarioPlayerSource(nullptr);
  }
  player_.Reset();
}

AppClass* AppClass::Current() { return g_app; }

void AppClass::SetDialogMessageProc(DialogMessageProc proc) { g_dialogProc = proc; }

namespace {

constexpr std::uint32_t kStartUpWaitMs = 1600;

// The plain scene cross-fade of every screen change here: the present screen frozen, then
// blended into what follows over ms.
void CrossFade(std::uint32_t ms) {
  PrepareSceneFade();
  ref_ptr<SfCrossFade> fade(new SfCrossFade(4));
  RunSceneFade(fade.get(), ms);
}

void StopMusic(std::uint32_t fadeOutMs) {
  if (IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(SID_MusicMng)) music->Stop(fadeOutMs);
}

ref_ptr<IGFont> SystemFont(std::int32_t points) {
  ref_ptr<IGFont> font = CreateFontObject();
  if (font) font->SetFace(points, SJ("ＭＳ ゴシック"), 4);
  return font;
}

// A picture that does not load leaves the font's own glyph.
void BindGlyphPicture(IGFont* font, std::uint16_t code, const char* path) {
  if (!font) return;
  if (ref_ptr<IGBg> picture = LoadBg(path, 5)) font->SetGlyphImage(code, picture.get(), nullptr);
}

std::string StreamText(IGStream* stream) {
  std::string text;
  char buffer[256];
  while (std::uint32_t n = stream->Read(buffer, sizeof buffer)) text.append(buffer, n);
  return text;
}

// The request of OnTellSaveFailures; no scenario posts it.
constexpr const char* kTellSaveFailures = "vesk_save_failed";

// Sets a flag for its own life, also when left by the quit exception.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
};

// What was not saved, and where to look: what is null or empty for the global save data, else
// the kind of a save stream kept in folder.
std::string SaveFailureText(const std::string& what, const std::string& folder) {
  if (what.empty()) return SJ("設定と既読の記録を保存できませんでした。\nsave フォルダに書き込めるか確かめてください");
  const std::string saved = what == "autosave" ? SJ("オートセーブ") : what == "history" ? SJ("セーブの履歴") : what;
  return FormatString(SJ("%sを保存できませんでした。\n%s フォルダに書き込めるか確かめてください"), saved.c_str(),
                      folder.c_str());
}

}  // namespace

// Posts the request that tells a kept notice once a page of a run waits for the reader (its
// wait cursor up) and nothing else is asked: the page's wait takes it as it takes the toolbar's
// requests, so the notice stands over the page as theirs do. A request of the player's that
// replaces it before it is taken leaves the notice kept, and it is posted again.
class AppClass::NoticePoster : public VeskJob {
 public:
  explicit NoticePoster(AppClass* app) : app_(app) {}

  void Update() override {
    IGScPlayer* player = app_->player_.get();
    if (!app_->AnySaveFailureKept() || !player) return;
    auto* director = dynamic_cast<VeskScDirector*>(player->GetDirector());
    VeskScTextWindow* window = director ? director->GetTextWindow() : nullptr;
    if (!window || window->GetWaitMark() == 0) return;
    if (!player->AreRequestsEnabled() || player->IsRequestDisabled(kTellSaveFailures) ||
        player->IsProcessingRequest() || player->GetPendingRequest())
      return;
    player->PostRequest(kTellSaveFailures, "");
  }

 private:
  AppClass* app_;
};

void AppClass::RunTitleLoop() {
  VeskTimeCounter sinceStart;
  sinceStart.Set(0, 0);
  IGInterfaceMng* services = GetInterfaceMng();
  ref_ptr<AvgFrameHost> host(new AvgFrameHost(this));
  services->RegisterInstance(SID_ScFrameHost, host.get());
  struct Unfile {
    AppClass* app;
    IGInterfaceMng* services;
    // Also on the quit exception: the player goes before the services it uses.
    ~Unfile() {
      app->ReleasePlayer();
      services->RegisterInstance(SID_ScFrameHost, nullptr);
    }
  } unfile{this, services};

  if (InitGame() < 0) return;
  // Held here: the tree lets it go when the loop is left.
  ref_ptr<VeskJob> notices(new NoticePoster(this));
  GetRootJob()->AddChild(notices.get(), 0);
  IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
  while (sinceStart.GetTime() < static_cast<int>(kStartUpWaitMs) && !(input && input->IsAnyPressed())) {
    sinceStart.NoteChangeAt(static_cast<int>(kStartUpWaitMs));
    Frame();
  }
  TellGlobalSaveRead();

  int choice = 0;
  for (;;) {
    choice = RunTitleScreen(choice);
    ref_ptr<IGStream> pending;
    switch (choice) {
      case 1:
        CrossFade(1200);
        RunSession(nullptr);
        break;
      case 2:
        CrossFade(1200);
        RunSaveLoadScreen(1);
        if (SUCCEEDED(player_->GetPendingLoad(pending)) && pending) {
          player_->ClearPendingLoad();
          RunSession(pending.get());
        }
        break;
      case 3: {
        CrossFade(1200);
        ref_ptr<IGStream> quick = OpenStream("save/quick.sav");
        player_->SetPendingLoad(quick.get());
        if (SUCCEEDED(player_->GetPendingLoad(pending)) && pending) {
          player_->ClearPendingLoad();
          RunSession(pending.get());
        }
        break;
      }
      case 4:
        CrossFade(600);
        RunConfigScreen("", false);
        break;
      case 7:
        CrossFade(700);
        player_->Restart(nullptr);
        RunGalleryScreen();
        break;
      case 13:
        CrossFade(1200);
        return;
      default:
        break;
    }
  }
}

HRESULT AppClass::RunSession(IGStream* stream) {
  if (!player_) return E_FAIL;
  const ScopedFlag inGame(in_game_);
  SetupTextStyles();
  StopMusic(2000);
  ref_ptr<IGStream> toLoad(stream);
  for (;;) {
    if (toLoad) {
      player_->Restart(nullptr);
      if (FAILED(player_->Load(toLoad.get()))) {
        ShowGameNotice(SJ("ロードに失敗しました。\nファイルが壊れている可能性があります"), 3000);
        player_->SaveGlobal();
        return E_FAIL;
      }
      IGCDBNode* page = player_->GetPageNode();
      page->GetNode("effect/initial")->CopyFrom(page->GetNode("effect/continual"));
    } else {
      if (FAILED(player_->Restart(VESK_FIRST_LABEL))) return E_FAIL;
      ResetNewGameState();
    }
    toLoad.Reset();

    ref_ptr<AvgDirector> director(new AvgDirector(false));
    director->Start();
    ref_ptr<VeskJob> toolbar = CreateAvgToolBar();
    if (toolbar) GetRootJob()->AddChild(toolbar.get(), 40000);

    player_->GetSystemDB()->GetString("exit/code")->Set("");
    player_->Run(director.get());

    const std::string exitCode = player_->GetSystemDB()->GetString("exit/code")->Get();
    PrepareSceneFade();
    director->Stop();
    ref_ptr<IGStream> held = director->HeldStream();
    director.Reset();

    if (exitCode == "_AbortSubtitle_for_Memory_") {
      CrossFade(700);
      player_->Restart(nullptr);
      RunGalleryScreen();
      if (held && held->GetSize() > 0) player_->SetPendingLoad(held.get());
      else g_WarningBox.Printf("%s", SJ("サブタイトルへの復帰に失敗しました。タイトル画面へ戻ります。"));
    } else {
      StopMusic(1000);
      ref_ptr<SfCrossFade> fade(new SfCrossFade(4));
      RunSceneFade(fade.get(), 1000);
      player_->EnableRequests(true);
    }

    if (player_->HasPendingLoad()) {
      player_->GetPendingLoad(toLoad);
      player_->ClearPendingLoad();
      toolbar.Reset();
      continue;
    }
    toolbar.Reset();
    player_->SaveGlobal();
    return 0;
  }
}

namespace {

// The game cannot run on a data archive that does not read, nor without one "config.cfg" names:
// said once, by name, before the first file is looked for in it (each would say so again).
// Without a key the data are looked for under the key's own name, which may be missing.
void CheckDataPlaces(const ConfigInfo& config) {
  for (const char* key : {"pic", "scenario", "se", "voice", "music", "score"}) {
    const std::string named = config.Read((std::string("archive/") + key).c_str());
    const std::string place = named.empty() ? key : named;
    switch (ProbeDataPlace(GetStreamMng(), place.c_str())) {
      case DataPlace::BROKEN:
        FatalError(SJ("アーカイブが読めません。壊れている可能性があります (%s)"), place.c_str());
      case DataPlace::ABSENT:
        if (!named.empty()) FatalError(SJ("アーカイブが見つかりません (%s)"), place.c_str());
        break;
      case DataPlace::FOLDER:
      case DataPlace::ARCHIVE:
        break;
    }
  }
}

}  // namespace

HRESULT AppClass::InitGame() {
  ConfigInfo config("config.cfg");
  CheckDataPlaces(config);
  const std::string pic = config.Read("archive/pic");
  // Without a picture archive the parts stay where they are, rather than under the root folder.
  const std::string parts = pic.empty() ? std::string() : pic + "/parts/";
  if (IGStreamMng* streams = GetStreamMng()) {
    streams->SetAlternative("pic", pic.c_str());
    streams->SetAlternative("parts", parts.c_str());
  }
  SetupTextStyles();
  SetWindowIcons();

  ref_ptr<IGScPlayer> player;
  if (FAILED(CreateByClassId(CLSID_VeskScenario, player)) || !player) return E_FAIL;
  player_ = player;
  player_->SetSaveFailedProc(MakeCallbackProc(&AppClass::OnSaveFailed, this).get());
  ref_ptr<IGCDBNode> defaults(new VeskCDBNode());
  defaults->GetString("app/name")->Set(VESK_APP_NAME);
  defaults->GetLong("savedata/thumbnail")->Set(1);
  defaults->GetLong("savedata/thumbnail_size_cx")->Set(128);
  defaults->GetLong("savedata/thumbnail_size_cy")->Set(96);
  defaults->GetString("savestream/path")->Set("savestream");
  defaults->GetString("global_savedata/filename")->Set("save/data0000.sav");
  defaults->GetString("folder/scenario")->Set(config.Read("archive/scenario").c_str());
  defaults->GetString("folder/pic")->Set(pic.c_str());
  defaults->GetString("folder/se")->Set(config.Read("archive/se").c_str());
  defaults->GetString("folder/voice")->Set(config.Read("archive/voice").c_str());
  defaults->GetString("folder/music")->Set(config.Read("archive/music").c_str());
  defaults->GetString("folder/parts")->Set(parts.c_str());
  defaults->GetString("folder/score")->Set(config.Read("archive/score").c_str());
  const HRESULT initialized = player_->Initialize(defaults.get(), true);
  if (SUCCEEDED(initialized)) CheckScenarioFiles();
  player_->RegisterRequest(kTellSaveFailures, MakeCallbackProc(&AppClass::OnTellSaveFailures, this).get());
  player_->Restart(nullptr);
  // The ending counts itself into "exitcount", which the scenario can only write once it exists.
  GetExitCount();

  ShowLogos();

  AddExtraFolders(config.Read("archive/add"));

  // The player read the global save data as it started; the file may have been set aside since.
  const std::string global = player_->GetSystemDB()->GetString("global_savedata/filename")->Get();
  const GLOBAL_SAVE_READ read = player_->GetGlobalSaveRead(nullptr);
  // Without a global database (the tables failed) there is no game to prepare.
  if (IGCDBNode* globalDb = player_->GetGlobalDB(); globalDb && read != GLOBAL_SAVE_TAKEN) {
    globalDb->GetString("namemod/last_enter/first")->Set("");
    globalDb->GetString("namemod/last_enter/last")->Set("");
    g_DebugTrace.Printf(read == GLOBAL_SAVE_NOT_READ ? "no global save data %s; starting with the defaults"
                                                     : "global save data %s cannot be taken; starting with the defaults",
                        global.c_str());
  }
  RegisterSystemSounds();
  player_->SetFlag("%memory%", 0);
  return initialized;
}

void AppClass::AddExtraFolders(const std::string& list) {
  IGStreamMng* streams = GetStreamMng();
  if (!streams) return;
  std::size_t begin = 0;
  while (begin < list.size()) {
    std::size_t comma = list.find(',', begin);
    if (comma == std::string::npos) comma = list.size();
    const std::string entry = list.substr(begin, comma - begin);
    begin = comma + 1;
    // An empty entry would name the root folder's alias file.
    if (entry.empty()) continue;
    ref_ptr<IGStream> alias = OpenStream((entry + "/alias").c_str());
    if (!alias) continue;
    const std::string prefix = StreamText(alias.get());
    streams->AddAlternative(prefix.c_str(), entry.c_str());
  }
}

HRESULT AppClass::SetupTextStyles() {
  static constexpr const char* kPlain = "<font color=F2F8F9FF><edge size=1 color=1D3663FF>";
  static constexpr const char* kGradient =
      "<font color=FFFFFFFF color2=A5AAC5FF><edge size=1 color=969BB77F><shadow dx=1 dy=1 color=62769B7F>";
  ref_ptr<IGFont> font10 = SystemFont(10);
  ref_ptr<IGFont> font12 = SystemFont(12);
  ref_ptr<IGFont> font16 = SystemFont(16);
  ref_ptr<IGFont> font20 = SystemFont(20);
  BindGlyphPicture(font12.get(), 0x81A5, "parts/gaiji/heart12.pgx");
  BindGlyphPicture(font16.get(), 0x81A5, "parts/gaiji/heart16.pgx");
  RegisterDecoratedFont(SysFont10, font10.get(), kPlain);
  RegisterDecoratedFont(SysFont12, font12.get(), kPlain);
  RegisterDecoratedFont(SysFont16, font16.get(), kPlain);
  RegisterDecoratedFont(SysFont16B, font16.get(), kPlain);
  RegisterDecoratedFont(SysFont16Grad, font16.get(), kGradient);
  RegisterDecoratedFont(SysFont20, font20.get(), kPlain);
  return 0;
}

void AppClass::SetWindowIcons() {
  IGWindow* window = GetWindow();
  if (!window) return;
  platform::WindowIcon icon;
  for (int size : {platform::kBigIconSize, platform::kSmallIconSize})
    icon.images.push_back({size, size, DrawWindowIcon(size)});
  window->SetIcon(&icon);
}

long AppClass::PreTranslateMessage(const platform::Msg& msg) {
  if (player_) {
    IGCDBNode* system = player_->GetSystemDB();
    const std::int32_t active = system ? system->GetLong("win_dialog/active")->Get() : 0;
    const std::int32_t dialog = system ? system->GetLong("win_dialog/hwnd")->Get() : 0;
    if (active != 0 && dialog != 0 && g_dialogProc && g_dialogProc(dialog, msg)) return 1;
  }
  return VeskApp::PreTranslateMessage(msg);
}

HRESULT AppClass::RegisterSystemSounds() {
  if (IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(SID_SeMng)) {
    se->Load(0, "se/se_select01.wav", 1);
    se->Load(1, "se/se_confirm01.wav", 1);
  }
  return 0;
}

HRESULT AppClass::ReleasePlayer() {
  leaving_ = true;
  if (player_) {
    // A global notice still kept is dropped when this last write succeeds: nothing was lost then.
    player_->Terminate();
    // A save of a stream lost and not told yet (no page waited since) is told now.
    for (auto& [what, failure] : save_failures_)
      if (failure.kept && !what.empty()) OnSaveFailed(player_.get(), what.c_str());
    player_->SetSaveFailedProc(nullptr);
    player_->RegisterRequest(kTellSaveFailures, nullptr);
  }
  player_.Reset();
  return 0;
}

bool AppClass::AnySaveFailureKept() const {
  for (const auto& [what, failure] : save_failures_)
    if (failure.kept) return true;
  return false;
}

void AppClass::OnSaveFailed(IGScPlayer* player, const char* what) {
  SaveFailure& failure = save_failures_[what ? what : ""];
  if (failure.told) return;
  if (in_game_ && !telling_ && !leaving_ && !IsQuitRequested()) {
    failure.kept = true;
    return;
  }
  failure.told = true;
  failure.kept = false;
  IGCDBNode* system = player ? player->GetSystemDB() : nullptr;
  const std::string text = SaveFailureText(what ? what : "", system ? ReadDbString(system, "savestream/path") : "");
  if (leaving_ || IsQuitRequested()) g_WarningBox.Printf("%s", text.c_str());
  else ShowGameNotice(text.c_str(), 4000, kOverEveryScreen);
}

VESK_SC_SEQ_RESULT AppClass::OnTellSaveFailures(const char*, const char*, IGScPlayer*) {
  if (!player_) return SC_SEQ_CONTINUE;
  // A failure now is told at once; a global write that succeeds (the folder mended meanwhile)
  // leaves nothing lost and nothing to tell. A lost save of a stream stays lost: told.
  const ScopedFlag telling(telling_);
  for (auto& [what, failure] : save_failures_) {
    if (!failure.kept) continue;
    failure.kept = false;
    if (what.empty()) player_->SaveGlobal();
    else OnSaveFailed(player_.get(), what.c_str());
  }
  return SC_SEQ_CONTINUE;
}

void AppClass::TellGlobalSaveRead() {
  const char* aside = nullptr;
  const GLOBAL_SAVE_READ read = player_ ? player_->GetGlobalSaveRead(&aside) : GLOBAL_SAVE_NOT_READ;
  if (read == GLOBAL_SAVE_NOT_READ || read == GLOBAL_SAVE_TAKEN) return;
  const std::string file = ReadDbString(player_->GetSystemDB(), "global_savedata/filename");
  std::string text = FormatString(SJ("設定と既読の記録 (%s) を読み込めませんでした。\n"), file.c_str());
  if (read != GLOBAL_SAVE_UNREADABLE) text += SJ("壊れているか、このゲームのものではありません。");
  text += SJ("初期設定で始めます。\n");
  text += read == GLOBAL_SAVE_SET_ASIDE ? FormatString(SJ("元のファイルは %s として残してあります"), aside ? aside : "")
                                        : std::string(SJ("ファイルはそのまま残し、今回の設定と既読は保存しません"));
  ShowGameNotice(text.c_str(), 6000, kOverEveryScreen);
}

void AppClass::CheckScenarioFiles() {
  // No story to run: a window that shows nothing until it is closed would say nothing of why.
  std::string missing;
  if (!OpenScenarioFile("_project")) missing = "scenario/_project";
  IGCDBDataStringArray* files = player_->GetTableDB()->GetStringArray("project/files");
  for (std::int32_t i = 0; i < files->GetCount(); ++i) {
    if (OpenScenarioFile(files->Get(i))) continue;
    missing += missing.empty() ? "" : ", ";
    missing += std::string("scenario/") + files->Get(i);
  }
  if (!missing.empty()) FatalError(SJ("シナリオのファイルが見つからないか、読めません (%s)"), missing.c_str());
  if (files->GetCount() == 0) FatalError("%s", SJ("シナリオの一覧 (scenario/_project) にファイルがありません"));
}

void AppClass::SaveOnLostDisplay() {
  if (!player_) return;
  // Nothing can be shown any more: a failure stays unsaid.
  player_->SetSaveFailedProc(nullptr);
  player_->SaveGlobal();
}

void AppClass::ResetNewGameState() {
  IGCDBNode* local = player_ ? player_->GetLocalDB() : nullptr;
  if (!local) return;
  local->GetString("/system/chaptor/title")->Set("");
  local->GetLong("/autosave/lastload_lineno")->Set(0);
  local->GetLong("namemod/enable")->Set(0);
}

std::int32_t AppClass::GetExitCount() {
  IGCDBNode* global = player_ ? player_->GetGlobalDB() : nullptr;
  return global ? global->GetLong("exitcount")->Get() : 0;
}

int RunGame(const char* command_line) {
  platform::InstanceLock lock;
  switch (lock.Acquire("Tavelo_APP")) {
    case platform::InstanceLock::ACQUIRED:
      break;
    case platform::InstanceLock::BUSY:
      return 0;  // the running instance is the game
    case platform::InstanceLock::FAILED:
      // Not a second instance: leaving without a word would look like one.
      g_DebugTrace.Printf("cannot take the single-instance lock: %s", lock.Reason().c_str());
      FatalError(SJ("起動の確認に使うロックを取れません\n%s"), platform::ToSjis(lock.Reason()).c_str());
  }
  InstallEngineClasses();
  if (CreateInterfaceMng() != S_OK) return 0;
  {
    AppDescriptor descriptor;
    descriptor.window_class = "Tavelo_APP_CLASS";
    descriptor.title = SJ(VESK_GAME_TITLE);
    descriptor.confirm_close = true;
    ref_ptr<AppClass> app(new AppClass);
    app->SetDescriptor(&descriptor, nullptr);
    app->LoadConfig("config.cfg");
    RegisterScenarioFactory(GetInterfaceMng());
    app->SetCommandLine(command_line);
    app->Run();
    app->SaveConfig("config.cfg");
  }
  ReleaseInterfaceMng();
  return 0;
}

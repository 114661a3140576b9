// The debugging link: while the game waits in this mode, a scenario editor of the same user
// sends rows to run or a row to start from through a local socket (platform/debug_link.h). Each
// transmission reaches the main window's hooks as a copy-data message, as the editor's window
// message once did; the player runs it and comes back to the waiting screen.
#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "core/class_ids.h"
#include "core/data.h"
#include "core/interface_mng.h"
#include "core/job.h"
#include "core/window.h"
#include "platform/debug_link.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/debug_link_message.h"
#include "scenario/scenario.h"
#include "storage/mem_stream.h"

namespace {

// Logical input codes that end the wait mode: by default Backspace and the middle button.
constexpr std::uint32_t kEndCodes[] = {8, 4};
constexpr std::uint32_t kKeyReleased = 0x002;

ref_ptr<IGWindow> MainWindow() {
  ref_ptr<IGWindow> window;
  IUnknown* raw = nullptr;
  if (IGInterfaceMng* mng = GetInterfaceMng(); mng && SUCCEEDED(mng->GetInstance(SID_Window, &raw)) && raw) {
    window = ref_ptr<IGWindow>(static_cast<IGWindow*>(raw));
    raw->Release();
  }
  return window;
}

}  // namespace

// Each frame of the wait mode: the end keys, then what the link has received.
class VeskScDebugJob : public VeskJob {
 public:
  VeskScDebugJob(VeskScenario* player, IGScFrameHost* host, IGWindow* window, platform::DebugLinkServer* link)
      : player_(player), host_(host), window_(window), link_(link) {}

  void Update() override {
    for (std::uint32_t code : kEndCodes) {
      if (!(host_->GetKeyState(code) & kKeyReleased)) continue;
      player_->PostRequest("quit", nullptr);
      ended_ = true;
      break;
    }
    for (const platform::DebugLinkServer::Event& event : link_->Poll()) {
      if (!event.ok) {
        player_->Report(SJ("デバグ情報を受け付けませんでした: %s"), event.error.c_str());
        continue;
      }
      player_->DeliverLinkMessage(window_, event.message);
    }
  }

  bool Ended() const { return ended_; }

 private:
  VeskScenario* player_;
  IGScFrameHost* host_;
  IGWindow* window_;
  platform::DebugLinkServer* link_;
  bool ended_ = false;
};

void VeskScenario::DeliverLinkMessage(IGWindow* window, const std::string& message) {
  COPYDATASTRUCT data{0, static_cast<std::uint32_t>(message.size()), message.data()};
  const long address = static_cast<long>(reinterpret_cast<std::intptr_t>(&data));
  link_accepted_ = false;
  if (window) {
    window->WindowProc(WM_COPYDATA, 0, address);
  } else {
    VeskWindowCallbackInfo info;
    OnDebugWindowMessage(nullptr, WM_COPYDATA, 0, address, info);
  }
  if (!link_accepted_) Report("%s", SJ("デバグ情報の形式が違うため、捨てました"));
}

long VeskScenario::OnDebugWindowMessage(HWND, unsigned message, unsigned, long lParam, VeskWindowCallbackInfo&) {
  if (message != WM_COPYDATA || lParam == 0) return 0;
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(static_cast<std::intptr_t>(lParam));
  std::string text;
  if (!TakeLinkTransmission(data->lpData, data->cbData, &text)) return 0;
  debug_text_ = std::move(text);
  link_accepted_ = true;
  PostRequest("quit", nullptr);
  return 0;
}

HRESULT VeskScenario::SeekFileRow(const char* name, std::int32_t row) {
  const ScenarioFileRecord* file = nullptr;
  for (const auto& [index, record] : files_) {
    if (platform::SjisEqualNoCase(record.name, name ? name : "")) {
      file = &record;
      break;
    }
  }
  if (!file || file->index == -1) return E_FAIL;

  CallStackLevel probe;
  probe.file = *file;
  const std::string& arrow = platform::SjisText("↓");
  std::int32_t line = 0;
  std::string big, sub;
  bool sub_met = false, big_met = false;
  // The row comes from the link: past the table's end there is nothing to meet, so the walk
  // starts at its last row rather than counting down from any number.
  const std::int32_t last = file->table ? file->table.GetRaw()->RowCount() - 1 : 0;
  for (std::int32_t r = std::min(row, last); r >= 1; --r) {
    if (line == 0) {
      const std::string cell = LevelCell(probe, SC_COL_LINE, r);
      if (!cell.empty() && cell != arrow) line = CsvDecimal(cell.c_str());
    }
    const std::string seq = LevelCell(probe, SC_COL_SEQ, r);
    if (seq.empty()) continue;
    if (seq[0] == '*' && !sub_met) {
      sub = seq.substr(1);
      sub_met = true;
    } else if (seq[0] == '@' || seq[0] == '&') {
      big = seq.substr(1);
      big_met = true;
      break;
    }
  }

  std::string target;
  if (big_met) {
    target = sub_met ? big + "." + sub : big;
  } else {
    const ScenarioLabel* below = nullptr;
    const ScenarioLabel* first = nullptr;
    for (const auto& [full, label] : labels_) {
      if (label.file_index != file->index) continue;
      if (!first) first = &label;
      if (label.row < row && (!below || label.row > below->row)) below = &label;
    }
    const ScenarioLabel* chosen = below ? below : first;
    if (!chosen) return E_FAIL;
    target = chosen->full;
  }
  return SeekLabelLine(target.c_str(), line);
}

// A run of the received rows ("exec_this") or from a position ("exec_from"): false when the
// position cannot be found, which ends the wait mode.
bool VeskScenario::RunLinkCommand(const ScLinkCommand& command, IGScDirector* director, IGWindow* window) {
  auto copy_name_mods = [this] {
    IGCDBNode* mods = system_db_ ? system_db_->FindNode("namemod") : nullptr;
    if (mods && local_db_) local_db_->GetNode("namemod")->CopyFrom(mods);
  };
  auto to_front = [window](bool front) {
    if (!window) return;
    window->SetTopmost(front);
    if (front) window->BringToFront();
  };

  if (command.kind == SC_LINK_EXEC_THIS) {
    to_front(true);
    ref_ptr<VeskMemStream> rows(new VeskMemStream());
    rows->Write(command.rows.data(), static_cast<std::uint32_t>(command.rows.size()));
    rows->Seek(0);
    LoadDataTables();
    LoadProjectFiles(true);
    AppendFile(rows.get(), "tmp");
    Restart(nullptr);
    SeekFileRow("tmp", 1);
    copy_name_mods();
    struct Back {
      VeskScenario& player;
      decltype(to_front)& front;
      ~Back() {
        player.RemoveFile("tmp");
        front(false);
      }
    } back{*this, to_front};
    Run(director);
    return true;
  }

  to_front(true);
  struct Back {
    decltype(to_front)& front;
    ~Back() { front(false); }
  } back{to_front};
  LoadDataTables();
  LoadProjectFiles(false);
  Restart(nullptr);
  copy_name_mods();
  // The row before the one named; a number below 1 (down to the least one) walks no row, as 0
  // does.
  const std::int32_t before = command.row > 0 ? command.row - 1 : 0;
  if (FAILED(SeekFileRow(command.file.c_str(), before)) || !current_level_) return false;

  // The picture, music and clothes the rows before the position left on the page.
  std::string music, bg;
  std::map<std::string, std::string> clothes;
  const CallStackLevel& level = *current_level_;
  for (std::int32_t r = level.row; r >= 1; --r) {
    const std::string seq = LevelCell(level, SC_COL_SEQ, r);
    if (!seq.empty() && (seq[0] == '@' || seq[0] == '&')) break;
    if (!seq.empty() && (seq[0] == '*' || seq[0] == '#')) continue;
    if (music.empty()) music = ReplaceDefines(LevelCell(level, SC_COL_MUSIC, r));
    if (bg.empty()) bg = ReplaceDefines(LevelCell(level, SC_COL_BG, r));
    for (int stand = 0; stand < 10; ++stand) {
      const std::string cell = LevelCell(level, SC_COL_ST_NAME + stand, r);
      const std::size_t comma = cell.find(',');
      if (comma == std::string::npos) continue;
      clothes.emplace(cell.substr(0, comma), cell.substr(comma + 1));
    }
  }
  IGCDBNode* page = page_.get();
  if (!bg.empty()) {
    page->GetLong("plane/bg/no")->Set(CsvDecimal(bg.c_str()));
    page->GetLong("plane/bg/plane_info/alpha")->Set(255);
  }
  if (!music.empty()) {
    const std::size_t comma = music.find(',');
    page->GetLong("music/no")->Set(CsvDecimal(music.substr(0, comma).c_str()));
    page->GetLong("music/volume")->Set(comma == std::string::npos ? 0 : CsvDecimal(music.substr(comma + 1).c_str()));
  }
  for (const auto& [key, value] : clothes) page->GetString(("cloth_info/" + key).c_str())->Set(value.c_str());

  StepFrame();
  director_ = ref_ptr<IGScDirector>(director);
  struct Down {
    VeskScenario& player;
    ~Down() {
      if (player.director_) player.director_->Shutdown();
      player.director_.Reset();
    }
  } down{*this};
  if (director) director->Init(this);
  StepFrame();
  if (director) director->PlayTextPage();
  StepFrame();
  {
    RunScope scope(*this);
    RunLoop();
  }
  StepFrame();
  return true;
}

HRESULT VeskScenario::DebugWait(IGScDirector* director) {
  IGScFrameHost* host = FrameHost();
  if (!host) return E_FAIL;
  std::string error;
  std::string path = platform::ToUtf8(ReadDbString(system_db_.GetRaw(), "debuglink/path"));
  if (path.empty()) path = platform::DebugLinkDefaultPath(&error);
  auto link = std::make_unique<platform::DebugLinkServer>();
  if (path.empty() || !link->Open(path, &error)) {
    Report(SJ("デバグ情報の受け口を開けません: %s"), error.c_str());
    return E_FAIL;
  }

  ref_ptr<IGWindow> window = MainWindow();
  const std::string title = window ? std::string(window->GetCaption()).substr(0, 1023) : std::string();
  if (window) window->SetCaption("VeskScenarioTest");
  ref_ptr<IGWindowHook> hook = MakeCallbackProc(&VeskScenario::OnDebugWindowMessage, this);
  if (window) window->AddHook(hook.get());
  ref_ptr<VeskScDebugJob> job(new VeskScDebugJob(this, host, window.GetRaw(), link.get()));
  // Whatever ends the mode, quitting too, the window and the job are given back and the socket
  // is removed.
  struct Leave {
    IGScFrameHost* host;
    VeskScDebugJob* job;
    IGWindow* window;
    IGWindowHook* hook;
    const std::string& title;
    std::unique_ptr<platform::DebugLinkServer>& link;
    ~Leave() {
      host->DetachJob(job);
      if (window) {
        window->RemoveHook(hook);
        window->SetCaption(title.c_str());
      }
      link->Close();
    }
  } leave{host, job.get(), window.GetRaw(), hook.get(), title, link};
  if (FAILED(host->AttachJob(job.get(), 0))) return E_FAIL;
  StepFrame();

  for (;;) {
    {
      ref_ptr<IGScTextPanel> panel;
      if (SUCCEEDED(host->CreateTextPanel(10000, 0, 0, panel)) && panel)
        panel->AddText(SJ("デバグ情報待ちうけ中です。\nESCで終了します。\n \n中ボタンで、待ち受け画面に戻ります"));
      while (!job->Ended() && debug_text_.empty()) StepFrame();
    }
    StepFrame();
    if (job->Ended()) break;

    InitPageState();
    CancelRequest();
    const std::string text = std::move(debug_text_);
    debug_text_.clear();
    const ScLinkCommand command = ParseLinkCommand(text);
    if (command.kind == SC_LINK_BAD_DATA) {
      Report("%s", SJ("異常データ"));
      break;
    }
    bool go_on = true;
    if (command.kind == SC_LINK_NO_BEGIN) {
      Report("%s", SJ("コマンドエラー(0)"));
    } else if (command.kind == SC_LINK_NO_END) {
      Report("%s", SJ("コマンドエラー(1)"));
    } else if (command.kind == SC_LINK_UNKNOWN) {
      Report("%s", SJ("異常コマンド"));
    } else {
      go_on = RunLinkCommand(command, director, window.GetRaw());
    }
    if (!go_on) break;
    host->StopMusic();
    StepFrame();
  }

  host->DetachJob(job.get());
  StepFrame();
  if (window) {
    window->RemoveHook(hook.get());
    window->SetCaption(title.c_str());
  }
  LoadDataTables();
  LoadProjectFiles(false);
  Restart(nullptr);
  // The "quit" that ended the mode was meant for it alone; left waiting, it would end the
  // game's next run at its first wait.
  CancelRequest();
  return S_OK;
}

/*
 * Implements the scenario player's start-up, shut-down and per-play reset, along with its flags,
 * pending load, history limits and thumbnail capture. Initialize redirects stream prefixes, picks
 * the save-stream folder, builds the page state and attaches a fresh observer job to the frame
 * host, then loads the data tables. Only once those load are the history limits, config defaults,
 * local databases and key config set and initialized_ raised, which Terminate checks before it
 * saves the global data and drops the databases. Flags are long items under "flags/" in the local
 * or global database, and local defaults are kept alongside for ResetLocalFlags.
 */
#include "scenario/scenario.h"

#include <filesystem>
#include <system_error>

#include "core/class_ids.h"
#include "core/data.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/observe_job.h"
#include "storage/stream_mng.h"

namespace {

// True when the last character of text is a single-byte "/" or backslash (the second byte of a
// double-byte character may be 0x5C and is no separator).
bool EndsWithSeparator(const std::string& text) {
  bool last_is_separator = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A lead byte and the byte after it are stepped over as one character, so "ab\" ends with a
    // separator while a double-byte character whose second byte is 0x5C does not.
    if (platform::IsSjisLead(c)) {
      last_is_separator = false;
      ++i;
      continue;
    }
    last_is_separator = c == '/' || c == '\\';
  }
  return last_is_separator;
}

ref_ptr<IGCDBNode> NewNode() {
  ref_ptr<IGCDBNode> node = CreateCDBNode();
  // When CreateCDBNode gives nothing, a plain VeskCDBNode is made instead, so the result is never
  // empty.
  if (!node) node = ref_ptr<IGCDBNode>(new VeskCDBNode());
  return node;
}

}  // namespace

VeskScenario::VeskScenario() = default;

VeskScenario::~VeskScenario() {
  // Terminate does nothing when Initialize never completed.
  Terminate();
  // A failed Initialize leaves the job attached, and the job points back at this player.
  DetachObserveJob();
  EmptyCallStack();
}

void VeskScenario::DetachObserveJob() {
  if (!observe_job_) return;
  // A job made without a host was never attached, so there is nothing to detach.
  if (IGScFrameHost* host = observe_job_->Host()) host->DetachObserver(observe_job_.get());
}

HRESULT VeskScenario::Initialize(IGCDBNode* system, bool load_project) {
  // The file list is reset on every call, even one that then fails for a null system.
  files_.clear();
  next_file_index_ = 0;
  system_db_ = ref_ptr<IGCDBNode>(system);
  if (!system) return E_FAIL;

  // Every string item of "folder" redirects a stream-manager prefix to one folder or archive.
  IGCDBNode* folders = system->GetNode("folder");
  if (IGStreamMng* streams = GetStreamMng()) {
    CDBEnum* pos = folders->BeginData();
    while (IGCDBData* item = folders->NextData(pos)) {
      if (item->GetType() != CDB_TYPE_STRING) continue;
      std::string target = static_cast<IGCDBDataString*>(item)->Get();
      // Example: "data" becomes "data/", while an empty target stays empty.
      if (!target.empty() && !EndsWithSeparator(target)) target += '/';
      streams->SetAlternative(item->GetName(), target.c_str());
    }
    folders->EndData(pos);
  }

  // Both features are enabled at each start; the observer job zeroes their states whenever these
  // are 0.
  system->GetLong("avg/skip_to_menu/enable")->Set(1);
  system->GetLong("avg/auto_play/enable")->Set(1);

  save_stream_.folder.clear();
  const std::string save_path = ReadDbString(system, "savestream/path");
  std::error_code ec;
  // The path is Shift-JIS, so it is converted before the check; the error_code form reports
  // failure as false instead of throwing.
  if (!save_path.empty() && std::filesystem::is_directory(platform::ToUtf8(save_path), ec)) {
    save_stream_.folder = save_path;
    if (!EndsWithSeparator(save_stream_.folder)) save_stream_.folder += '/';
  }
  // A path that was named but is not a directory marks the save stream unusable; no path at all
  // leaves unusable false.
  save_stream_.unusable = !save_path.empty() && save_stream_.folder.empty();

  InitPageState();

  // Any job from an earlier Initialize is detached before it is replaced.
  DetachObserveJob();
  ref_ptr<IGScFrameHost> host;
  IUnknown* raw_host = nullptr;
  if (IGInterfaceMng* mng = GetInterfaceMng(); mng && SUCCEEDED(mng->GetInstance(SID_ScFrameHost, &raw_host))) {
    host = ref_ptr<IGScFrameHost>(static_cast<IGScFrameHost*>(raw_host));
    raw_host->Release();
  }
  // The job is made even without a host, since it still keeps the skip mode and the database
  // states.
  observe_job_ = ref_ptr<VeskScObserveJob>(new VeskScObserveJob(this, host.GetRaw()));
  if (host) host->AttachObserver(observe_job_.get());

  const HRESULT tables = LoadDataTables();
  // A failure here leaves initialized_ false with the job attached; the destructor detaches it.
  if (FAILED(tables)) return tables;

  // SetHistoryLimits also empties the history.
  SetHistoryLimits(200, 10);
  WriteConfigDefaults();
  CreateLocalDatabases();
  ApplyKeyConfig();

  if (load_project) LoadProjectFiles(false);
  initialized_ = true;
  return S_OK;
}

HRESULT VeskScenario::Terminate() {
  if (!initialized_) return S_OK;
  // The global data is saved while the databases are still held.
  SaveGlobal();
  DetachObserveJob();
  system_db_.Reset();
  table_db_.Reset();
  global_db_.Reset();
  local_defaults_db_.Reset();
  local_db_.Reset();
  ClearIndexes();
  initialized_ = false;
  return S_OK;
}

void VeskScenario::InitPageState() {
  page_ = NewNode();
  prev_page_ = NewNode();
  IGCDBNode* page = page_.get();
  page->GetLong("plane/bg/no")->Set(0);
  IGCDBDataLongArray* pos = page->GetLongArray("plane/bg/plane_info/pos");
  pos->Set(0, 0);
  pos->Set(0, 1);
  IGCDBDataLongArray* zoom = page->GetLongArray("plane/bg/plane_info/zoom");
  zoom->Set(4096, 0);
  zoom->Set(4096, 1);
  page->GetLong("plane/bg/plane_info/alpha")->Set(0);
  page->GetLong("music/no")->Set(0);
  page->GetLong("music/volume")->Set(0);
  page_defaults_ = NewNode();
  page_defaults_->GetLong("music_fade/fadeout_time")->Set(700);
  page_defaults_->GetLong("music_fade/fadein_time")->Set(0);
}

void VeskScenario::CreateLocalDatabases() {
  local_defaults_db_ = NewNode();
  local_db_ = NewNode();
  // Overwrite is set so each start resets these values and records them as local defaults.
  DefineFlag("%cmp_flag%", true, 0, true);
  DefineFlag("%jump%", true, 0, true);
  ForEachLong(table_db_.GetRaw(), "/variable/local",
              [this](const char* name, std::int32_t value) { DefineFlag(name, true, value, true); });
}

HRESULT VeskScenario::Restart(const char* label) {
  InitPageState();
  // The new local database starts empty; ResetLocalFlags then copies the defaults into it.
  local_db_ = NewNode();
  ResetLocalFlags();
  ClearHistory();
  EmptyCallStack();
  save_point_ = PageRecord();
  SetFlag("%memory%", 0);
  // With no label, the reset alone is done and S_OK is returned.
  return label ? Go(label) : S_OK;
}

void VeskScenario::EmptyCallStack() {
  call_stack_.clear();
  current_level_ = nullptr;
}

CallStackLevel& VeskScenario::PushLevel(CallStackLevel level) {
  call_stack_.push_back(std::move(level));
  current_level_ = &call_stack_.back();
  return call_stack_.back();
}

HRESULT VeskScenario::SetPendingLoad(IGStream* stream) {
  // A null stream drops whatever was held.
  pending_load_ = ref_ptr<IGStream>(stream);
  return S_OK;
}

HRESULT VeskScenario::GetPendingLoad(ref_ptr<IGStream>& out) {
  if (!pending_load_) return E_FAIL;
  // On failure out is left untouched.
  out = pending_load_;
  return S_OK;
}

HRESULT VeskScenario::ClearPendingLoad() {
  pending_load_.Reset();
  return S_OK;
}

// Flags: "flags/%s" integer items of the local or the global database; a name beginning with
// "$" prefers the global one.

bool VeskScenario::DefineFlag(const char* name, bool local, std::int32_t value, bool overwrite) {
  const std::string path = std::string("flags/") + name;
  IGCDBNode* db = local ? local_db_.GetRaw() : global_db_.GetRaw();
  // Without the chosen database nothing is defined, yet true is returned.
  if (!db) return true;
  // An existing flag keeps its value unless overwrite is set, while the local defaults always take
  // the new value.
  if (IGCDBDataLong* item = FindDbLong(db, path.c_str())) {
    if (overwrite) item->Set(value);
  } else {
    db->GetLong(path.c_str())->Set(value);
  }
  if (local && local_defaults_db_) local_defaults_db_->GetLong(path.c_str())->Set(value);
  return true;
}

IGCDBDataLong* VeskScenario::FindFlag(const char* name) {
  const std::string path = std::string("flags/") + name;
  // "$x" is looked up in the global database before the local one; any other name is looked up
  // locally first.
  IGCDBNode* first = name[0] == '$' ? global_db_.GetRaw() : local_db_.GetRaw();
  IGCDBNode* second = name[0] == '$' ? local_db_.GetRaw() : global_db_.GetRaw();
  if (IGCDBDataLong* item = FindDbLong(first, path.c_str())) return item;
  return FindDbLong(second, path.c_str());
}

bool VeskScenario::IsFlag(const char* name) { return name && FindFlag(name) != nullptr; }

std::int32_t VeskScenario::GetFlag(const char* name) {
  if (IGCDBDataLong* item = FindFlag(name)) return item->Get();
  // An undefined flag is reported with the running row's position and reads as 0.
  ReportAtLine("%s", FormatString(SJ("定義されていない変数が参照されました(%s)"), name).c_str());
  return 0;
}

HRESULT VeskScenario::SetFlag(const char* name, std::int32_t value) {
  if (IGCDBDataLong* item = FindFlag(name)) {
    item->Set(value);
    return S_OK;
  }
  return Report(SJ("定義されていない変数が参照されました(%s)"), name);
}

HRESULT VeskScenario::ResetLocalFlags() {
  if (!local_db_ || !local_defaults_db_) return E_FAIL;
  // The local flags are reset to the values DefineFlag recorded.
  return local_db_->CopyFrom(local_defaults_db_.get());
}

HRESULT VeskScenario::SetHistoryLimits(std::int32_t history_pages, std::int32_t save_point_pages) {
  history_limit_ = history_pages;
  save_point_.history_limit = save_point_pages;
  return ClearHistory();
}

HRESULT VeskScenario::ClearHistory() {
  history_.clear();
  save_point_.history.clear();
  history_join_ = false;
  return S_OK;
}

IGCDBNode* VeskScenario::GetHistoryPage(std::int32_t index) {
  if (index < 0 || index >= GetHistoryCount()) return nullptr;
  return history_[static_cast<std::size_t>(index)].GetRaw();
}


HRESULT VeskScenario::CaptureThumbnail() {
  // The pending mark is cleared even when no picture is taken.
  save_point_.thumbnail_pending = false;
  CaptureThumbnailImage();
  return S_OK;
}

void VeskScenario::CaptureThumbnailImage() {
  // With "savedata/thumbnail" at 0, no picture is taken and the previous thumbnail stays.
  if (ReadDbLong(system_db_.GetRaw(), "savedata/thumbnail") == 0) return;
  // The picture keeps the screen's size; Save reduces it.
  if (ref_ptr<IGScPictureHost> host = ScPictureHost()) host->CaptureScreen(save_point_.thumbnail);
}

HRESULT RegisterScenarioFactory(IGInterfaceMng* mng) {
  if (!mng) return E_FAIL;
  ref_ptr<IGFactory> factory(new VeskFactory<VeskScenario>());
  // Each VeskScenario the registry creates by CLSID_VeskScenario comes from this factory.
  return mng->RegisterFactory(CLSID_VeskScenario, factory.get());
}

// VeskScenario: the scenario player. It owns the state databases the interpreter works on, the
// file and label indexes of the loaded scenario tables, the call stack, the page history, the
// request mailbox and the observer job that turns held keys into the skip mode and applies the
// volume settings every frame. Main thread only.
#pragma once
#include <array>
#include <ctime>
#include <functional>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interface_mng.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "core/window.h"
#include "scenario/frame_host.h"
#include "scenario/observe_job.h"
#include "scenario/picture_host.h"
#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "storage/cdb_node.h"
#include "storage/csv_read.h"

struct ScLinkCommand;
struct ScCommandLine;

// Column slots of a scenario file, in the order of ScenarioFileRecord::columns.
enum SC_COLUMN : int {
  SC_COL_LINE = 0,
  SC_COL_SEQ,
  SC_COL_EFFECT,
  SC_COL_MUSIC,
  SC_COL_VOICE,
  SC_COL_CG,
  SC_COL_BG,
  SC_COL_OV,
  SC_COL_ST_NAME = 8,   // stands 0 to 9
  SC_COL_ST_FACE = 18,  // stands 0 to 9
  SC_COL_ST_POS = 28,   // stands 0 to 9
  SC_COL_TIME = 38,
  SC_COL_LAYER,
  SC_COL_TRUENAME,
  SC_COL_NAME,
  SC_COL_PAGEFLAG,
  SC_COL_TEXT,
  SC_COL_COMMENT,
  SC_COLUMN_COUNT = 45,
};

// One loaded scenario file. A copy shares the table.
struct ScenarioFileRecord {
  std::string name;  // as the caller gave it
  std::int32_t index = 0;
  ref_ptr<VeskCsvRead> table;
  // Column number of each header in row 0, -1 when absent.
  std::array<std::int8_t, SC_COLUMN_COUNT> columns;

  ScenarioFileRecord() { columns.fill(-1); }
};

// Row kinds of the run loop, by the first character of "%seq%".
enum SC_ROW_KIND : std::int32_t {
  SC_ROW_COMMENT = 0,  // "#"
  SC_ROW_LABEL = 1,    // "@", "&", "*"
  SC_ROW_COMMAND = 2,  // "$"
  SC_ROW_TEXT = 3,     // anything else, an empty cell too
};

enum SC_LABEL_KIND : std::int32_t {
  SC_LABEL_BIG = 1,        // "@" row, and the implicit label of each file
  SC_LABEL_SUB = 2,        // "*" row under a kind-1 big label
  SC_LABEL_BIG_AMP = 3,    // "&" row
  SC_LABEL_SUB_AMP = 4,    // "*" row under a kind-3 big label
};

// A label, and a level of the call stack.
struct ScenarioLabel {
  std::string big;
  std::string sub;  // empty for a big label
  std::string full;
  std::int32_t row = 0;
  std::int32_t line = 0;
  std::int32_t file_index = 0;
  std::int32_t kind = SC_LABEL_BIG;
};

struct CallStackLevel {
  // Absent for rows run from memory.
  std::optional<ScenarioFileRecord> file;
  std::int32_t row = 0;
  std::int32_t line = 0;
  ScenarioLabel label;
};

// The save point: taken at each text row with a line number.
struct PageRecord {
  ref_ptr<IGBg> thumbnail;
  ref_ptr<IGCDBNode> page;
  ref_ptr<IGCDBNode> call_stack;
  std::deque<ref_ptr<IGCDBNode>> history;
  ref_ptr<IGCDBNode> local_db;  // a copy of the local database
  std::int32_t history_limit = 10;
  bool thumbnail_pending = false;
};

class VeskScenario : public VeskUnknown<IGScPlayer> {
 public:
  using ObserveJob = VeskScObserveJob;

  VeskScenario();
  VeskScenario(const VeskScenario&) = delete;
  VeskScenario& operator=(const VeskScenario&) = delete;
  ~VeskScenario() override;

  HRESULT Initialize(IGCDBNode* system, bool load_project) override;
  HRESULT AppendFile(IGStream* stream, const char* name) override;
  HRESULT RemoveFile(const char* name) override;
  HRESULT Terminate() override;
  IGCDBNode* GetSystemDB() override { return system_db_.GetRaw(); }
  IGCDBNode* GetTableDB() override { return table_db_.GetRaw(); }
  IGCDBNode* GetLocalDefaultsDB() override { return local_defaults_db_.GetRaw(); }
  IGCDBNode* GetLocalDB() override { return local_db_.GetRaw(); }
  IGCDBNode* GetGlobalDB() override { return global_db_.GetRaw(); }
  IGCDBNode* GetPageNode() override { return page_.GetRaw(); }
  IGCDBNode* GetPrevPageNode() override { return prev_page_.GetRaw(); }
  IGScDirector* GetDirector() override { return director_.GetRaw(); }
  HRESULT Run(IGScDirector* director) override;
  HRESULT Restart(const char* label) override;
  HRESULT Load(IGStream* stream) override;
  HRESULT SaveToFile(const char* path, const char* title) override;
  HRESULT Save(IGStream* stream, const char* title) override;
  HRESULT SaveStream(const char* kind) override;
  HRESULT SetSaveStreamFilter(const char* title) override;
  bool NextSaveStreamFile(SaveStreamFileInfo* out) override;
  HRESULT EndSaveStreamEnum() override;
  HRESULT ReadSaveHeader(IGStream* stream, std::uint8_t* header, ref_ptr<IGBg>& picture,
                         ref_ptr<IGCDBNode>& info) override;
  HRESULT ReadSaveHeaderFromFile(const char* path, std::uint8_t* header, ref_ptr<IGBg>& picture,
                                 ref_ptr<IGCDBNode>& info) override;
  HRESULT ReadSaveState(IGStream* stream, std::uint8_t* header, ref_ptr<IGCDBNode>& state) override;
  HRESULT ReadSaveStateFromFile(const char* path, std::uint8_t* header,
                                ref_ptr<IGCDBNode>& state) override;
  bool HasPendingLoad() override { return pending_load_.GetRaw() != nullptr; }
  HRESULT SetPendingLoad(IGStream* stream) override;
  HRESULT GetPendingLoad(ref_ptr<IGStream>& out) override;
  HRESULT ClearPendingLoad() override;
  bool IsCallStackEmpty() override { return call_stack_.empty(); }
  HRESULT Go(const char* label) override;
  HRESULT Gosub(const char* label, const char* return_label) override;
  HRESULT Return() override;
  HRESULT Exit(const char* code) override;
  HRESULT GoEx(const char* label) override;
  HRESULT Call(IGScDirector* director, const char* label, const char* arg1, const char* arg2,
               const char* arg3, const char* arg4, const char* arg5, const char* arg6,
               const char* arg7, const char* arg8, const char* arg9) override;
  HRESULT RunFrom(IGScDirector* director, const char* label, bool replay) override;
  HRESULT SaveGlobal() override;
  void SetSaveFailedProc(IGSaveFailedProc* proc) override;
  HRESULT LoadGlobal() override;
  GLOBAL_SAVE_READ GetGlobalSaveRead(const char** aside) override;
  HRESULT ResetLocalFlags() override;
  bool DefineFlag(const char* name, bool local, std::int32_t value, bool overwrite) override;
  bool IsFlag(const char* name) override;
  std::int32_t GetFlag(const char* name) override;
  HRESULT SetFlag(const char* name, std::int32_t value) override;
  HRESULT CaptureThumbnail() override;
  HRESULT SetHistoryLimits(std::int32_t history_pages, std::int32_t save_point_pages) override;
  HRESULT ClearHistory() override;
  HRESULT AddHistoryPage(IGCDBNode* page, std::int32_t entry_ends) override;
  std::int32_t GetHistoryCount() override { return static_cast<std::int32_t>(history_.size()); }
  IGCDBNode* GetHistoryPage(std::int32_t index) override;
  HRESULT ShowBacklog() override;
  HRESULT AddContinualEffect(const char* name, IGCDBNode* effect) override;
  HRESULT RemoveContinualEffect(const char* name) override;
  HRESULT MarkContinualEffect(const char* name) override;
  std::int32_t GetSkipMode() override { return skip_mode_; }
  HRESULT TakeSavePoint() override;
  HRESULT BuildPage(IGCDBNode* source, IGCDBNode* target) override;
  HRESULT SnapshotConfig() override;
  HRESULT RestoreConfigDefaults() override;
  HRESULT ApplyConfig(bool revert) override;
  HRESULT PostRequest(const char* name, const char* parameter) override;
  HRESULT EnableRequests(bool on) override;
  HRESULT SetRequestDisabled(const char* name, bool on) override;
  bool IsRequestDisabled(const char* name) override;
  bool AreRequestsEnabled() override { return requests_enabled_; }
  const char* GetPendingRequest() override;
  HRESULT CancelRequest() override;
  VESK_SC_SEQ_RESULT ProcessRequest() override;
  bool IsProcessingRequest() override { return !processing_name_.empty(); }
  HRESULT RegisterRequest(const char* name, IGScRequestProc* handler) override;
  HRESULT DebugDumpToFile(const char* path, std::uint32_t flags) override;
  HRESULT DebugDump(IGStream* stream, std::uint32_t flags) override;
  HRESULT DebugWait(IGScDirector* director) override;
  HRESULT ScriptCheck(IGScDirector* director) override;
  HRESULT PackTables(const char* archive_path) override;
  HRESULT NoOperation() override { return S_OK; }
  void ReportError(const char* text) override;
  std::int32_t GetOperandValue(const char* text) override;

  // Empties the file and label indexes (the file counter goes on). 0.
  HRESULT ClearIndexes();
  // ClearIndexes, then appends every file of "project/macrofiles" (macro_files) or
  // "project/files" of the table database from "scenario/<name>.csv" or ".bcs"; names with
  // neither are skipped. Stops at the first failing file and returns its result.
  HRESULT LoadProjectFiles(bool macro_files);
  // A new table database filled from the nine data tables of "scenario/"; E_FAIL at the first
  // table whose columns are wrong, after a report (the tables before it stay).
  HRESULT LoadDataTables();

  // Plain report: formatted and shown in the warning box (when error display is on); returns
  // the box's answer. The report stream and the show-box flag are not consulted.
  int Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Positioned report: formatted, then ReportError.
  void ReportAtLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A positioned report at the given level (none: no position).
  void ReportAt(const CallStackLevel* level, const char* text);
  // Where positioned reports also go (null: nowhere), and whether they open a box.
  void SetReportTarget(IGStream* stream, bool show_box);

  // The current page and the previous one become new empty nodes with the start values; the
  // page-setting defaults a new node.
  void InitPageState();
  IGCDBNode* GetPageSettingDefaults() { return page_defaults_.GetRaw(); }

  // Counts a run (Run, Call, RunFrom) for as long as it lives.
  class RunScope {
   public:
    explicit RunScope(VeskScenario& player) : player_(player) { ++player_.run_depth_; }
    ~RunScope() { --player_.run_depth_; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

   private:
    VeskScenario& player_;
  };
  std::int32_t GetRunDepth() const { return run_depth_; }

  bool IsInitialized() const { return initialized_; }
  const std::map<std::int32_t, ScenarioFileRecord>& Files() const { return files_; }
  const std::map<std::string, ScenarioLabel>& Labels() const { return labels_; }
  std::int32_t NextFileIndex() const { return next_file_index_; }
  const std::string& SaveStreamFolder() const { return save_stream_.folder; }
  PageRecord& SavePoint() { return save_point_; }
  // The running position; null when nothing runs.
  CallStackLevel* CurrentLevel() { return current_level_; }
  // Pushes a level and makes it the current one.
  CallStackLevel& PushLevel(CallStackLevel level);
  VeskScObserveJob* GetObserveJob() { return observe_job_.GetRaw(); }
  std::int32_t CallDepth() const { return static_cast<std::int32_t>(call_stack_.size()); }
  const std::list<CallStackLevel>& CallStack() const { return call_stack_; }

  // Labels and the call stack. With check set each looks its labels up and reports, and moves
  // nothing. E_FAIL after a report when a label is wrong.
  HRESULT DoGo(const char* label, bool check);
  HRESULT DoGoEx(const char* label, bool check);
  HRESULT DoGosub(const char* target, const char* return_label, bool check);
  HRESULT DoReturn(bool check);
  HRESULT DoExit(const char* code, bool check);
  // The current level runs the label from its label row; marks it read and ages the lasting
  // effects against the new position.
  void EnterLabel(const ScenarioLabel& label);
  // Enters the label written on the current (label) row. 1.
  std::int32_t EnterLabelLine();
  // Positions at the first row of the line number at or after the label's row (loading).
  HRESULT SeekLabelLine(const char* full_name, std::int32_t line);
  // Drops the lasting effects whose label or call level the run has left.
  void UpdateSequenceInfo();
  // Stores the current line as read in the running label; true when it was read before.
  bool MarkLineRead();
  // The label a go reaches from the current level: "<big>.<label>" first, then the label.
  const ScenarioLabel* FindGoLabel(const std::string& label);
  // The target of a go or go-ex: by its exact name on an empty stack, else as FindGoLabel;
  // reported when there is none.
  const ScenarioLabel* GoTarget(const std::string& label);

  // A cell of the current level's file at row (an absent column or row reads as "").
  std::string LevelCell(const CallStackLevel& level, int slot, std::int32_t row) const;
  std::string CurrentCell(int slot) const;
  // The same text without a copy where the table holds it as text (else through scratch); it
  // stays valid while the table and scratch do, and is followed by a NUL.
  std::string_view LevelCellView(const CallStackLevel& level, int slot, std::int32_t row, std::string& scratch) const;

  // Page building: the define replacement of a cell (trimmed, "<!name>" replaced).
  std::string ReplaceDefines(std::string_view text);
  // The text read as a number, or a flag's value (reported when undefined).
  std::int32_t EvalOperand(const char* text);

  // The run loop: rows until the call stack is empty or the run is ended; with max_rows >= 0
  // it stops after that many rows (for tools that must not run for ever).
  HRESULT RunLoop(std::int32_t max_rows = -1);
  // "avg/auto_play/state", "avg/skip_to_menu/state" and "avg/viewpoint/frametype" to 0.
  HRESULT ResetRunFlags();
  // The current row's kind; takes its line number, and splits a command row into
  // "sequence/command" and "sequence/param" of the current page (and into parsed, if given).
  std::int32_t ClassifyLine(ScCommandLine* parsed = nullptr);
  // To the next row, leaving the label where it ends: 2 when the call stack is then empty.
  std::int32_t AdvanceLine();
  // The page roll-over: the previous page becomes a copy, the one-page entries go.
  void RollPage();
  void PreparePage();
  VESK_SC_SEQ_RESULT ShowPage();
  void AgeContinualEffects();
  // Before the first menu of a run that showed no page yet: the picture plane without text.
  void ShowPageWithoutText();
  // Runs the command of the current page: 0 after a report, 1 go on, 2 end the run, or what
  // the director or a request handler answered.
  std::int32_t ExecCommand(bool check);
  // The same for the command ClassifyLine parsed from the current row.
  std::int32_t ExecCommand(const ScCommandLine& command, bool check);
  // One frame step of the application, through the frame host.
  void StepFrame();

  // Save files: reads the 620-byte header into header and checks it (magic, application name,
  // checksum, and every size against the bytes that follow).
  HRESULT CheckSaveHeader(IGStream* stream, std::uint8_t* header);
  // The info tree (empty handle when skipped or absent).
  ref_ptr<IGCDBNode> ReadInfoBlock(IGStream* stream, const std::uint8_t* header, bool skip);
  // The thumbnail (a picture without pixels when the save holds none; an empty handle when
  // skipped or without a picture host).
  ref_ptr<IGBg> ReadThumbnailBlock(IGStream* stream, const std::uint8_t* header, bool skip);
  // Takes the screen into the save point's thumbnail, unless the system database turned
  // thumbnails off or there is no screen.
  void CaptureThumbnailImage();
  // The state tree; empty on any failure.
  ref_ptr<IGCDBNode> UnpackStateBlock(IGStream* stream, const std::uint8_t* header);
  // The local time the save-stream file names are made from (tests set a fixed one); null
  // returns to the system's.
  void SetSaveStreamClock(std::function<std::tm()> clock);
  // Whether SeekLabelLine(label, line) would find its row.
  bool CanSeekLabelLine(const std::string& label, std::int32_t line);

  // Positions the run at a row of a loaded file (case ignored): at the label the rows above it
  // name and the line number nearest above it. E_FAIL when the file or a label is missing.
  HRESULT SeekFileRow(const char* name, std::int32_t row);
  // The main window's hook of the debugging link: keeps a copy-data text that holds both
  // markers as the received text and posts "quit". Never marks the message handled.
  long OnDebugWindowMessage(HWND window, unsigned message, unsigned wParam, long lParam,
                            VeskWindowCallbackInfo& info);
  // Hands a transmission of the link to the window's hooks (to the player's own hook when there
  // is no window); one the hook does not take is reported.
  void DeliverLinkMessage(IGWindow* window, const std::string& message);

 private:
  friend class VeskScObserveJob;
  struct RequestEntry {
    ref_ptr<IGScRequestProc> handler;
    bool disabled = false;
  };
  struct SaveStreamState {
    std::string folder;
    bool unusable = false;  // a folder was named but is not one: every save of a stream fails
    bool search_open = false;
    std::string title_filter;
    std::vector<std::string> names;  // of the running enumeration, sorted
    std::size_t next = 0;
    std::function<std::tm()> clock;  // local time for file names; the system's when empty
  };

  bool IsContinuationRow(std::int32_t row) const;
  // Hands a failed save of the global data (what null) or of a save stream to the save-failed proc.
  void TellSaveFailed(const char* what);
  // Renames a global save file that cannot be taken aside, under the first free name of
  // "<file>.damaged", "<file>.damaged2", ...; false when it stays where it is.
  bool SetGlobalSaveAside(const std::string& file);
  // Overwrites the page's "sequence" node with the command where that gives what removing and
  // rebuilding it would; false when it must be rebuilt.
  bool RewriteSequence(const ScCommandLine& command);
  // Runs what the link received; false when an exec_from position cannot be found.
  bool RunLinkCommand(const ScLinkCommand& command, IGScDirector* director, IGWindow* window);
  void SetCallArguments(const char* const* args);
  // Call (memory 0, with args) and RunFrom (memory 1 or 2).
  HRESULT NestedRun(IGScDirector* director, const char* label, const char* const* args, std::int32_t memory);
  std::vector<std::string> CommandParams();
  std::int32_t Compare(const std::string& name, const std::vector<std::string>& params, bool check);
  // One row on inside a skip; 0 after a report when the run has nothing left.
  std::int32_t StepInSkip(const char* command);
  std::int32_t SkipToElse(bool at_true);
  std::int32_t BeginBlock(bool at_true);
  std::int32_t EndBlock(bool at_true);
  void FlagArithmetic(const std::string& command, const std::string& flag, const std::string& value);
  // One row on inside a menu or jump block; false after a report when it left the line.
  bool NextBlockRow(const char* begin);
  std::int32_t CheckMenuBlock(bool jump);
  std::int32_t MenuBlock(bool jump, const std::string& command, const std::vector<std::string>& params,
                         bool line_top, bool check);
  std::int32_t ChosenId(IGCDBNode* menu, std::int32_t& id);
  std::int32_t EndMenu(IGCDBNode* menu, bool shown, std::int32_t items, bool mem_only, bool mem_no,
                       std::int32_t memory);
  std::int32_t EndJumpList(IGCDBNode* menu);

  // The row checks of AppendFile after the record and the implicit label are in.
  HRESULT IndexRows(const ScenarioFileRecord& record);
  void EmptyCallStack();
  // Takes the observer job out of the frame host's care (it stays held).
  void DetachObserveJob();
  // The configuration defaults, and the global database with the "%memory%" flag, the game's
  // "app" node, the configuration, the global save data unless the game asks for a fresh start,
  // and the table's global flags (saved values win).
  void WriteConfigDefaults();
  // Binds the input actions to their keys, and the mouse buttons as the configuration says.
  HRESULT ApplyKeyConfig();
  IGScFrameHost* FrameHost();
  // The local databases with the built-in and the table's local flags.
  void CreateLocalDatabases();
  // The flag's integer item in the order its name asks for, or null.
  IGCDBDataLong* FindFlag(const char* name);

  bool first_page_ = true;
  bool initialized_ = false;
  ref_ptr<IGCDBNode> system_db_;
  ref_ptr<IGCDBNode> config_snapshot_;
  ref_ptr<IGCDBNode> config_defaults_;
  ref_ptr<IGCDBNode> table_db_;
  ref_ptr<IGCDBNode> global_db_;
  ref_ptr<IGCDBNode> local_defaults_db_;
  std::map<std::int32_t, ScenarioFileRecord> files_;
  std::int32_t next_file_index_ = 0;
  std::map<std::string, ScenarioLabel> labels_;
  ref_ptr<IGScDirector> director_;
  ref_ptr<IGSaveFailedProc> save_failed_;
  GLOBAL_SAVE_READ global_save_read_ = GLOBAL_SAVE_NOT_READ;
  std::string global_save_aside_;
  ref_ptr<IGCDBNode> local_db_;
  CallStackLevel* current_level_ = nullptr;
  std::list<CallStackLevel> call_stack_;
  bool save_points_enabled_ = true;
  std::int32_t run_depth_ = 0;
  ref_ptr<IGCDBNode> page_;
  ref_ptr<IGCDBNode> prev_page_;
  ref_ptr<IGCDBNode> page_defaults_;
  std::deque<ref_ptr<IGCDBNode>> history_;
  bool history_join_ = false;
  std::int32_t history_limit_ = 0;
  std::int32_t skip_mode_ = 0;
  PageRecord save_point_;
  SaveStreamState save_stream_;
  std::list<std::int32_t> condition_scopes_;
  std::map<std::string, RequestEntry> requests_;
  bool requests_enabled_ = true;
  std::string pending_name_;
  std::string pending_parameter_;
  std::string processing_name_;
  std::string processing_parameter_;
  ref_ptr<IGStream> pending_load_;
  ref_ptr<VeskScObserveJob> observe_job_;
  ref_ptr<IGStream> report_stream_;
  bool show_error_box_ = true;
  std::string debug_text_;  // a received transmission not yet run
  bool link_accepted_ = false;
};

// The player's class factory, filed in the registry under CLSID_VeskScenario. 0.
HRESULT RegisterScenarioFactory(IGInterfaceMng* mng);

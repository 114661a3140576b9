// The run loop and the page flow: rows are classified and run one at a time; a text row is
// marked read, becomes the save point when it starts a line, is built into the current page and
// handed to the director, which waits for the reader. Call and RunFrom run a label as a nested
// scenario. No threads: every wait happens inside a director call.
#include <cstring>

#include "core/data.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/scenario.h"
#include "scenario/scenario_markup.h"

namespace {

// Each snapshot is a new empty node, used for the previous page and for an empty last_stand.
ref_ptr<IGCDBNode> NewPage() { return ref_ptr<IGCDBNode>(new VeskCDBNode()); }

// Looked up once: every row asks for it.
const std::string& Arrow() {
  // The arrow in the line column marks a row that continues the previous line: ClassifyLine keeps
  // the old line number for it and RunLoop takes no save point on it.
  static const std::string& arrow = platform::SjisText("↓");
  return arrow;
}

// Runs fn when the scope is left, also by an exception.
template <class Fn>
class AtExit {
 public:
  explicit AtExit(Fn fn) : fn_(std::move(fn)) {}
  // fn runs from the destructor, so an fn that throws while an exception is already unwinding ends
  // the program.
  ~AtExit() { fn_(); }
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;

 private:
  Fn fn_;
};

}  // namespace

// Does nothing unless an observe job exists and has a host.
void VeskScenario::StepFrame() {
  if (IGScFrameHost* host = observe_job_ ? observe_job_->Host() : nullptr) host->StepFrame();
}

// False when no level is running.
bool VeskScenario::IsContinuationRow(std::int32_t row) const {
  std::string scratch;
  return current_level_ && LevelCellView(*current_level_, SC_COL_LINE, row, scratch) == Arrow();
}

// Clears %memory% and saves global state before and after the run, including on an exception,
// where the director is shut down and released before the rethrow.
HRESULT VeskScenario::Run(IGScDirector* director) {
  if (!director) return E_FAIL;
  SetFlag("%memory%", 0);
  SaveGlobal();
  StepFrame();
  director_ = ref_ptr<IGScDirector>(director);
  try {
    director->Init(this);
    StepFrame();
    {
      // The scope raises run_depth_ only around the loop, so RunLoop sees depth 1 and resets the
      // run flags.
      RunScope scope(*this);
      RunLoop();
    }
    StepFrame();
  } catch (...) {
    SaveGlobal();
    if (director_) director_->Shutdown();
    director_.Reset();
    SaveGlobal();
    throw;
  }
  if (director_) director_->Shutdown();
  director_.Reset();
  SaveGlobal();
  return S_OK;
}

// A negative max_rows means no limit. The loop also ends when the call stack empties, which
// AdvanceLine reports by returning 2.
HRESULT VeskScenario::RunLoop(std::int32_t max_rows) {
  // Only the outermost run resets the auto-play and skip states and treats its next text row as
  // the first page; nested runs keep both.
  if (run_depth_ == 1) {
    ResetRunFlags();
    first_page_ = true;
  }
  ScCommandLine command;
  for (std::int32_t rows = 0; !call_stack_.empty(); ++rows) {
    if (max_rows >= 0 && rows >= max_rows) break;
    const std::int32_t kind = ClassifyLine(&command);
    if (kind == SC_ROW_COMMENT) {
      if (AdvanceLine() == 2) break;
    } else if (kind == SC_ROW_LABEL) {
      EnterLabelLine();
      if (AdvanceLine() == 2) break;
    } else if (kind == SC_ROW_COMMAND) {
      // The position is noted before the command so that a jump or call can be detected: if the
      // level, file index or row changed, the command has already placed the run and advancing
      // would skip its target row.
      const CallStackLevel* level = current_level_;
      const std::int32_t file = level->file ? level->file->index : -1;
      const std::int32_t row = level->row;
      if (ExecCommand(command, false) == SC_SEQ_END) {
        const std::string code = ReadDbString(system_db_.GetRaw(), "exit/code");
        DoExit(code.c_str(), false);
        break;
      }
      // A command can return out of the last level.
      if (call_stack_.empty()) break;
      AgeContinualEffects();
      const bool moved = current_level_ != level || (level->file ? level->file->index : -1) != file || level->row != row;
      if (!moved && AdvanceLine() == 2) break;
    } else {
      const bool read = MarkLineRead();
      // A save point is taken only on a row that starts a line, or when no level is running.
      if (!current_level_ || !IsContinuationRow(current_level_->row)) TakeSavePoint();
      PreparePage();
      // The first page of a run gets an empty previous page in place of the copy RollPage just
      // made.
      if (first_page_) {
        prev_page_ = NewPage();
        first_page_ = false;
      }
      if (read) page_->GetLong("page_setting/page_skip/readflag")->Set(1);
      if (ShowPage() == SC_SEQ_END) {
        DoExit(nullptr, false);
        break;
      }
      AgeContinualEffects();
      if (AdvanceLine() == 2) break;
    }
  }
  // Auto-play and skip states are cleared again when the outermost loop ends, whatever ended it.
  if (run_depth_ == 1 && system_db_) {
    system_db_->GetLong("avg/auto_play/state")->Set(0);
    system_db_->GetLong("avg/skip_to_menu/state")->Set(0);
  }
  return S_OK;
}

HRESULT VeskScenario::ResetRunFlags() {
  if (!system_db_) return S_OK;
  system_db_->GetLong("avg/auto_play/state")->Set(0);
  system_db_->GetLong("avg/skip_to_menu/state")->Set(0);
  system_db_->GetLong("avg/viewpoint/frametype")->Set(0);
  return S_OK;
}

// Classification goes by the first character of the seq cell: '#' is a comment, '@', '&' or '*' a
// label, '$' a command, and anything else, empty included, text. With no level the row counts as
// text.
std::int32_t VeskScenario::ClassifyLine(ScCommandLine* parsed) {
  if (!current_level_) return SC_ROW_TEXT;
  std::string scratch;
  const std::string_view line = LevelCellView(*current_level_, SC_COL_LINE, current_level_->row, scratch);
  if (line != Arrow()) current_level_->line = CsvDecimal(line.data());
  const std::string_view seq = LevelCellView(*current_level_, SC_COL_SEQ, current_level_->row, scratch);
  const char first = seq.empty() ? '\0' : seq[0];
  if (first == '#') return SC_ROW_COMMENT;
  if (first == '@' || first == '&' || first == '*') return SC_ROW_LABEL;
  if (first != '$') return SC_ROW_TEXT;
  ScCommandLine own;
  ScCommandLine& command = parsed ? *parsed : own;
  SplitCommandLine(seq.data(), command, this);
  // When the node cannot be overwritten in place, it is removed and rebuilt with the command and
  // indexed params.
  if (!RewriteSequence(command)) {
    page_->RemoveNode("sequence");
    page_->GetString("sequence/command")->Set(command.command.c_str());
    IGCDBDataStringArray* params = page_->GetStringArray("sequence/param");
    for (std::size_t i = 0; i < command.params.size(); ++i)
      params->Set(command.params[i].c_str(), static_cast<std::int32_t>(i));
  }
  return SC_ROW_COMMAND;
}

// Every check comes before any write, so a false return leaves the node unchanged and the caller
// rebuilds it.
bool VeskScenario::RewriteSequence(const ScCommandLine& command) {
  // Rebuilding the node would give the same tree; only a node that holds nothing else and that
  // no one else holds is overwritten, so that no holder sees it change.
  auto* page = dynamic_cast<VeskCDBNode*>(page_.GetRaw());
  VeskCDBNode* sequence = page ? page->OwnChild("sequence") : nullptr;
  if (!sequence || sequence->RefCountValue() != 1 || sequence->ChildCount() != 0 || sequence->ItemCount() != 2)
    return false;
  IGCDBData* name = sequence->OwnItem("command");
  IGCDBData* params = sequence->OwnItem("param");
  if (!name || !params || name->GetType() != CDB_TYPE_STRING || params->GetType() != CDB_TYPE_STRING_ARRAY ||
      std::strcmp(name->GetName(), "command") != 0 || std::strcmp(params->GetName(), "param") != 0)
    return false;
  auto* name_item = static_cast<VeskCDBDataString*>(static_cast<IGCDBDataString*>(name));
  auto* param_item = static_cast<VeskCDBDataStringArray*>(static_cast<IGCDBDataStringArray*>(params));
  if (name_item->RefCountValue() != 1 || param_item->RefCountValue() != 1) return false;
  name_item->Set(command.command.c_str());
  param_item->Assign(command.params);
  return true;
}

// Moves to the next row and leaves the level through DoReturn when that row is past the table's
// end, has an empty line cell or starts a new label. Under the two '&' label kinds, both '&' and
// '@' end the level; under the others only '&' does. Returns 2 when no level is left, else 1. For
// example, with 5 rows, advancing from row 4 gives 5 >= 5 and leaves.
std::int32_t VeskScenario::AdvanceLine() {
  if (!current_level_) return 2;
  CallStackLevel& level = *current_level_;
  ++level.row;
  // A file without a table counts as zero rows, so any advance leaves the level.
  const std::int32_t rows = level.file && level.file->table ? level.file->table.GetRaw()->RowCount() : 0;
  const bool end = level.row >= rows;
  std::string line_scratch, seq_scratch;
  const std::string_view line = LevelCellView(level, SC_COL_LINE, level.row, line_scratch);
  const std::string_view seq = LevelCellView(level, SC_COL_SEQ, level.row, seq_scratch);
  bool leave = end || line.empty();
  if (!leave && !seq.empty()) {
    const std::int32_t kind = level.label.kind;
    if (kind == SC_LABEL_BIG_AMP || kind == SC_LABEL_SUB_AMP) {
      leave = seq[0] == '&' || seq[0] == '@';
    } else {
      leave = seq[0] == '&';
    }
  }
  if (leave) DoReturn(false);
  return call_stack_.empty() ? 2 : 1;
}

// The whole page is copied to the previous page first; then the per-page parts are dropped, and
// the stands move to last_stand so BuildPage can carry a face forward.
void VeskScenario::RollPage() {
  IGCDBNode* page = page_.get();
  prev_page_ = NewPage();
  prev_page_->CopyFrom(page);
  for (const char* path : {"info", "sequence", "effect/line", "text", "page_setting", "plane/cg"})
    page->RemoveNode(path);
  if (IGCDBNode* stands = page->FindNode("plane/stand")) {
    page->GetNode("plane/last_stand")->CopyFrom(stands);
  } else {
    // When the page had no stands, an empty node is copied into last_stand.
    page->GetNode("plane/last_stand")->CopyFrom(NewPage().get());
  }
  page->RemoveNode("plane/stand");
  page->RemoveNode("plane/overlap");
  if (page_defaults_) page->GetNode("page_setting")->CopyFrom(page_defaults_.get());
}

void VeskScenario::PreparePage() {
  RollPage();
  BuildPage(page_.get(), page_.get());
}

VESK_SC_SEQ_RESULT VeskScenario::ShowPage() {
  // With no director the page is not shown and the run goes on.
  if (!director_) return SC_SEQ_CONTINUE;
  return director_->PlayTextPage();
}

// Adds one to sys/lifetime of each continual effect; RunLoop calls it after each shown page and
// each command that does not end the run.
void VeskScenario::AgeContinualEffects() {
  IGCDBNode* continual = page_ ? page_->FindNode("effect/continual") : nullptr;
  if (!continual) return;
  CDBEnum* pos = continual->BeginNodes();
  while (IGCDBNode* effect = continual->NextNode(pos)) {
    IGCDBDataLong* lifetime = effect->GetLong("sys/lifetime");
    lifetime->Set(lifetime->Get() + 1);
  }
  continual->EndNodes(pos);
}

// Only before the first page: a copy without text, line effects or page settings, with the window
// hidden, stands in as page_ for one director call. The AtExit restores the real page even if that
// call throws.
void VeskScenario::ShowPageWithoutText() {
  if (!first_page_) return;
  ref_ptr<IGCDBNode> copy = NewPage();
  copy->CopyFrom(page_.get());
  for (const char* path : {"text", "effect/line", "page_setting"}) copy->RemoveNode(path);
  copy->GetLong("page_setting/window/hide")->Set(1);
  ref_ptr<IGCDBNode> real = page_;
  page_ = copy;
  {
    AtExit restore([&] { page_ = real; });
    if (director_) director_->PlayTextPage();
  }
  AgeContinualEffects();
  first_page_ = false;
}

HRESULT VeskScenario::Call(IGScDirector* director, const char* label, const char* arg1, const char* arg2,
                           const char* arg3, const char* arg4, const char* arg5, const char* arg6,
                           const char* arg7, const char* arg8, const char* arg9) {
  // Nine arguments are passed; memory 0 marks a call.
  const char* args[9] = {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9};
  return NestedRun(director, label, args, 0);
}

HRESULT VeskScenario::RunFrom(IGScDirector* director, const char* label, bool replay) {
  // A replay sets %memory% to 1, any other run from a label to 2; neither passes arguments.
  return NestedRun(director, label, nullptr, replay ? 1 : 2);
}

// A null array or entry gives an empty string, so passing nullptr clears all nine define/argN
// strings.
void VeskScenario::SetCallArguments(const char* const* args) {
  if (!local_db_) return;
  for (int i = 0; i < 9; ++i) {
    const char* value = args && args[i] ? args[i] : "";
    local_db_->GetString(FormatString("define/arg%d", i + 1).c_str())->Set(value);
  }
}

// Runs a label on a fresh call stack and puts the caller's stack, depth and director back on every
// way out. A label that cannot be reached returns S_OK with nothing run. A director is set up and
// shut down here only if none was held before.
HRESULT VeskScenario::NestedRun(IGScDirector* director, const char* label, const char* const* args,
                                std::int32_t memory) {
  const ref_ptr<IGScDirector> before = director_;
  const bool had_director = static_cast<bool>(before);
  if (director) director_ = ref_ptr<IGScDirector>(director);
  std::list<CallStackLevel> saved = std::move(call_stack_);
  call_stack_.clear();
  current_level_ = nullptr;
  // A call counts as a run from before it positions itself; a replay only around its loop.
  const bool call = memory == 0;
  if (call) ++run_depth_;
  // Declared before the jump, so a failed jump still gets the saved stack back; current_level_ is
  // pointed at the restored stack's last level.
  AtExit restore([&] {
    call_stack_ = std::move(saved);
    current_level_ = call_stack_.empty() ? nullptr : &call_stack_.back();
    if (call) --run_depth_;
    director_ = before;
  });
  // A failed jump is not passed on as a failure.
  if (FAILED(DoGoEx(label, false))) return S_OK;
  if (call) SetCallArguments(args);
  // Save points stay off during the nested run; the second AtExit, destroyed before the first,
  // turns them back on.
  const bool save_points = save_points_enabled_;
  save_points_enabled_ = false;
  if (!call) SetFlag("%memory%", memory);
  AtExit after([&] {
    if (!call) SetFlag("%memory%", 0);
    save_points_enabled_ = save_points;
    if (call) SetCallArguments(nullptr);
  });
  IGScDirector* running = director_.GetRaw();
  if (!had_director && running) {
    running->Init(this);
    StepFrame();
  }
  try {
    if (call) {
      RunLoop();
    } else {
      // Only a replay adds a scope here, since a call raised run_depth_ already; a replay with no
      // outer run therefore runs at depth 1 with the run flags reset.
      RunScope scope(*this);
      RunLoop();
    }
  } catch (...) {
    if (!had_director && running) running->Shutdown();
    throw;
  }
  if (!had_director && running) {
    StepFrame();
    running->Shutdown();
  }
  return S_OK;
}

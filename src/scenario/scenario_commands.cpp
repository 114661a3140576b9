// Command dispatch: the built-in "$" commands with their parameter checks (control flow,
// conditions, flag arithmetic, state-database access, requests, stands, menus and jump lists);
// every other name goes to the director. In check mode a command checks what it can and
// changes nothing.
#include <cstring>
#include <limits>

#include "core/data.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/sc_random.h"
#include "scenario/scenario.h"
#include "scenario/scenario_markup.h"

namespace {

// The enum order must equal kBuiltins' order, because FindBuiltin's table index is used as this
// value. The database commands rely on GET_* preceding SET_* and on each group being in local,
// global, table order.
enum Builtin {
  CMD_GO, CMD_GOSUB, CMD_RETURN, CMD_EVENT_RETURN, CMD_EXIT,
  CMD_TRUE, CMD_FALSE, CMD_TRUE_BEGIN, CMD_TRUE_END, CMD_FALSE_BEGIN, CMD_FALSE_END,
  CMD_FSET, CMD_FRAND, CMD_FADD, CMD_FSUB, CMD_FMUL, CMD_FDIV, CMD_FMOD,
  CMD_GET_LOCAL, CMD_GET_GLOBAL, CMD_GET_TABLE, CMD_SET_LOCAL, CMD_SET_GLOBAL, CMD_SET_TABLE,
  CMD_REQUEST_ENABLE, CMD_REQUEST_DISABLE, CMD_REQUEST, CMD_REQUEST_PROC, CMD_STAND, CMD_STAND_RESET,
  CMD_MENU_BEGIN, CMD_MENU_ITEM, CMD_MENU_END, CMD_JUMP_BEGIN, CMD_JUMP_ITEM, CMD_JUMP_END, CMD_MACRO,
  CMD_COUNT,
};

// least and most bound the parameter count; outside them ExecCommand reports and returns 0 before
// running anything.
struct BuiltinInfo {
  std::string_view name;
  int least;
  int most;
};

// In the order they are compared.
constexpr BuiltinInfo kBuiltins[CMD_COUNT] = {
    {"$go", 1, 1},          {"$gosub", 2, 2},          {"$return", 0, 0},        {"$event_return", 0, 0},
    {"$exit", 0, 1},        {"$true", 0, 0},           {"$false", 0, 0},         {"$true_begin", 0, 0},
    {"$true_end", 0, 0},    {"$false_begin", 0, 0},    {"$false_end", 0, 0},     {"$fset", 2, 2},
    {"$frand", 2, 2},       {"$fadd", 2, 2},           {"$fsub", 2, 2},          {"$fmul", 2, 2},
    {"$fdiv", 2, 2},        {"$fmod", 2, 2},           {"$fcdb_get_local", 2, 2}, {"$fcdb_get_global", 2, 2},
    {"$fcdb_get_table", 2, 2}, {"$fcdb_set_local", 2, 2}, {"$fcdb_set_global", 2, 2}, {"$fcdb_set_table", 2, 2},
    {"$request_enable", 0, 0}, {"$request_disable", 0, 0}, {"$request", 1, 2},    {"$request_proc", 0, 0},
    {"$stand", 1, 2},       {"$stand_reset", 0, 0},    {"$menu_begin", 0, 2},    {"$menu_item", 3, 4},
    {"$menu_end", 0, 0},    {"$jump_begin", 0, 0},     {"$jump_item", 3, 3},     {"$jump_end", 0, 0},
    {"$macro", 2, 11},
};

// Lowers ASCII A to Z only and steps over the second byte of each Shift_JIS pair, since a trail
// byte can fall in 0x41 to 0x5A and would otherwise be changed.
std::string Lowered(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (platform::IsSjisLead(c)) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      text[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

// Exact match against the lowered name; returns -1 for anything not in the table.
int FindBuiltin(const std::string& lowered) {
  for (int i = 0; i < CMD_COUNT; ++i)
    if (std::string_view(lowered) == kBuiltins[i].name) return i;
  return -1;
}

// Wraps a 64-bit result to 32 bits as the processor's arithmetic does.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v))); }

}  // namespace

// Only a string array at sequence/param yields parameters. No page, no item, or any other type
// gives an empty list, which counts as zero parameters.
std::vector<std::string> VeskScenario::CommandParams() {
  std::vector<std::string> params;
  IGCDBData* item = page_ ? page_->FindData("sequence/param") : nullptr;
  if (item && item->GetType() == CDB_TYPE_STRING_ARRAY) {
    auto* array = static_cast<IGCDBDataStringArray*>(item);
    for (std::int32_t i = 0; i < array->GetCount(); ++i) params.emplace_back(array->Get(i));
  }
  return params;
}

std::int32_t VeskScenario::ExecCommand(bool check) {
  ScCommandLine command;
  command.command = ReadDbString(page_.GetRaw(), "sequence/command");
  command.params = CommandParams();
  return ExecCommand(command, check);
}

std::int32_t VeskScenario::ExecCommand(const ScCommandLine& command, bool check) {
  // True when there is no level or its row is not a continuation row; menus and jump lists require
  // this.
  const bool line_top = !current_level_ || !IsContinuationRow(current_level_->row);
  const std::string& name = command.command;
  const std::string lowered = Lowered(name);
  const std::vector<std::string>& params = command.params;
  const int count = static_cast<int>(params.size());
  auto param = [&](int i) { return i < count ? params[static_cast<std::size_t>(i)] : std::string(); };

  // Built-ins match on the lowered name, so "$GO" works, while $cmp and its variants below are
  // compared exactly as written.
  const int builtin = name.empty() ? -1 : FindBuiltin(lowered);
  if (builtin >= 0) {
    const BuiltinInfo& info = kBuiltins[builtin];
    // Counts are checked in check mode too; "$return x" has count 1 against most 0 and is reported
    // as "(1/0)".
    if (count < info.least) {
      ReportAtLine(SJ("%s:パラメータの数が不足しています"), lowered.c_str());
      return 0;
    }
    if (count > info.most) {
      ReportAtLine(SJ("%s:パラメータの数が多すぎます(%d/%d)"), lowered.c_str(), count, info.most);
      return 0;
    }
    switch (builtin) {
      case CMD_GO:
        DoGo(param(0).c_str(), check);
        return 1;
      case CMD_GOSUB:
        DoGosub(param(0).c_str(), param(1).c_str(), check);
        return 1;
      case CMD_RETURN:
        DoReturn(check);
        return 1;
      case CMD_EVENT_RETURN:
        // At run time the return happens only with %memory% nonzero; the check always takes it, so
        // the return is still checked.
        if (check || GetFlag("%memory%") != 0) DoReturn(check);
        return 1;
      case CMD_EXIT:
        if (!check) DoExit(param(0).empty() ? nullptr : param(0).c_str(), false);
        return 1;
      case CMD_TRUE:
      case CMD_FALSE:
        // In check mode nothing is skipped, so the rows of both branches are checked.
        return check ? 1 : SkipToElse(builtin == CMD_TRUE);
      case CMD_TRUE_BEGIN:
      case CMD_FALSE_BEGIN:
        return check ? 1 : BeginBlock(builtin == CMD_TRUE_BEGIN);
      case CMD_TRUE_END:
      case CMD_FALSE_END:
        return check ? 1 : EndBlock(builtin == CMD_TRUE_END);
      case CMD_FSET:
      case CMD_FRAND:
      case CMD_FADD:
      case CMD_FSUB:
      case CMD_FMUL:
      case CMD_FDIV:
      case CMD_FMOD:
        if (!check) FlagArithmetic(lowered, param(0), param(1));
        return 1;
      case CMD_GET_LOCAL:
      case CMD_GET_GLOBAL:
      case CMD_GET_TABLE:
      case CMD_SET_LOCAL:
      case CMD_SET_GLOBAL:
      case CMD_SET_TABLE: {
        if (check) return 1;
        // (builtin - CMD_GET_LOCAL) % 3 picks local, global or table for gets and sets alike;
        // CMD_SET_TABLE is 5 past CMD_GET_LOCAL, and 5 % 3 = 2 picks table_db_. A get reads path
        // param 1 into flag param 0; a set stores evaluated param 1 at path param 0. A path with
        // no long item does nothing.
        IGCDBNode* const dbs[] = {local_db_.GetRaw(), global_db_.GetRaw(), table_db_.GetRaw()};
        const bool get = builtin <= CMD_GET_TABLE;
        IGCDBNode* db = dbs[(builtin - CMD_GET_LOCAL) % 3];
        const std::string path = get ? param(1) : param(0);
        IGCDBDataLong* item = FindDbLong(db, path.c_str());
        if (!item) return 1;
        if (get) {
          SetFlag(param(0).c_str(), item->Get());
        } else {
          item->Set(EvalOperand(param(1).c_str()));
        }
        return 1;
      }
      case CMD_REQUEST_ENABLE:
      case CMD_REQUEST_DISABLE:
        if (!check) EnableRequests(builtin == CMD_REQUEST_ENABLE);
        return 1;
      case CMD_REQUEST:
        if (!check) PostRequest(param(0).c_str(), param(1).c_str());
        return 1;
      case CMD_REQUEST_PROC:
        if (check) return 1;
        // The save point comes before the request runs, and the request's result becomes this
        // command's result.
        TakeSavePoint();
        return ProcessRequest();
      case CMD_STAND:
        // A character name has to be a key of "cloth_info": one with a "/" would make a path.
        if (param(0).empty() || !keyName::IsValid(param(0))) {
          ReportAtLine(SJ("%s:キャラクター名が不正です(%s)"), lowered.c_str(), param(0).c_str());
          return 0;
        }
        if (!check) page_->GetString(("cloth_info/" + param(0)).c_str())->Set(count > 1 ? param(1).c_str() : "default");
        return 1;
      case CMD_STAND_RESET:
        if (!check) page_->RemoveNode("cloth_info");
        return 1;
      case CMD_MENU_BEGIN:
      case CMD_JUMP_BEGIN:
        return MenuBlock(builtin == CMD_JUMP_BEGIN, lowered, params, line_top, check);
      case CMD_MENU_ITEM:
      case CMD_JUMP_ITEM:
        // At run time this does nothing, since MenuBlock reads item rows itself; the check
        // verifies the label in parameter 2.
        if (check) DoGo(param(2).c_str(), true);
        return 1;
      case CMD_MENU_END:
      case CMD_JUMP_END:
        return 1;
      case CMD_MACRO:
        if (!check) {
          // Parameters 2 to 10 fill define/arg1 to define/arg9. Absent ones are set to empty
          // strings, so values from an earlier macro do not linger.
          for (int i = 0; i < 9; ++i)
            local_db_->GetString(FormatString("define/arg%d", i + 1).c_str())->Set(param(i + 2).c_str());
        }
        DoGosub(param(0).c_str(), param(1).c_str(), check);
        return 1;
      default:
        return 1;
    }
  }
  if (name == "$cmp" || name == "$and_cmp" || name == "$or_cmp") return Compare(name, params, check);
  // In check mode an unknown name is reported but returns 1 so the check goes on; at run time it
  // goes to the director, or continues if there is none.
  if (check) {
    ReportAtLine(SJ("未定義のシーケンスコマンドかも知れません:%s"), name.c_str());
    return 1;
  }
  return director_ ? director_->ExecCommand(page_.get()) : 1;
}

// Conditions: the register is the local flag "%cmp_flag%".

std::int32_t VeskScenario::Compare(const std::string& name, const std::vector<std::string>& params, bool check) {
  // Both operands are evaluated and the operator is validated in check mode too; only the register
  // update is skipped.
  if (params.size() != 3) {
    ReportAtLine("%s", SJ("$cmp:パラメータが異常です"));
    return 0;
  }
  const std::int32_t left = EvalOperand(params[0].c_str());
  const std::int32_t right = EvalOperand(params[2].c_str());
  const std::string& op = params[1];
  bool result;
  if (op == "==") {
    result = left == right;
  } else if (op == "!=") {
    result = left != right;
  } else if (op == "<") {
    result = left < right;
  } else if (op == "<=") {
    result = left <= right;
  } else if (op == ">") {
    result = left > right;
  } else if (op == ">=") {
    result = left >= right;
  } else if (op == "||") {
    result = left != 0 || right != 0;
  } else if (op == "&&") {
    result = left != 0 && right != 0;
  } else {
    ReportAtLine("%s", SJ("$cmp:演算子が異常です"));
    return 0;
  }
  if (check) return 1;
  // $cmp replaces the register, while $and_cmp and $or_cmp combine with it. With register 1,
  // "$and_cmp 2 < 1" stores 0.
  const bool reg = GetFlag("%cmp_flag%") != 0;
  if (name == "$and_cmp") result = reg && result;
  if (name == "$or_cmp") result = reg || result;
  SetFlag("%cmp_flag%", result ? 1 : 0);
  return 1;
}

std::int32_t VeskScenario::StepInSkip(const char* command) {
  const CallStackLevel before = *current_level_;
  if (AdvanceLine() == 2) {
    // The skip ran off the end of the outermost label: nothing is left to run. Reported at the
    // row it left, the last there was.
    ReportAt(&before, FormatString(SJ("%s:スコープの途中でシナリオが終わりました"), command).c_str());
    return 0;
  }
  return 1;
}

// Skips only when the register disagrees with the command: $true skips on 0, $false on 1. The loop
// advances while the next row continues the line and is not the opposite command; one more step
// then lands on that command or on the next line. Example: rows $true, a, b, $false, c with
// register 0 step to a, b, then $false, which skips nothing, so c runs.
std::int32_t VeskScenario::SkipToElse(bool at_true) {
  const bool reg = GetFlag("%cmp_flag%") != 0;
  if (reg == !at_true) {
    const char* stop = at_true ? "$false" : "$true";
    const char* command = at_true ? "$true" : "$false";
    while (current_level_) {
      const std::int32_t next = current_level_->row + 1;
      std::string scratch;
      // The stop name is compared as written, not lowered.
      if (!IsContinuationRow(next) || LevelCellView(*current_level_, SC_COL_SEQ, next, scratch) == stop) break;
      if (!StepInSkip(command)) return 0;
    }
    if (!StepInSkip(command)) return 0;
  }
  return 1;
}

// A matching register enters the block and pushes its value. Otherwise rows are skipped, counting
// nested begins and ends, and leaving the line is an error. Skipping stops at depth 0 on an end of
// the same kind and steps past it, so a skipped block pushes nothing. Example: register 0 with
// $true_begin, $true_begin, $true_end, $true_end gives depth 1, 2, 1, 0.
std::int32_t VeskScenario::BeginBlock(bool at_true) {
  const bool reg = GetFlag("%cmp_flag%") != 0;
  const char* command = at_true ? "$true_begin" : "$false_begin";
  if (reg == at_true) {
    condition_scopes_.push_back(at_true ? 1 : 0);
    return 1;
  }
  std::int32_t depth = 1;
  while (true) {
    if (!StepInSkip(command)) return 0;
    if (!IsContinuationRow(current_level_->row)) {
      ReportAtLine(SJ("%s:スコープ対応が異常です"), command);
      return 0;
    }
    const std::string seq = CurrentCell(SC_COL_SEQ);
    if (seq == "$true_begin" || seq == "$false_begin") {
      ++depth;
    } else if (seq == "$true_end" || seq == "$false_end") {
      --depth;
      // An end of the other kind at depth 0 does not stop the skip; the next end takes depth below
      // 0 and is reported.
      if (depth == 0 && seq == (at_true ? "$true_end" : "$false_end")) return StepInSkip(command);
      if (depth < 0) {
        ReportAtLine(SJ("%s:スコープ対応が異常です"), command);
        return 0;
      }
    }
  }
}

// The pushed value equals the register at the matching begin, so comparisons made inside the block
// do not outlast it.
std::int32_t VeskScenario::EndBlock(bool at_true) {
  if (condition_scopes_.empty()) {
    ReportAtLine(SJ("%s:スコープ対応が異常です"), at_true ? "$true_end" : "$false_end");
    return 0;
  }
  SetFlag("%cmp_flag%", condition_scopes_.back());
  condition_scopes_.pop_back();
  return 1;
}

// $fset evaluates the value; $frand reads it as a decimal range and stores VeskRandom() % range,
// or 0 for a range of 0.
void VeskScenario::FlagArithmetic(const std::string& command, const std::string& flag, const std::string& value) {
  const char* name = flag.c_str();
  if (command == "$fset") {
    SetFlag(name, EvalOperand(value.c_str()));
    return;
  }
  if (command == "$frand") {
    const std::int64_t range = CsvDecimal(value.c_str());
    SetFlag(name, range == 0 ? 0 : static_cast<std::int32_t>(VeskRandom() % range));
    return;
  }
  // Widened to 64 bits so sums, differences and products are exact before Wrap; 2147483647 + 1
  // gives 2147483648, stored as -2147483648.
  const std::int64_t v = GetFlag(name);
  const std::int64_t w = GetOperandValue(value.c_str());
  if (command == "$fadd") {
    SetFlag(name, Wrap(v + w));
  } else if (command == "$fsub") {
    SetFlag(name, Wrap(v - w));
  } else if (command == "$fmul") {
    SetFlag(name, Wrap(v * w));
  } else if (command == "$fdiv" || command == "$fmod") {
    // In 64 bits, so that the lowest value divided by -1 wraps instead of trapping; a zero
    // divisor leaves the flag as it was.
    const std::int64_t divisor = command == "$fdiv" ? w : v;
    if (divisor == 0) {
      ReportAtLine(SJ("%s:0で割ることはできません(%s)"), command.c_str(), name);
      return;
    }
    SetFlag(name, Wrap(command == "$fdiv" ? v / w : w % v));
  }
}

// Menus and jump lists.

bool VeskScenario::NextBlockRow(const char* begin) {
  // Each block row goes through here; it fails after reporting when the next row starts another
  // line.
  if (!StepInSkip(begin)) return false;
  if (!IsContinuationRow(current_level_->row)) {
    ReportAtLine(SJ("%s:同一の行番号である必要があります"), begin);
    return false;
  }
  return true;
}

// Scans the rows after the begin straight from the table without moving the level. Each item's
// label is checked through a check-mode DoGo, $menu_disable is allowed only in menus, and other
// commands are reported. Rows that do not split are skipped, and the scan stops at the block's end
// or the last row.
std::int32_t VeskScenario::CheckMenuBlock(bool jump) {
  const char* begin = jump ? "$jump_begin" : "$menu_begin";
  const char* item_name = jump ? "$jump_item" : "$menu_item";
  const char* end_name = jump ? "$jump_end" : "$menu_end";
  const CallStackLevel& level = *current_level_;
  const std::int32_t rows = level.file && level.file->table ? level.file->table.GetRaw()->RowCount() : 0;
  for (std::int32_t row = level.row + 1; row < rows; ++row) {
    if (!IsContinuationRow(row)) ReportAtLine(SJ("%s:同一の行番号である必要があります"), begin);
    ScCommandLine line;
    if (SplitCommandLine(LevelCell(level, SC_COL_SEQ, row).c_str(), line, this) == E_FAIL) continue;
    const std::string command = Lowered(line.command);
    if (command == item_name) {
      const std::string target = line.params.size() > 2 ? line.params[2] : std::string();
      if (FAILED(DoGo(target.c_str(), true))) ReportAtLine(SJ("%s:飛び先ラベルに問題あり"), item_name);
    } else if (command == end_name) {
      break;
    } else if (!(command == "$menu_disable" && !jump)) {
      ReportAtLine(jump ? SJ("$jump_begin...$jump_end 使用できないコマンドが存在します(%s)")
                        : SJ("$menu_begin...$menu_end 使用できないコマンドが存在します(%s)"),
                   line.command.c_str());
    }
  }
  return 1;
}

std::int32_t VeskScenario::MenuBlock(bool jump, const std::string& command, const std::vector<std::string>& params,
                                     bool line_top, bool check) {
  // The block still runs after this report.
  if (!line_top) ReportAtLine(SJ("%s:このコマンドはライントップである必要があります"), command.c_str());
  if (check) return CheckMenuBlock(jump);
  const char* begin = jump ? "$jump_begin" : "$menu_begin";

  const std::string mode = params.size() > 1 ? params[1] : std::string();
  const std::int32_t memory = GetFlag("%memory%");
  const bool mem_only = platform::SjisEqualNoCase(mode, "mem_only");
  const bool mem_no = platform::SjisEqualNoCase(mode, "mem_no");
  // mem_only shows the menu only with %memory% nonzero, and mem_no only with it 0; any other mode
  // always shows it.
  const bool shown = !(mem_only && memory == 0) && !(mem_no && memory != 0);
  StepFrame();
  TakeSavePoint();

  ref_ptr<IGCDBNode> menu(new VeskCDBNode());
  IGCDBDataLongArray* order = menu->GetLongArray("menu_info/order");
  std::int32_t items = 0;
  if (jump) {
    // Jump lists begin with a fixed item 99999 showing the current %jump%; EndJumpList maps that
    // choice back to %jump%.
    IGCDBNode* item = menu->GetNode("menu_item/99999");
    item->GetString("text")->Set(FormatString(SJ("フラグの状態に従う(%d)"), GetFlag("%jump%")).c_str());
    item->GetLong("show")->Set(1);
    order->Set(99999, items++);
  } else {
    if (!params.empty()) menu->GetString("menu_info/title")->Set(params[0].c_str());
    if (params.size() > 1) menu->GetString("menu_info/param")->Set(params[1].c_str());
  }

  if (!NextBlockRow(begin)) return 0;
  // Runs until the matching end. Other commands in the block are passed over without running;
  // leaving the line or the scenario returns 0.
  while (true) {
    ScCommandLine line;
    SplitCommandLine(CurrentCell(SC_COL_SEQ).c_str(), line, this);
    const std::string name = Lowered(line.command);
    const std::size_t count = line.params.size();
    if (!jump && name == "$menu_item") {
      if (count < 3 || count > 4) {
        ReportAtLine("%s", SJ("$menu_item:パラメータが異常です"));
      } else {
        const std::int32_t id = CsvDecimal(line.params[0].c_str());
        const ScenarioLabel* target = FindGoLabel(line.params[2]);
        // An item is marked when global_db_ holds a long at labels/ plus the target's full name;
        // with %memory% at 2, unmarked items are left out.
        const bool mark = target && FindDbLong(global_db_.GetRaw(), ("labels/" + target->full).c_str()) != nullptr;
        if (!(memory == 2 && !mark)) {
          IGCDBNode* item = menu->GetNode(FormatString("menu_item/%d", id).c_str());
          item->GetString("text")->Set(line.params[1].c_str());
          item->GetString("jump")->Set(line.params[2].c_str());
          item->GetLong("jumpflag")->Set(mark ? 1 : 0);
          // Without a fourth parameter show is 1; otherwise it is 1 when that parameter evaluates
          // to nonzero. $menu_disable later sets 2.
          item->GetLong("show")->Set(count < 4 || EvalOperand(line.params[3].c_str()) != 0 ? 1 : 0);
          order->Set(id, items++);
        }
      }
    } else if (!jump && name == "$menu_disable") {
      if (count == 1) menu->GetLong(FormatString("menu_item/%d/show", CsvDecimal(line.params[0].c_str())).c_str())->Set(2);
    } else if (jump && name == "$jump_item") {
      if (count != 3) {
        ReportAtLine("%s", SJ("$jump_item:パラメータが異常です"));
      } else {
        const std::int32_t id = CsvDecimal(line.params[0].c_str());
        IGCDBNode* item = menu->GetNode(FormatString("menu_item/%d", id).c_str());
        item->GetString("text")->Set(line.params[1].c_str());
        item->GetString("jump")->Set(line.params[2].c_str());
        item->GetLong("show")->Set(1);
        order->Set(id, items++);
      }
    } else if (name == (jump ? "$jump_end" : "$menu_end")) {
      return jump ? EndJumpList(menu.get()) : EndMenu(menu.get(), shown, items, mem_only, mem_no, memory);
    }
    if (!NextBlockRow(begin)) return 0;
  }
}

// Reads the director's choice; a menu without result/id is reported and fails.
std::int32_t VeskScenario::ChosenId(IGCDBNode* menu, std::int32_t& id) {
  IGCDBDataLong* result = FindDbLong(menu, "result/id");
  if (!result) {
    ReportAtLine("%s", SJ("$menu_end:メニューからの戻り値が異常です(1)"));
    return 0;
  }
  id = result->Get();
  return 1;
}

std::int32_t VeskScenario::EndMenu(IGCDBNode* menu, bool shown, std::int32_t items, bool mem_only, bool mem_no,
                                   std::int32_t memory) {
  // A director result other than SC_SEQ_CONTINUE is passed back unchanged. mem_only stores the
  // choice in pre_select and moves on; otherwise the chosen item's jump label is followed. A shown
  // menu with no items exits.
  if (shown && items > 0) {
    ShowPageWithoutText();
    const std::int32_t r = director_ ? director_->PlayMenuPage(menu) : SC_SEQ_CONTINUE;
    if (r != SC_SEQ_CONTINUE) return r;
    std::int32_t id = 0;
    if (!ChosenId(menu, id)) return 0;
    if (mem_only) {
      local_db_->GetLong("system/menu/memory/pre_select")->Set(id);
      return 1;
    }
    const std::string target = ReadDbString(menu, FormatString("menu_item/%d/jump", id).c_str());
    if (target.empty()) {
      ReportAtLine("%s", SJ("$menu_end:メニューからの戻り値が異常です(0)"));
      return 0;
    }
    DoGo(target.c_str(), false);
    return 1;
  }
  if (shown) {
    DoExit(nullptr, false);
    return 1;
  }
  // A hidden mem_no menu replays the id stored by a mem_only menu: with %memory% 1, choosing item
  // 3 in a mem_only menu stores 3, and a later mem_no menu jumps to its own item 3's label.
  if (mem_no && memory != 0) {
    const std::int32_t id = ReadDbLong(local_db_.GetRaw(), "system/menu/memory/pre_select");
    const std::string target = ReadDbString(menu, FormatString("menu_item/%d/jump", id).c_str());
    if (target.empty()) {
      ReportAtLine(SJ("$menu_end(MEM_NO):選択IDに対応するラベルが異常です(ID=%d)"), id);
      return 0;
    }
    DoGo(target.c_str(), false);
  }
  // A hidden mem_only menu also ends here and continues past the block.
  return 1;
}

std::int32_t VeskScenario::EndJumpList(IGCDBNode* menu) {
  std::int32_t id = 0;
  // The list is shown only when a %debug% flag exists and equals 1; otherwise %jump% picks the
  // item silently.
  if (IsFlag("%debug%") && GetFlag("%debug%") == 1) {
    const std::int32_t r = director_ ? director_->PlayMenuPage(menu) : SC_SEQ_CONTINUE;
    if (r != SC_SEQ_CONTINUE) return r;
    if (!ChosenId(menu, id)) return 0;
    if (id == 99999) {
      id = GetFlag("%jump%");
      menu->GetLong("result/id")->Set(id);
    }
  } else {
    id = GetFlag("%jump%");
  }
  const std::string target = ReadDbString(menu, FormatString("menu_item/%d/jump", id).c_str());
  // With no item for that id, the player moves on from the end row instead of jumping.
  if (target.empty()) {
    AdvanceLine();
  } else {
    DoGo(target.c_str(), false);
  }
  return 1;
}

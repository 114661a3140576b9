// The page history, the lasting page effects, operands and the save point.
#include <cstring>

#include "core/data.h"
#include "core/dev_trace.h"
#include "scenario/db_read.h"
#include "scenario/scenario.h"
#include "storage/mem_stream.h"

namespace {

ref_ptr<IGCDBNode> CopyOf(IGCDBNode* source) {
  ref_ptr<IGCDBNode> node(new VeskCDBNode());
  if (source) node->CopyFrom(source);
  return node;
}

// The item of that kind under key when the entry holds it under its own name and no one else
// holds it; else null.
template <class Item>
Item* ExclusiveItem(VeskCDBNode* entry, const char* key) {
  IGCDBData* item = entry->OwnItem(key);
  if (!item || item->GetType() != Item::kTag || std::strcmp(item->GetName(), key) != 0) return nullptr;
  auto* own = static_cast<Item*>(item);
  return own->RefCountValue() == 1 ? own : nullptr;
}

// Overwrites stack, the last save point's call stack, with levels where that gives the tree a
// rebuild would: entries "0", "1", ..., each of just "lineno" and "label" (entries past the
// new depth go, missing ones are added), and no other holder of any part. False when it must
// be rebuilt.
bool RewriteStack(IGCDBNode* stack_node, const std::list<CallStackLevel>& levels) {
  auto* stack = dynamic_cast<VeskCDBNode*>(stack_node);
  if (!stack || stack->RefCountValue() != 1 || stack->ItemCount() != 0) return false;
  const std::size_t old_depth = stack->ChildCount();
  auto name_of = [](std::size_t index) { return std::to_string(index); };
  for (std::size_t index = 0; index < old_depth; ++index) {
    VeskCDBNode* entry = stack->OwnChild(name_of(index));
    if (!entry || entry->RefCountValue() != 1 || entry->ChildCount() != 0 || entry->ItemCount() != 2 ||
        !ExclusiveItem<VeskCDBDataLong>(entry, "lineno") || !ExclusiveItem<VeskCDBDataString>(entry, "label"))
      return false;
  }
  for (std::size_t index = levels.size(); index < old_depth; ++index) stack->RemoveChild(name_of(index).c_str());
  std::size_t index = 0;
  for (const CallStackLevel& level : levels) {
    IGCDBNode* entry = stack->GetNode(name_of(index++).c_str());
    entry->GetLong("lineno")->Set(level.line);
    entry->GetString("label")->Set(level.label.full.c_str());
  }
  return true;
}

}  // namespace

std::int32_t VeskScenario::EvalOperand(const char* text) {
  const char c = text ? text[0] : '\0';
  if (c == '+' || c == '-' || (c >= '0' && c <= '9')) return CsvDecimal(text);
  return GetFlag(text ? text : "");
}

std::int32_t VeskScenario::GetOperandValue(const char* text) {
  if (!text) return 0;
  return IsFlag(text) ? GetFlag(text) : CsvDecimal(text);
}

HRESULT VeskScenario::AddHistoryPage(IGCDBNode* page, std::int32_t entry_ends) {
  if (!page) return E_FAIL;
  if (!history_.empty() && history_join_) {
    IGCDBNode* front = history_.front().get();
    const std::string kept = ReadDbString(front, "text/text");
    front->CopyFrom(page);
    front->GetString("text/text")->Set((kept + ReadDbString(page, "text/text")).c_str());
  } else {
    history_.push_front(CopyOf(page));
  }
  history_join_ = entry_ends == 0;
  if (history_limit_ != 0) {
    while (history_.size() > static_cast<std::size_t>(history_limit_)) history_.pop_back();
  }
  return S_OK;
}

HRESULT VeskScenario::ShowBacklog() {
  ref_ptr<IGCDBNode> node(new VeskCDBNode());
  node->GetLong("info/max")->Set(GetHistoryCount());
  node->GetLong("info/num")->Set(GetHistoryCount());
  for (std::int32_t i = 0; i < GetHistoryCount(); ++i) {
    const std::string path = FormatString("history/%d", i);
    node->RemoveNode(path.c_str());
    node->GetNode(path.c_str())->CopyFrom(history_[static_cast<std::size_t>(i)].get());
  }
  ref_ptr<VeskMemStream> dump(new VeskMemStream());
  node->DumpText(dump.get(), 0);
  std::string text(static_cast<std::size_t>(dump->GetSize()), '\0');
  dump->Seek(0);
  dump->Read(text.data(), static_cast<std::uint32_t>(text.size()));
  DevTrace("%s", text.c_str());
  if (director_) director_->RunHistory(node.get(), 0);
  return S_OK;
}

HRESULT VeskScenario::AddContinualEffect(const char* name, IGCDBNode* effect) {
  if (!page_ || !name || !keyName::IsValid(name)) return E_FAIL;
  IGCDBNode* continual = page_->GetNode("effect/continual");
  if (continual->FindChild(name)) RemoveContinualEffect(name);
  IGCDBNode* node = continual->CreateChild(name);
  if (node && effect) node->CopyFrom(effect);
  return S_OK;
}

HRESULT VeskScenario::RemoveContinualEffect(const char* name) {
  if (!page_ || !name) return S_OK;
  if (IGCDBNode* continual = page_->FindNode("effect/continual")) {
    if (keyName::IsValid(name) && continual->FindChild(name)) continual->RemoveChild(name);
  }
  return S_OK;
}

HRESULT VeskScenario::MarkContinualEffect(const char* name) {
  if (!page_ || !name) return S_OK;
  IGCDBNode* continual = page_->FindNode("effect/continual");
  IGCDBNode* effect = continual && keyName::IsValid(name) ? continual->FindChild(name) : nullptr;
  if (effect) effect->GetLong("sys/continual")->Set(1);
  return S_OK;
}

HRESULT VeskScenario::TakeSavePoint() {
  if (!save_points_enabled_) return S_OK;
  save_point_.page = CopyOf(page_.GetRaw());
  ref_ptr<IGCDBNode> local(new VeskCDBNode());
  if (local_db_) local->CopyFrom(local_db_.get());
  save_point_.local_db = local;
  if (!RewriteStack(save_point_.call_stack.GetRaw(), call_stack_)) {
    ref_ptr<IGCDBNode> stack(new VeskCDBNode());
    std::int32_t index = 0;
    for (const CallStackLevel& level : call_stack_) {
      IGCDBNode* entry = stack->GetNode(std::to_string(index++).c_str());
      entry->GetLong("lineno")->Set(level.line);
      entry->GetString("label")->Set(level.label.full.c_str());
    }
    save_point_.call_stack = stack;
  }
  // Copies, not the history's own nodes: the history's join writes into its front entry in
  // place, which would put text from after the save point into the save.
  save_point_.history.clear();
  for (const ref_ptr<IGCDBNode>& page : history_) {
    if (save_point_.history_limit != 0 &&
        save_point_.history.size() >= static_cast<std::size_t>(save_point_.history_limit))
      break;
    save_point_.history.push_back(CopyOf(page.GetRaw()));
  }
  save_point_.thumbnail_pending = true;
  return S_OK;
}

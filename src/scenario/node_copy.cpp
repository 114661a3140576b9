/*
 * Copies a state-database tree item by item. Empty first removes the target's children and data.
 * An explicit stack of (copy, source) node pairs then walks the source: each node's data items are
 * copied by type, and a child is created under the copy for each source child. Trees where one
 * lies inside the other go to CopyFrom instead, because emptying the target would then remove part
 * of the source, or the walk would reach the copies it is making.
 */
#include "scenario/node_copy.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Walks up the parent chain from node; a node counts as within itself.
bool IsWithin(IGCDBNode* node, IGCDBNode* ancestor) {
  for (IGCDBNode* n = node; n; n = n->GetParent())
    if (n == ancestor) return true;
  return false;
}

void Empty(IGCDBNode* node) {
  // Names are gathered first and removed only after EndNodes, so nothing is removed while the
  // enumeration over the children is open.
  std::vector<std::string> names;
  CDBEnum* pos = node->BeginNodes();
  while (IGCDBNode* child = node->NextNode(pos)) names.emplace_back(child->GetName());
  node->EndNodes(pos);
  for (const std::string& name : names) node->RemoveChild(name.c_str());
  names.clear();
  pos = node->BeginData();
  while (IGCDBData* item = node->NextData(pos)) names.emplace_back(item->GetName());
  node->EndData(pos);
  for (const std::string& name : names) node->RemoveData(name.c_str());
}

void CopyItem(IGCDBNode* target, IGCDBData* item) {
  const char* name = item->GetName();
  switch (item->GetType()) {
    case CDB_TYPE_LONG:
      target->GetLong(name)->Set(static_cast<IGCDBDataLong*>(item)->Get());
      break;
    case CDB_TYPE_STRING:
      target->GetString(name)->Set(static_cast<IGCDBDataString*>(item)->Get());
      break;
    case CDB_TYPE_LONG_ARRAY: {
      auto* from = static_cast<IGCDBDataLongArray*>(item);
      IGCDBDataLongArray* to = target->GetLongArray(name);
      // Indices 0 to count - 1 are set in turn into the array the emptied target has just made.
      for (std::int32_t i = 0; i < from->GetCount(); ++i) to->Set(from->Get(i), i);
      break;
    }
    case CDB_TYPE_STRING_ARRAY: {
      auto* from = static_cast<IGCDBDataStringArray*>(item);
      IGCDBDataStringArray* to = target->GetStringArray(name);
      for (std::int32_t i = 0; i < from->GetCount(); ++i) to->Set(from->Get(i), i);
      break;
    }
    case CDB_TYPE_BINARY: {
      auto* from = static_cast<IGCDBDataBinary*>(item);
      IGCDBDataBinary* to = target->GetBinary(name);
      void* bytes = nullptr;
      std::uint32_t size = 0;
      // As a block copy does: an empty binary item has no buffer.
      if (SUCCEEDED(from->GetData(&bytes, &size)) && size > 0) to->SetData(bytes, size);
      break;
    }
    // Item types other than the five above are not copied.
    default:
      break;
  }
}

}  // namespace

HRESULT CopyNodeTree(IGCDBNode* target, IGCDBNode* source) {
  if (!source || !target) return E_FAIL;
  if (IsWithin(target, source) || IsWithin(source, target)) return target->CopyFrom(source);
  Empty(target);
  // Children are created while their parent is processed, so their order under each copy follows
  // the source's enumeration, whatever order the stack pops them in.
  std::vector<std::pair<IGCDBNode*, IGCDBNode*>> stack{{target, source}};
  while (!stack.empty()) {
    auto [to, from] = stack.back();
    stack.pop_back();
    CDBEnum* pos = from->BeginData();
    while (IGCDBData* item = from->NextData(pos)) CopyItem(to, item);
    from->EndData(pos);
    pos = from->BeginNodes();
    while (IGCDBNode* child = from->NextNode(pos)) {
      // A child CreateChild cannot make is skipped together with its whole subtree.
      if (IGCDBNode* copy = to->CreateChild(child->GetName())) stack.emplace_back(copy, child);
    }
    from->EndNodes(pos);
  }
  return S_OK;
}

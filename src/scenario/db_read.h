// Reading the state databases without changing them: the node getters create what they are
// asked for, which would plant empty items in databases the game saves.
#pragma once
#include <cstdint>
#include <string>

#include "storage/cdb_node.h"

// The integer item at path, or null (absent, or of another kind, or no node).
inline IGCDBDataLong* FindDbLong(IGCDBNode* node, const char* path) {
  IGCDBData* item = node ? node->FindData(path) : nullptr;
  return item && item->GetType() == CDB_TYPE_LONG ? static_cast<IGCDBDataLong*>(item) : nullptr;
}

// The integer at path; 0 when there is none.
inline std::int32_t ReadDbLong(IGCDBNode* node, const char* path) {
  IGCDBDataLong* item = FindDbLong(node, path);
  return item ? item->Get() : 0;
}

// The string at path; "" when there is none.
inline std::string ReadDbString(IGCDBNode* node, const char* path) {
  IGCDBData* item = node ? node->FindData(path) : nullptr;
  return item && item->GetType() == CDB_TYPE_STRING ? static_cast<IGCDBDataString*>(item)->Get() : "";
}

// Calls fn(name, value) for each integer item directly under the node at path, in item order.
template <class Fn>
void ForEachLong(IGCDBNode* root, const char* path, Fn fn) {
  IGCDBNode* node = root ? root->FindNode(path) : nullptr;
  if (!node) return;
  CDBEnum* pos = node->BeginData();
  while (IGCDBData* item = node->NextData(pos)) {
    if (item->GetType() == CDB_TYPE_LONG) fn(item->GetName(), static_cast<IGCDBDataLong*>(item)->Get());
  }
  node->EndData(pos);
}

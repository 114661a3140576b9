// A deep copy of a state-database tree made item by item, for the copies the run makes on every
// page (the previous page, the save point, the history). It gives the same tree as the node's
// own CopyFrom, which goes through the block form and costs several times more; trees that
// overlap each other are left to CopyFrom.
#pragma once
#include "storage/cdb_node.h"

// Replaces target's items and children by copies of source's (target's name and parent stay).
// 0, or E_FAIL with target as CopyFrom leaves it when source is null.
HRESULT CopyNodeTree(IGCDBNode* target, IGCDBNode* source);

#include "storage/cdb_node.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "core/diagnostics.h"
#include "platform/sjis.h"
#include "storage/buffer.h"
#include "storage/mem_stream.h"

namespace {

// The warning box for a key holding a separator; execution goes on.
void WarnBadKey(std::string_view text) {
  g_WarningBox.Printf(SJ("キー名として異常です %.*s"), static_cast<int>(text.size()), text.data());
}

constexpr bool IsSeparator(unsigned char c) { return c == '/' || c == '\\'; }

std::string_view View(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// One component of a path: the name, and whether a separator ended it.
struct Component {
  std::string_view name;
  bool separated = false;
};

// Takes the next component from path at pos. A double-byte character is taken whole, so its
// second byte never separates; a lead byte as the very last byte stays a byte of the name.
bool NextComponent(std::string_view path, std::size_t& pos, Component& out) {
  if (pos >= path.size()) return false;
  std::size_t start = pos;
  // Names are mostly ASCII: eight bytes at a time while none is a separator or above 0x7f (the
  // zero-byte test is exact about whether a byte matched, which is all that is asked of it).
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  while (pos + 8 <= path.size()) {
    std::uint64_t w;
    std::memcpy(&w, path.data() + pos, 8);
    if ((w & kHighs) | has_zero(w ^ (kOnes * '/')) | has_zero(w ^ (kOnes * '\\'))) break;
    pos += 8;
  }
  while (pos < path.size()) {
    auto c = static_cast<unsigned char>(path[pos]);
    if (IsSeparator(c)) {
      out = {path.substr(start, pos - start), true};
      ++pos;
      return true;
    }
    pos += platform::IsSjisLead(c) && pos + 1 < path.size() ? 2 : 1;
  }
  out = {path.substr(start), false};
  return true;
}

}  // namespace

struct CDBEnum {
  VeskCDBNode::ChildTable::iterator node, node_end;
  VeskCDBNode::ItemTable::iterator data, data_end;
};

// ---- keyName ----

bool keyName::IsValid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (platform::IsSjisLead(c) && i + 1 < text.size()) {
      i += 2;
    } else if (IsSeparator(c)) {
      return false;
    } else {
      ++i;
    }
  }
  return true;
}

HRESULT keyName::Set(const char* text) {
  std::string_view t = View(text);
  if (!IsValid(t)) {
    WarnBadKey(t);
    return E_FAIL;
  }
  name_.assign(t);
  return S_OK;
}

// ---- items ----

HRESULT VeskCDBDataString::Set(const char* text) {
  const std::string_view t = View(text);
  if (value_ != t) {
    value_.assign(t);
    Touch();
  }
  return S_OK;
}

HRESULT VeskCDBDataBinary::SetBuffer(IGBuffer* buffer) {
  buffer_ = ref_ptr<IGBuffer>(buffer);
  Touch();
  return S_OK;
}

HRESULT VeskCDBDataBinary::SetData(const void* bytes, std::uint32_t size) {
  ref_ptr<IGBuffer> b = CreateBuffer();
  if (!b) return E_FAIL;
  b->Alloc(size);
  if (size && bytes) std::memcpy(b->GetData(), bytes, size);
  buffer_ = std::move(b);
  Touch();
  return S_OK;
}

HRESULT VeskCDBDataBinary::GetBuffer(IGBuffer** out) {
  if (!out) return E_FAIL;
  *out = nullptr;
  return buffer_.CopyTo(out);
}

HRESULT VeskCDBDataBinary::GetData(void** data, std::uint32_t* size) {
  IGBuffer* b = buffer_.get();
  if (data) *data = b ? b->GetData() : nullptr;
  if (size) *size = b ? b->GetSize() : 0;
  return b ? S_OK : E_FAIL;
}

std::uint32_t VeskCDBDataBinary::GetSize() {
  IGBuffer* b = buffer_.get();
  return b ? b->GetSize() : 0;
}

void* VeskCDBDataBinary::GetPointer() {
  IGBuffer* b = buffer_.get();
  return b ? b->GetData() : nullptr;
}

HRESULT VeskCDBDataLongArray::Set(std::int32_t value, std::int32_t index) {
  if (index < 0) return E_FAIL;
  auto i = static_cast<std::size_t>(index);
  if (i >= values_.size()) {
    values_.resize(i + 1, 0);
    Touch();
  }
  if (values_[i] != value) {
    values_[i] = value;
    Touch();
  }
  return S_OK;
}

std::int32_t VeskCDBDataLongArray::Get(std::int32_t index) {
  if (index < 0) return 0;
  auto i = static_cast<std::size_t>(index);
  if (i >= values_.size()) {
    values_.resize(i + 1, 0);
    Touch();
  }
  return values_[i];
}

HRESULT VeskCDBDataStringArray::Set(const char* text, std::int32_t index) {
  if (index < 0) return E_FAIL;
  auto i = static_cast<std::size_t>(index);
  if (i >= values_.size()) {
    values_.resize(i + 1);
    Touch();
  }
  const std::string_view t = View(text);
  if (values_[i] != t) {
    values_[i].assign(t);
    Touch();
  }
  return S_OK;
}

void VeskCDBDataStringArray::Assign(const std::vector<std::string>& texts) {
  bool same = values_.size() == texts.size();
  for (std::size_t k = 0; same && k < texts.size(); ++k) same = values_[k] == std::string_view(texts[k].c_str());
  if (same) return;
  values_.resize(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) values_[k].assign(texts[k].c_str());
  Touch();
}

const char* VeskCDBDataStringArray::Get(std::int32_t index) {
  if (index < 0) return "";
  auto i = static_cast<std::size_t>(index);
  if (i >= values_.size()) {
    values_.resize(i + 1);
    Touch();
  }
  return values_[i].c_str();
}

// ---- nodes ----

namespace {

// The link of an item in a table; every item there is one of the classes below.
CDBItemLink* LinkOf(IGCDBData* item) {
  switch (item->GetType()) {
    case CDB_TYPE_LONG:
      return static_cast<VeskCDBDataLong*>(static_cast<IGCDBDataLong*>(item));
    case CDB_TYPE_STRING:
      return static_cast<VeskCDBDataString*>(static_cast<IGCDBDataString*>(item));
    case CDB_TYPE_BINARY:
      return static_cast<VeskCDBDataBinary*>(static_cast<IGCDBDataBinary*>(item));
    case CDB_TYPE_LONG_ARRAY:
      return static_cast<VeskCDBDataLongArray*>(static_cast<IGCDBDataLongArray*>(item));
    case CDB_TYPE_STRING_ARRAY:
      return static_cast<VeskCDBDataStringArray*>(static_cast<IGCDBDataStringArray*>(item));
    default:
      return nullptr;
  }
}

void Unlink(IGCDBData* item) {
  if (CDBItemLink* link = item ? LinkOf(item) : nullptr) link->SetOwner(nullptr);
}

void UnlinkAll(VeskCDBNode::ItemTable& items) {
  for (auto& [key, item] : items) Unlink(item.get());
  items.clear();
}

}  // namespace

// A frozen copy: item values and children's frozen copies, each level in table order. Never
// changed once made, until its last reference goes.
struct CDBFrozen {
  VESK_CDB_POOLED
  mutable std::atomic<std::int32_t> refs{1};
  struct Item {
    std::string name;
    std::int32_t type = CDB_TYPE_LONG;
    std::int32_t value = 0;             // integer
    std::string text;                   // string; binary bytes
    bool has_buffer = false;            // binary
    std::vector<std::int32_t> values;   // integer array
    std::vector<std::string> strings;   // string array
  };
  std::vector<Item, CDBPoolAllocator<Item>> items;
  std::vector<std::pair<std::string, CDBFrozenRef>, CDBPoolAllocator<std::pair<std::string, CDBFrozenRef>>> children;
  // Exact: the tables made from it are keyed as here (no item renamed away from its key, no child
  // of the empty name), so the node made from it is clean at once.
  bool exact = true;
  // Reusable: holds no binary item anywhere below. A binary buffer can be written through the
  // pointer the item hands out without the node seeing it, so such subtrees are frozen anew.
  bool reusable = true;
  // Set by Release once the count is 0: the next copy to free.
  const CDBFrozen* next_dead = nullptr;

  // Drops one count of each copy, freeing those that reach 0 and their children in turn. The
  // release that reaches 0 acquires the other threads' reads of the copy before it goes.
  static void Release(const CDBFrozen* first) {
    // Most releases leave the copy to other holders: no list is made for those.
    if (first->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Copies whose count reached 0 are chained through next_dead, so the walk allocates
    // nothing.
    const CDBFrozen* dead = first;
    const_cast<CDBFrozen*>(first)->next_dead = nullptr;
    while (dead) {
      const CDBFrozen* f = dead;
      dead = f->next_dead;
      for (auto& [name, child] : f->children) {
        const CDBFrozen* c = std::exchange(const_cast<CDBFrozenRef&>(child).p_, nullptr);
        if (c && c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
          const_cast<CDBFrozen*>(c)->next_dead = dead;
          dead = c;
        }
      }
      delete f;
    }
  }
};

CDBFrozenRef::CDBFrozenRef(const CDBFrozenRef& other) : p_(other.p_) {
  if (p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
}

void CDBFrozenRef::reset() {
  if (const CDBFrozen* p = std::exchange(p_, nullptr)) CDBFrozen::Release(p);
}

VeskCDBNode::~VeskCDBNode() {
  UnlinkAll(items_);
  if (children_.empty()) return;
  // Children without children of their own release nothing below them: no list is needed.
  bool leaves = true;
  for (auto& [name, child] : children_) {
    child->parent_ = nullptr;
    if (!child->children_.empty()) leaves = false;
  }
  if (leaves) return;
  // A loaded block may nest nodes very deeply; releasing the tree level by level through the
  // destructors would recurse once per level. Children whose last reference is ours hand their
  // own children to this loop first, so each destructor finds nothing left to recurse into.
  std::vector<CDBRef<VeskCDBNode>> pending;
  DetachChildren(pending);
  while (!pending.empty()) {
    CDBRef<VeskCDBNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->RefCountValue() == 1) node->DetachChildren(pending);
  }
}

void VeskCDBNode::DetachChildren(std::vector<CDBRef<VeskCDBNode>>& out) {
  for (auto& [name, child] : children_) {
    child->parent_ = nullptr;
    out.push_back(std::move(child));
  }
  children_.clear();
}

void VeskCDBNode::Empty() {
  UnlinkAll(items_);
  std::vector<CDBRef<VeskCDBNode>> gone;
  DetachChildren(gone);
  lazy_ = false;
  Touch();
  frozen_.reset();
}

void VeskCDBNode::PutItem(std::string_view key, IGCDBData* item) {
  auto it = items_.find(key);
  if (it != items_.end()) {
    Unlink(it->second.get());
    it->second = CDBRef<IGCDBData>(item);
  } else {
    it = items_.insert(key, CDBRef<IGCDBData>(item));
  }
  CDBItemLink* link = LinkOf(item);
  link->AdoptName(it->first);
  link->SetOwner(this);
}

namespace {

// A new item holding the frozen item's value; its name is set by the table it goes into.
IGCDBData* ThawItem(const CDBFrozen::Item& f) {
  switch (f.type) {
    case CDB_TYPE_LONG: {
      auto* item = new VeskCDBDataLong();
      item->Set(f.value);
      return item;
    }
    case CDB_TYPE_STRING: {
      auto* item = new VeskCDBDataString();
      item->Set(f.text.c_str());
      return item;
    }
    case CDB_TYPE_BINARY: {
      auto* item = new VeskCDBDataBinary();
      if (f.has_buffer) item->SetData(f.text.data(), static_cast<std::uint32_t>(f.text.size()));
      return item;
    }
    case CDB_TYPE_LONG_ARRAY: {
      auto* item = new VeskCDBDataLongArray();
      for (std::size_t k = 0; k < f.values.size(); ++k) item->Set(f.values[k], static_cast<std::int32_t>(k));
      return item;
    }
    default: {
      auto* item = new VeskCDBDataStringArray();
      for (std::size_t k = 0; k < f.strings.size(); ++k) item->Set(f.strings[k].c_str(), static_cast<std::int32_t>(k));
      return item;
    }
  }
}

// Fills f, a new item of the frozen copy, in place.
void FreezeItem(IGCDBData* item, CDBFrozen::Item& f) {
  f.type = item->GetType();
  f.name = LinkOf(item)->KeyName();
  switch (f.type) {
    case CDB_TYPE_LONG:
      f.value = static_cast<IGCDBDataLong*>(item)->Get();
      break;
    case CDB_TYPE_STRING:
      f.text = static_cast<VeskCDBDataString*>(static_cast<IGCDBDataString*>(item))->Value();
      break;
    case CDB_TYPE_BINARY: {
      auto* b = static_cast<IGCDBDataBinary*>(item);
      // As the block form keeps it: a buffer of length 0 is none.
      const std::uint32_t n = b->GetSize();
      f.has_buffer = n > 0;
      if (n) f.text.assign(static_cast<const char*>(b->GetPointer()), n);
      break;
    }
    case CDB_TYPE_LONG_ARRAY: {
      auto* a = static_cast<IGCDBDataLongArray*>(item);
      f.values.resize(static_cast<std::size_t>(a->GetCount()));
      for (std::size_t k = 0; k < f.values.size(); ++k) f.values[k] = a->Get(static_cast<std::int32_t>(k));
      break;
    }
    case CDB_TYPE_STRING_ARRAY: {
      auto* a = static_cast<IGCDBDataStringArray*>(item);
      const std::int32_t n = a->GetCount();
      f.strings.reserve(static_cast<std::size_t>(n));
      for (std::int32_t k = 0; k < n; ++k) f.strings.emplace_back(a->Get(k));
      break;
    }
    default:
      break;
  }
}

}  // namespace

void VeskCDBNode::Materialize() {
  lazy_ = false;
  const CDBFrozenRef frozen = frozen_;
  if (!frozen->exact) {
    // Merged as a block load merges: the tables differ from the frozen copy, so this node is
    // not clean.
    Touch();
    ApplyFrozen(*frozen);
    return;
  }
  // Added oldest first, so that the copy lists its entries in the source's order.
  items_.reserve(frozen->items.size());
  for (auto at = frozen->items.rbegin(); at != frozen->items.rend(); ++at) {
    const CDBFrozen::Item& f = *at;
    IGCDBData* item = ThawItem(f);
    const auto stored = items_.insert(f.name, CDBRef<IGCDBData>(item));
    CDBItemLink* link = LinkOf(item);
    link->AdoptName(stored->first);
    link->SetOwner(this);
  }
  children_.reserve(frozen->children.size());
  for (auto at = frozen->children.rbegin(); at != frozen->children.rend(); ++at) {
    const auto& [name, child_frozen] = *at;
    auto* child = new VeskCDBNode();
    child->name_ = name;
    child->parent_ = this;
    child->frozen_ = child_frozen;
    child->clean_ = true;
    child->lazy_ = true;
    children_.insert(name, CDBRef<VeskCDBNode>(child));
  }
}

void VeskCDBNode::ApplyFrozen(const CDBFrozen& frozen) {
  // Nodes before items, as a block load creates them; the empty name stands for this node.
  std::vector<std::pair<VeskCDBNode*, const CDBFrozen*>> stack{{this, &frozen}}, all;
  while (!stack.empty()) {
    auto [node, f] = stack.back();
    stack.pop_back();
    all.emplace_back(node, f);
    for (auto it = f->children.rbegin(); it != f->children.rend(); ++it) {
      VeskCDBNode* child = node;
      if (!it->first.empty()) {
        child = node->FindChildNode(it->first);
        if (!child) child = node->CreateChildNode(it->first);
      }
      stack.emplace_back(child, it->second.get());
    }
  }
  for (auto [node, f] : all) {
    for (const CDBFrozen::Item& item : f->items) {
      // An array of the same kind under that name takes the values over its own.
      IGCDBData* found = nullptr;
      auto at = node->Items().find(item.name);
      if (at != node->items_.end()) found = at->second.get();
      if (found && found->GetType() == item.type &&
          (item.type == CDB_TYPE_LONG_ARRAY || item.type == CDB_TYPE_STRING_ARRAY)) {
        if (item.type == CDB_TYPE_LONG_ARRAY) {
          for (std::size_t k = 0; k < item.values.size(); ++k)
            static_cast<IGCDBDataLongArray*>(found)->Set(item.values[k], static_cast<std::int32_t>(k));
        } else {
          for (std::size_t k = 0; k < item.strings.size(); ++k)
            static_cast<IGCDBDataStringArray*>(found)->Set(item.strings[k].c_str(), static_cast<std::int32_t>(k));
        }
        continue;
      }
      node->PutItem(item.name, ThawItem(item));
      node->Touch();
    }
  }
}

CDBFrozenRef VeskCDBNode::Freeze() {
  auto fresh = [](const VeskCDBNode* n) { return n->lazy_ || (n->clean_ && n->frozen_->reusable); };
  if (fresh(this)) return frozen_;
  // The nodes to freeze anew, parents before children; built in the reverse order, so that
  // every child's copy is ready for its parent. No recursion: trees may be very deep.
  std::vector<VeskCDBNode*> order{this};
  for (std::size_t i = 0; i < order.size(); ++i)
    for (auto& [name, child] : order[i]->children_)
      if (!fresh(child.get())) order.push_back(child.get());
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    VeskCDBNode* node = *it;
    auto* f = new CDBFrozen();
    CDBFrozenRef made(f);
    f->items.reserve(node->items_.size());
    for (auto& [key, item] : node->items_) {
      CDBFrozen::Item& frozen_item = f->items.emplace_back();
      FreezeItem(item.get(), frozen_item);
      if (frozen_item.name != key) f->exact = false;
      if (frozen_item.type == CDB_TYPE_BINARY) f->reusable = false;
    }
    f->children.reserve(node->children_.size());
    for (auto& [name, child] : node->children_) {
      f->children.emplace_back(name, child->frozen_);
      if (name.empty()) f->exact = false;
      if (!child->frozen_->reusable) f->reusable = false;
    }
    node->frozen_ = std::move(made);
    node->clean_ = true;
  }
  return frozen_;
}

IGCDBNode* VeskCDBNode::GetRoot() {
  VeskCDBNode* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

VeskCDBNode* VeskCDBNode::FindChildNode(std::string_view name) {
  ChildTable& children = Children();
  auto it = children.find(name);
  return it == children.end() ? nullptr : it->second.get();
}

VeskCDBNode* VeskCDBNode::CreateChildNode(std::string_view name) {
  if (!keyName::IsValid(name)) {
    WarnBadKey(name);
    return nullptr;
  }
  ChildTable& children = Children();
  if (children.find(name) != children.end()) return nullptr;
  return AddChildNode(name);
}

VeskCDBNode* VeskCDBNode::AddChildNode(std::string_view name) {
  ChildTable& children = Children();
  auto* child = new VeskCDBNode();
  child->name_.assign(name);
  child->parent_ = this;
  children.insert(name, CDBRef<VeskCDBNode>(child));
  Touch();
  return child;
}

VeskCDBNode* VeskCDBNode::WalkNodePath(std::string_view path, bool create) {
  return WalkPath(path, create, nullptr);
}

VeskCDBNode* VeskCDBNode::WalkItemPath(std::string_view path, bool create, std::string_view* key) {
  return WalkPath(path, create, key);
}

VeskCDBNode* VeskCDBNode::WalkPath(std::string_view path, bool create, std::string_view* key) {
  // One pass: with a key, the last component no separator ends is the key and not walked.
  VeskCDBNode* current = this;
  std::size_t pos = 0;
  std::size_t split = 0;
  Component c;
  while (NextComponent(path, pos, c)) {
    if (key && !c.separated) break;
    split = pos;
    if (!current) {
      if (!key) break;
      continue;
    }
    if (c.name.empty()) {
      current = static_cast<VeskCDBNode*>(GetRoot());
      continue;
    }
    VeskCDBNode* next = current->FindChildNode(c.name);
    if (!next && create) next = current->AddChildNode(c.name);
    current = next;
  }
  if (key) *key = path.substr(split);
  return current;
}

IGCDBNode* VeskCDBNode::FindNode(const char* path) { return WalkNodePath(View(path), false); }

IGCDBNode* VeskCDBNode::GetNode(const char* path) { return WalkNodePath(View(path), true); }

HRESULT VeskCDBNode::RemoveNode(const char* path) {
  std::string_view p = View(path);
  VeskCDBNode* node = WalkNodePath(p, false);
  if (!node) return E_FAIL;
  if (p.empty() || !node->parent_) return S_OK;
  // The walk found it in its parent's table under its own name, which needs no check. The
  // name is copied: the node may die inside.
  const std::string name = node->name_;
  node->parent_->EraseChild(name);
  return S_OK;
}

IGCDBNode* VeskCDBNode::FindChild(const char* name) {
  std::string_view n = View(name);
  if (!keyName::IsValid(n)) {
    WarnBadKey(n);
    return nullptr;
  }
  return FindChildNode(n);
}

IGCDBNode* VeskCDBNode::CreateChild(const char* name) { return CreateChildNode(View(name)); }

HRESULT VeskCDBNode::RemoveChild(const char* name) {
  std::string_view n = View(name);
  if (!keyName::IsValid(n)) {
    WarnBadKey(n);
    return S_OK;
  }
  EraseChild(n);
  return S_OK;
}

void VeskCDBNode::EraseChild(std::string_view name) {
  ChildTable& children = Children();
  auto it = children.find(name);
  if (it == children.end()) return;
  CDBRef<VeskCDBNode> child = std::move(it->second);
  child->parent_ = nullptr;
  children.erase(it);
  Touch();
}  // child is released here, after the table no longer refers to it

IGCDBData* VeskCDBNode::FindData(const char* path) {
  std::string_view key;
  VeskCDBNode* node = WalkItemPath(View(path), false, &key);
  if (!node) return nullptr;
  ItemTable& items = node->Items();
  auto it = items.find(key);
  return it == items.end() ? nullptr : it->second.get();
}

HRESULT VeskCDBNode::RemoveData(const char* path) {
  std::string_view key;
  VeskCDBNode* node = WalkItemPath(View(path), false, &key);
  if (node) {
    ItemTable& items = node->Items();
    auto it = items.find(key);
    if (it != items.end()) {
      Unlink(it->second.get());
      items.erase(it);
      node->Touch();
    }
  }
  return S_OK;
}

template <class Item>
Item* VeskCDBNode::GetTyped(const char* path) {
  // One walk: a missing item creates the missing nodes anyway.
  std::string_view key;
  VeskCDBNode* node = WalkItemPath(View(path), true, &key);
  ItemTable& items = node->Items();
  auto it = items.find(key);
  if (it != items.end() && it->second->GetType() == Item::kTag) return static_cast<Item*>(it->second.get());
  auto* item = new Item();
  if (it != items.end()) {
    Unlink(it->second.get());
    it->second = CDBRef<IGCDBData>(item);
  } else {
    it = items.insert(key, CDBRef<IGCDBData>(item));
  }
  item->AdoptName(it->first);
  item->SetOwner(node);
  node->Touch();
  return item;
}

IGCDBDataLong* VeskCDBNode::GetLong(const char* path) { return GetTyped<VeskCDBDataLong>(path); }
IGCDBDataString* VeskCDBNode::GetString(const char* path) { return GetTyped<VeskCDBDataString>(path); }
IGCDBDataBinary* VeskCDBNode::GetBinary(const char* path) { return GetTyped<VeskCDBDataBinary>(path); }
IGCDBDataLongArray* VeskCDBNode::GetLongArray(const char* path) { return GetTyped<VeskCDBDataLongArray>(path); }
IGCDBDataStringArray* VeskCDBNode::GetStringArray(const char* path) {
  return GetTyped<VeskCDBDataStringArray>(path);
}

HRESULT VeskCDBNode::CopyFrom(IGCDBNode* source) {
  if (!source) return E_FAIL;
  if (auto* node = dynamic_cast<VeskCDBNode*>(source)) {
    // Frozen first: the source may lie inside this node, or this node inside the source.
    CDBFrozenRef frozen = node->Freeze();
    Empty();
    frozen_ = std::move(frozen);
    clean_ = true;
    lazy_ = true;
    return S_OK;
  }
  ref_ptr<IGStream> stream(new VeskMemStream());
  std::int32_t saved = source->Save(stream.get());
  stream->Seek(0);
  std::int32_t loaded = saved ? Load(stream.get()) : 0;
  return saved != 0 && loaded == saved ? S_OK : E_FAIL;
}

// ---- enumeration ----

namespace {
// The entry at it, advancing it; null at end.
template <class It>
auto NextEntry(It& it, It end) -> decltype(it->second.get()) {
  return it == end ? nullptr : (it++)->second.get();
}
}  // namespace

CDBEnum* VeskCDBNode::BeginNodes() { return new CDBEnum{Children().begin(), children_.end(), {}, {}}; }

IGCDBNode* VeskCDBNode::NextNode(CDBEnum* position) {
  return position ? NextEntry(position->node, position->node_end) : nullptr;
}

HRESULT VeskCDBNode::EndNodes(CDBEnum* position) {
  delete position;
  return S_OK;
}

CDBEnum* VeskCDBNode::BeginData() { return new CDBEnum{{}, {}, Items().begin(), items_.end()}; }

IGCDBData* VeskCDBNode::NextData(CDBEnum* position) {
  return position ? NextEntry(position->data, position->data_end) : nullptr;
}

HRESULT VeskCDBNode::EndData(CDBEnum* position) { return EndNodes(position); }

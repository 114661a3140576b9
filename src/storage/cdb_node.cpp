#include "storage/cdb_node.h"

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
  hash_ = StringHash(t);
  return S_OK;
}

// ---- items ----

HRESULT VeskCDBDataString::Set(const char* text) {
  value_.assign(View(text));
  return S_OK;
}

HRESULT VeskCDBDataBinary::SetBuffer(IGBuffer* buffer) {
  buffer_ = ref_ptr<IGBuffer>(buffer);
  return S_OK;
}

HRESULT VeskCDBDataBinary::SetData(const void* bytes, std::uint32_t size) {
  ref_ptr<IGBuffer> b = CreateBuffer();
  if (!b) return E_FAIL;
  b->Alloc(size);
  if (size && bytes) std::memcpy(b->GetData(), bytes, size);
  buffer_ = std::move(b);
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
  if (i >= values_.size()) values_.resize(i + 1, 0);
  values_[i] = value;
  return S_OK;
}

std::int32_t VeskCDBDataLongArray::Get(std::int32_t index) {
  if (index < 0) return 0;
  auto i = static_cast<std::size_t>(index);
  if (i >= values_.size()) values_.resize(i + 1, 0);
  return values_[i];
}

HRESULT VeskCDBDataStringArray::Set(const char* text, std::int32_t index) {
  if (index < 0) return E_FAIL;
  auto i = static_cast<std::size_t>(index);
  if (i >= values_.size()) values_.resize(i + 1);
  values_[i].assign(View(text));
  return S_OK;
}

const char* VeskCDBDataStringArray::Get(std::int32_t index) {
  if (index < 0) return "";
  auto i = static_cast<std::size_t>(index);
  if (i >= values_.size()) values_.resize(i + 1);
  return values_[i].c_str();
}

// ---- nodes ----

VeskCDBNode::~VeskCDBNode() {
  items_.clear();
  // A loaded block may nest nodes very deeply; releasing the tree level by level through the
  // destructors would recurse once per level. Children whose last reference is ours hand their
  // own children to this loop first, so each destructor finds nothing left to recurse into.
  std::vector<ref_ptr<VeskCDBNode>> pending;
  DetachChildren(pending);
  while (!pending.empty()) {
    ref_ptr<VeskCDBNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->RefCountValue() == 1) node->DetachChildren(pending);
  }
}

void VeskCDBNode::DetachChildren(std::vector<ref_ptr<VeskCDBNode>>& out) {
  for (auto& [name, child] : children_) {
    child->parent_ = nullptr;
    out.push_back(std::move(child));
  }
  children_.clear();
}

void VeskCDBNode::Empty() {
  items_.clear();
  std::vector<ref_ptr<VeskCDBNode>> gone;
  DetachChildren(gone);
}

IGCDBNode* VeskCDBNode::GetRoot() {
  VeskCDBNode* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

VeskCDBNode* VeskCDBNode::FindChildNode(std::string_view name) {
  auto it = children_.find(name);
  return it == children_.end() ? nullptr : it->second.get();
}

VeskCDBNode* VeskCDBNode::CreateChildNode(std::string_view name) {
  if (!keyName::IsValid(name)) {
    WarnBadKey(name);
    return nullptr;
  }
  if (children_.find(name) != children_.end()) return nullptr;
  auto* child = new VeskCDBNode();
  child->name_.assign(name);
  child->parent_ = this;
  children_.emplace(std::string(name), ref_ptr<VeskCDBNode>(child));
  return child;
}

VeskCDBNode* VeskCDBNode::WalkNodePath(std::string_view path, bool create) {
  VeskCDBNode* current = this;
  std::size_t pos = 0;
  Component c;
  while (current && NextComponent(path, pos, c)) {
    if (c.name.empty()) {
      current = static_cast<VeskCDBNode*>(GetRoot());
      continue;
    }
    VeskCDBNode* next = current->FindChildNode(c.name);
    if (!next && create) next = current->CreateChildNode(c.name);
    current = next;
  }
  return current;
}

VeskCDBNode* VeskCDBNode::WalkItemPath(std::string_view path, bool create, std::string_view* key) {
  std::size_t pos = 0;
  std::size_t split = 0;
  Component c;
  while (NextComponent(path, pos, c)) {
    if (c.separated) split = pos;
  }
  *key = path.substr(split);
  return WalkNodePath(path.substr(0, split), create);
}

IGCDBNode* VeskCDBNode::FindNode(const char* path) { return WalkNodePath(View(path), false); }

IGCDBNode* VeskCDBNode::GetNode(const char* path) { return WalkNodePath(View(path), true); }

HRESULT VeskCDBNode::RemoveNode(const char* path) {
  std::string_view p = View(path);
  VeskCDBNode* node = WalkNodePath(p, false);
  if (!node) return E_FAIL;
  if (p.empty() || !node->parent_) return S_OK;
  std::string name = node->name_;  // the node may die inside RemoveChild
  return node->parent_->RemoveChild(name.c_str());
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
  auto it = children_.find(n);
  if (it == children_.end()) return S_OK;
  ref_ptr<VeskCDBNode> child = std::move(it->second);
  child->parent_ = nullptr;
  children_.erase(it);
  return S_OK;  // child is released here, after the table no longer refers to it
}

IGCDBData* VeskCDBNode::FindData(const char* path) {
  std::string_view key;
  VeskCDBNode* node = WalkItemPath(View(path), false, &key);
  if (!node) return nullptr;
  auto it = node->items_.find(key);
  return it == node->items_.end() ? nullptr : it->second.get();
}

HRESULT VeskCDBNode::RemoveData(const char* path) {
  std::string_view key;
  VeskCDBNode* node = WalkItemPath(View(path), false, &key);
  if (node) {
    auto it = node->items_.find(key);
    if (it != node->items_.end()) node->items_.erase(it);
  }
  return S_OK;
}

void VeskCDBNode::SetData(std::string_view path, IGCDBData* item) {
  std::string_view key;
  VeskCDBNode* node = WalkItemPath(path, true, &key);
  // Path components never hold separators, so the walk with create set always ends on a node.
  const auto stored = node->items_.insert_or_assign(std::string(key), ref_ptr<IGCDBData>(item)).first;
  item->SetName(stored->first.c_str());
}

template <class Item>
Item* VeskCDBNode::GetTyped(const char* path) {
  IGCDBData* found = FindData(path);
  if (found && found->GetType() == Item::kTag) return static_cast<Item*>(found);
  auto* item = new Item();
  SetData(View(path), item);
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

CDBEnum* VeskCDBNode::BeginNodes() { return new CDBEnum{children_.begin(), children_.end(), {}, {}}; }

IGCDBNode* VeskCDBNode::NextNode(CDBEnum* position) {
  return position ? NextEntry(position->node, position->node_end) : nullptr;
}

HRESULT VeskCDBNode::EndNodes(CDBEnum* position) {
  delete position;
  return S_OK;
}

CDBEnum* VeskCDBNode::BeginData() { return new CDBEnum{{}, {}, items_.begin(), items_.end()}; }

IGCDBData* VeskCDBNode::NextData(CDBEnum* position) {
  return position ? NextEntry(position->data, position->data_end) : nullptr;
}

HRESULT VeskCDBNode::EndData(CDBEnum* position) { return EndNodes(position); }

// The state database: trees of named nodes holding typed items, addressed by paths such as
// "/config/screen/textfont". Flags, settings, pages, archive indexes and saves all live in it.
//
// Paths: "/" and the backslash both separate components, but only as single-byte characters
// (the second byte of a Shift-JIS character never separates). A leading separator, and an empty
// component anywhere ("a//b"), moves to the root of the tree of the node the call was made on.
// "." and ".." are ordinary names. For an item path the part up to and including the last
// separator is the node part; the rest is the item's key.
//
// Pointers returned by getters are borrowed: the caller gets no reference and the pointer stays
// valid while the entry stays in its table. A tree is used by one thread at a time; nothing is
// locked.
//
// Copies are lazy. CopyFrom takes a frozen copy of the source (kept by each node and made anew
// only where something changed since the last copy) and the target builds its tables from it
// only when they are first looked at. Frozen copies never change, so copies of one tree share
// them freely, also across threads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/class_ids.h"  // CLSID_VeskCDBNode
#include "core/interface_mng.h"
#include "core/ref_ptr.h"
#include "storage/cdb_pool.h"
#include "storage/cdb_table.h"
#include "storage/stream.h"
#include "storage/string_hash.h"

// Type tags of items as stored in blocks; -1 marks a node entry.
enum CDB_DATA_TYPE : std::int32_t {
  CDB_TYPE_NODE = -1,
  CDB_TYPE_LONG = 1,
  CDB_TYPE_LONG_ARRAY = 2,
  CDB_TYPE_STRING = 16,
  CDB_TYPE_STRING_ARRAY = 32,
  CDB_TYPE_BINARY = 256,
};

// A node or item name with its hash. Names compare byte for byte; the hash only places them.
class keyName {
 public:
  // Stores the text when it holds no single-byte "/" or backslash; otherwise shows the warning
  // box and returns E_FAIL, keeping the old name.
  HRESULT Set(const char* text);
  // True when the name holds no single-byte separator (Shift-JIS aware).
  static bool IsValid(std::string_view text);
  // Stores a name already known to be valid (a table's key).
  void SetValid(std::string_view text) { name_.assign(text); }

  const std::string& Name() const { return name_; }
  // Made when asked: the tables hash their own keys.
  std::uint32_t Hash() const { return StringHash(name_); }

 private:
  std::string name_;
};

struct IGCDBData : IUnknown {
  virtual const char* GetName() = 0;
  // 0, or E_FAIL (with the warning box) for a name holding a separator; the name then stays.
  virtual HRESULT SetName(const char* name) = 0;
  // One of the CDB_DATA_TYPE item tags.
  virtual std::int32_t GetType() = 0;
};

struct IGCDBDataLong : IGCDBData {
  virtual HRESULT Set(std::int32_t value) = 0;
  virtual std::int32_t Get() = 0;
};

struct IGCDBDataString : IGCDBData {
  // Copies the text up to its NUL; null stores the empty string.
  virtual HRESULT Set(const char* text) = 0;
  // Valid until the next change.
  virtual const char* Get() = 0;
};

struct IGCDBDataBinary : IGCDBData {
  // Holds buffer (with a reference of its own); null leaves the item without one.
  virtual HRESULT SetBuffer(IGBuffer* buffer) = 0;
  // Copies size bytes into a new buffer made by class id and holds it. E_FAIL when no buffer
  // can be made; the item then keeps what it held.
  virtual HRESULT SetData(const void* bytes, std::uint32_t size) = 0;
  // The buffer with a new reference and 0, or null and E_FAIL when there is none.
  virtual HRESULT GetBuffer(IGBuffer** out) = 0;
  // The buffer's data and size and 0, or null, 0 and E_FAIL when there is none.
  virtual HRESULT GetData(void** data, std::uint32_t* size) = 0;
  virtual std::uint32_t GetSize() = 0;
  virtual void* GetPointer() = 0;
};

// Arrays grow to index + 1 elements (new ones 0 or "") when Set or Get reaches past the end.
// A negative index changes nothing: Set returns E_FAIL, Get gives 0 or "".
struct IGCDBDataLongArray : IGCDBData {
  virtual HRESULT Set(std::int32_t value, std::int32_t index) = 0;
  virtual std::int32_t Get(std::int32_t index) = 0;
  virtual std::int32_t GetCount() = 0;
};

struct IGCDBDataStringArray : IGCDBData {
  // Copies the text; null stores the empty string.
  virtual HRESULT Set(const char* text, std::int32_t index) = 0;
  // Valid until the element or the array changes.
  virtual const char* Get(std::int32_t index) = 0;
  virtual std::int32_t GetCount() = 0;
};

// Enumeration position over a node's children or items; opaque to callers.
struct CDBEnum;

// A null path counts as the empty path everywhere.
struct IGCDBNode : IUnknown {
  virtual const char* GetName() = 0;
  // Borrowed; null for a root.
  virtual IGCDBNode* GetParent() = 0;
  // The node at path, or null; creates nothing. The empty path gives this node.
  virtual IGCDBNode* FindNode(const char* path) = 0;
  // The node at path, creating the missing nodes.
  virtual IGCDBNode* GetNode(const char* path) = 0;
  // The topmost node reached through parent links.
  virtual IGCDBNode* GetRoot() = 0;
  // Removes the node at path from its parent: 0; E_FAIL when a component is missing. The empty
  // path and a path ending at the root remove nothing and give 0.
  virtual HRESULT RemoveNode(const char* path) = 0;
  // Replaces this node's items and children by a copy of source's (name and parent stay): 0,
  // or E_FAIL when the copy could not be made.
  virtual HRESULT CopyFrom(IGCDBNode* source) = 0;
  // The item at path or null; creates nothing.
  virtual IGCDBData* FindData(const char* path) = 0;
  // Removes the item at path when it exists. Always 0.
  virtual HRESULT RemoveData(const char* path) = 0;
  // Getters: the item of that kind at path; a missing item, or one of another kind, is replaced
  // by a new empty one, and missing nodes of the node part are created. Never null.
  virtual IGCDBDataLong* GetLong(const char* path) = 0;
  virtual IGCDBDataString* GetString(const char* path) = 0;
  virtual IGCDBDataBinary* GetBinary(const char* path) = 0;
  virtual IGCDBDataLongArray* GetLongArray(const char* path) = 0;
  virtual IGCDBDataStringArray* GetStringArray(const char* path) = 0;
  // Enumeration in the table's own order, which stays fixed while the table does not change;
  // the table must not gain or lose entries while a position is open. Next gives null at the end.
  virtual CDBEnum* BeginNodes() = 0;
  virtual IGCDBNode* NextNode(CDBEnum* position) = 0;
  virtual HRESULT EndNodes(CDBEnum* position) = 0;
  virtual CDBEnum* BeginData() = 0;
  virtual IGCDBData* NextData(CDBEnum* position) = 0;
  virtual HRESULT EndData(CDBEnum* position) = 0;
  // Block form (see cdb_block.cpp). Save writes this subtree as one block at the stream's
  // position and gives the bytes written (0 for a tree too large for the format). Load replaces
  // this node's items and children (its name and parent stay) by the block at the stream's
  // position and gives the block's size, leaving the stream after it; or gives 0 when the block
  // is damaged in any way, leaving this node unchanged and the stream after the bytes it read.
  // A binary item of length 0 loads without a buffer. The buffer forms save into a new buffer
  // made by class id and load from a buffer's bytes in place.
  virtual std::int32_t SaveToBuffer(IGBuffer** out) = 0;
  virtual std::int32_t Save(IGStream* stream) = 0;
  virtual std::int32_t LoadFromBuffer(IGBuffer* buffer) = 0;
  virtual std::int32_t Load(IGStream* stream) = 0;
  // Indented text form of this subtree, items and children sorted by name.
  virtual void DumpText(IGStream* output, std::int32_t depth) = 0;
  // Direct children by exact name. A name holding a separator is refused with the warning box.
  virtual IGCDBNode* FindChild(const char* name) = 0;
  // A new child, or null when the name is taken or refused.
  virtual IGCDBNode* CreateChild(const char* name) = 0;
  // The child leaves the table and loses its parent link. Always 0.
  virtual HRESULT RemoveChild(const char* name) = 0;
};

// A new node made by class id (CLSID_VeskCDBNode); empty when none can be made.
inline ref_ptr<IGCDBNode> CreateCDBNode() {
  return CreateHandleByClassId<IGCDBNode>(CLSID_VeskCDBNode);
}

// A reference the tables hold: the object's own count, nothing else allocated.
template <class T>
class CDBRef {
 public:
  CDBRef() = default;
  explicit CDBRef(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CDBRef(CDBRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  CDBRef& operator=(CDBRef&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(p_, std::exchange(other.p_, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  CDBRef(const CDBRef&) = delete;
  CDBRef& operator=(const CDBRef&) = delete;
  ~CDBRef() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

struct CDBFrozen;

// A counted reference to a frozen copy. The counts are atomic, since copies on other threads
// may share the same frozen copies; the last release frees nested copies without recursion.
class CDBFrozenRef {
 public:
  CDBFrozenRef() = default;
  // Takes over the one count of a new copy.
  explicit CDBFrozenRef(CDBFrozen* adopt) : p_(adopt) {}
  CDBFrozenRef(const CDBFrozenRef& other);
  CDBFrozenRef(CDBFrozenRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  CDBFrozenRef& operator=(CDBFrozenRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~CDBFrozenRef() { reset(); }
  void reset();
  const CDBFrozen* get() const { return p_; }
  const CDBFrozen* operator->() const { return p_; }
  const CDBFrozen& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  friend struct CDBFrozen;
  const CDBFrozen* p_ = nullptr;
};

class VeskCDBNode : public VeskUnknown<IGCDBNode> {
 public:
  using ItemTable = CDBTable<CDBRef<IGCDBData>>;
  using ChildTable = CDBTable<CDBRef<VeskCDBNode>>;
  VESK_CDB_POOLED

  // A root with the empty name.
  VeskCDBNode() = default;
  VeskCDBNode(const VeskCDBNode&) = delete;
  VeskCDBNode& operator=(const VeskCDBNode&) = delete;
  // Children lose their parent link; the tree is released without deep recursion.
  ~VeskCDBNode() override;

  const char* GetName() override { return name_.c_str(); }
  IGCDBNode* GetParent() override { return parent_; }
  IGCDBNode* FindNode(const char* path) override;
  IGCDBNode* GetNode(const char* path) override;
  IGCDBNode* GetRoot() override;
  HRESULT RemoveNode(const char* path) override;
  HRESULT CopyFrom(IGCDBNode* source) override;
  IGCDBData* FindData(const char* path) override;
  HRESULT RemoveData(const char* path) override;
  IGCDBDataLong* GetLong(const char* path) override;
  IGCDBDataString* GetString(const char* path) override;
  IGCDBDataBinary* GetBinary(const char* path) override;
  IGCDBDataLongArray* GetLongArray(const char* path) override;
  IGCDBDataStringArray* GetStringArray(const char* path) override;
  CDBEnum* BeginNodes() override;
  IGCDBNode* NextNode(CDBEnum* position) override;
  HRESULT EndNodes(CDBEnum* position) override;
  CDBEnum* BeginData() override;
  IGCDBData* NextData(CDBEnum* position) override;
  HRESULT EndData(CDBEnum* position) override;
  std::int32_t SaveToBuffer(IGBuffer** out) override;
  std::int32_t Save(IGStream* stream) override;
  std::int32_t LoadFromBuffer(IGBuffer* buffer) override;
  std::int32_t Load(IGStream* stream) override;
  void DumpText(IGStream* output, std::int32_t depth) override;
  IGCDBNode* FindChild(const char* name) override;
  IGCDBNode* CreateChild(const char* name) override;
  HRESULT RemoveChild(const char* name) override;

  // This node's own child or item of exactly that name (no path, no check); null when absent.
  VeskCDBNode* OwnChild(std::string_view name) { return FindChildNode(name); }
  IGCDBData* OwnItem(std::string_view key) {
    auto it = Items().find(key);
    return it == items_.end() ? nullptr : it->second.get();
  }
  // Entries of the tables, without an enumeration.
  std::size_t ItemCount() { return Items().size(); }
  std::size_t ChildCount() { return Children().size(); }

  // The frozen copy of this subtree, made anew where something changed since the last one.
  CDBFrozenRef Freeze();
  // Marks the frozen copies of this node and its ancestors out of date; the items call it when
  // their value changes.
  void Touch() {
    for (VeskCDBNode* n = this; n && n->clean_; n = n->parent_) {
      n->clean_ = false;
      n->frozen_.reset();
    }
  }

 private:
  struct Block;

  // Resolves a node path from this node; creates missing children when create is set.
  VeskCDBNode* WalkNodePath(std::string_view path, bool create);
  // Resolves the node part of an item path and gives the key through key.
  VeskCDBNode* WalkItemPath(std::string_view path, bool create, std::string_view* key);
  // Both walks: with key set, as WalkItemPath; else as WalkNodePath.
  VeskCDBNode* WalkPath(std::string_view path, bool create, std::string_view* key);
  VeskCDBNode* FindChildNode(std::string_view name);
  VeskCDBNode* CreateChildNode(std::string_view name);
  // Removes the child of that name when there is one (it loses its parent link).
  void EraseChild(std::string_view name);
  // A new child under a name a path walk took apart (so holding no separator) and found missing.
  VeskCDBNode* AddChildNode(std::string_view name);
  // The item of class Item at path; one of another kind, or none, is replaced by a new one.
  template <class Item>
  Item* GetTyped(const char* path);
  // Drops every item and child (children lose their parent link).
  void Empty();
  // Moves every child out of the table, clearing its parent link.
  void DetachChildren(std::vector<CDBRef<VeskCDBNode>>& out);
  // Applies a block that Block::Parse accepted; cannot fail.
  void Apply(const Block& block);
  // The tables, built from the frozen copy first when this node is a copy not yet looked at.
  ItemTable& Items() {
    if (lazy_) Materialize();
    return items_;
  }
  ChildTable& Children() {
    if (lazy_) Materialize();
    return children_;
  }
  void Materialize();
  // Adds what a frozen copy holds as a block load would (items by their names, replacing one of
  // another kind; a child of the empty name into this node).
  void ApplyFrozen(const CDBFrozen& frozen);
  // Stores a new item under its name, replacing (and unlinking) what was there.
  void PutItem(std::string_view key, IGCDBData* item);

  std::string name_;
  VeskCDBNode* parent_ = nullptr;
  ItemTable items_;
  ChildTable children_;
  // Clean: frozen_ holds what this subtree holds. A node that is not clean has no clean
  // ancestor. Lazy: the tables are still to be made from frozen_ (a lazy node is clean).
  CDBFrozenRef frozen_;
  bool clean_ = false;
  bool lazy_ = false;
};

// What an item knows of the node whose table holds it, so that a change of its value can mark
// the node's frozen copy out of date.
class CDBItemLink {
 public:
  void SetOwner(VeskCDBNode* node) { owner_ = node; }
  // Names a new item after the key of the table it goes into, which needs no check.
  void AdoptName(std::string_view key) { key_.SetValid(key); }
  const std::string& KeyName() const { return key_.Name(); }

 protected:
  void Touch() {
    if (owner_) owner_->Touch();
  }
  keyName key_;

 private:
  VeskCDBNode* owner_ = nullptr;
};

// The item classes; made by the nodes only.
template <class I, std::int32_t Tag>
class VeskCDBDataBase : public VeskUnknown<I>, public CDBItemLink {
 public:
  static constexpr std::int32_t kTag = Tag;
  VESK_CDB_POOLED

  const char* GetName() override { return key_.Name().c_str(); }
  HRESULT SetName(const char* name) override {
    const HRESULT result = key_.Set(name);
    if (SUCCEEDED(result)) Touch();
    return result;
  }
  std::int32_t GetType() override { return Tag; }
};

class VeskCDBDataLong : public VeskCDBDataBase<IGCDBDataLong, CDB_TYPE_LONG> {
 public:
  HRESULT Set(std::int32_t value) override {
    if (value_ != value) {
      value_ = value;
      Touch();
    }
    return S_OK;
  }
  std::int32_t Get() override { return value_; }

 private:
  std::int32_t value_ = 0;
};

class VeskCDBDataString : public VeskCDBDataBase<IGCDBDataString, CDB_TYPE_STRING> {
 public:
  HRESULT Set(const char* text) override;
  const char* Get() override { return value_.c_str(); }
  const std::string& Value() const { return value_; }

 private:
  std::string value_;
};

class VeskCDBDataBinary : public VeskCDBDataBase<IGCDBDataBinary, CDB_TYPE_BINARY> {
 public:
  HRESULT SetBuffer(IGBuffer* buffer) override;
  HRESULT SetData(const void* bytes, std::uint32_t size) override;
  HRESULT GetBuffer(IGBuffer** out) override;
  HRESULT GetData(void** data, std::uint32_t* size) override;
  std::uint32_t GetSize() override;
  void* GetPointer() override;

 private:
  ref_ptr<IGBuffer> buffer_;
};

class VeskCDBDataLongArray : public VeskCDBDataBase<IGCDBDataLongArray, CDB_TYPE_LONG_ARRAY> {
 public:
  VeskCDBDataLongArray() { values_.reserve(10); }
  HRESULT Set(std::int32_t value, std::int32_t index) override;
  std::int32_t Get(std::int32_t index) override;
  std::int32_t GetCount() override { return static_cast<std::int32_t>(values_.size()); }

 private:
  std::vector<std::int32_t> values_;
};

class VeskCDBDataStringArray : public VeskCDBDataBase<IGCDBDataStringArray, CDB_TYPE_STRING_ARRAY> {
 public:
  VeskCDBDataStringArray() { values_.reserve(10); }
  HRESULT Set(const char* text, std::int32_t index) override;
  const char* Get(std::int32_t index) override;
  std::int32_t GetCount() override { return static_cast<std::int32_t>(values_.size()); }
  // The array becomes exactly these texts, each up to its first NUL as Set takes it.
  void Assign(const std::vector<std::string>& texts);

 private:
  std::vector<std::string> values_;
};

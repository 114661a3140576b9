// The state database's name tables: entries in one dense array, listed newest first (an erase
// moves the newest entry into the hole), and once a table outgrows a handful of entries an
// open-addressed index over the names' string hashes. Most tables of a page hold a few
// entries and are built and dropped for every text row; for those a scan of the array costs
// less than any hashing, and nothing but the array is ever allocated.
//
// The order is the table's own: it stays the same while the table does not change, and nothing
// stored depends on it beyond that. Keys are unique; insert takes a key the caller found absent.
// Entry pointers stay valid until the table gains or loses an entry.
#pragma once
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/cdb_pool.h"
#include "storage/string_hash.h"

template <class V>
class CDBTable {
 public:
  struct Entry {
    Entry(std::string_view key, V value) : first(key), second(std::move(value)) {}
    std::string first;  // the key
    V second;
  };
  using iterator = std::reverse_iterator<Entry*>;

  CDBTable() = default;
  CDBTable(const CDBTable&) = delete;
  CDBTable& operator=(const CDBTable&) = delete;

  iterator begin() { return iterator(entries_.data() + entries_.size()); }
  iterator end() { return iterator(entries_.data()); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (n > kScanMax) Reindex(n);
  }
  void clear() {
    entries_.clear();
    slots_.clear();
    tombstones_ = 0;
  }

  iterator find(std::string_view name) {
    if (slots_.empty()) {
      for (Entry& e : entries_)
        if (Same(e.first, name)) return At(&e);
      return end();
    }
    const std::uint32_t hash = StringHash(name);
    for (std::size_t s = hash & Mask();; s = (s + 1) & Mask()) {
      const Slot& slot = slots_[s];
      if (slot.pos == kEmpty) return end();
      if (slot.pos >= 0 && slot.hash == hash && Same(entries_[static_cast<std::size_t>(slot.pos)].first, name))
        return At(&entries_[static_cast<std::size_t>(slot.pos)]);
    }
  }

  // name must not be in the table.
  iterator insert(std::string_view name, V value) {
    if (entries_.empty() && entries_.capacity() == 0) entries_.reserve(4);
    entries_.emplace_back(name, std::move(value));
    const std::size_t n = entries_.size();
    if (!slots_.empty() && (n + tombstones_) * 4 <= slots_.size() * 3) {
      Place(StringHash(name), static_cast<std::int32_t>(n - 1));
    } else if (!slots_.empty() || n > kScanMax) {
      Reindex(n);
    }
    return begin();
  }

  void erase(iterator it) {
    Entry* entry = &*it;
    const auto pos = static_cast<std::int32_t>(entry - entries_.data());
    const auto last = static_cast<std::int32_t>(entries_.size() - 1);
    if (!slots_.empty()) {
      SlotOf(entry->first, pos).pos = kErased;
      ++tombstones_;
      if (pos != last) SlotOf(entries_.back().first, last).pos = pos;
    }
    if (pos != last) *entry = std::move(entries_.back());
    entries_.pop_back();
  }

 private:
  static constexpr std::size_t kScanMax = 8;
  static constexpr std::int32_t kEmpty = -1;
  static constexpr std::int32_t kErased = -2;
  struct Slot {
    std::int32_t pos;
    std::uint32_t hash;
  };

  static iterator At(Entry* entry) { return iterator(entry + 1); }
  std::size_t Mask() const { return slots_.size() - 1; }

  // Keys are short: compared in place rather than through a library call per candidate.
  static bool Same(const std::string& key, std::string_view name) {
    if (key.size() != name.size()) return false;
    const char* a = key.data();
    const char* b = name.data();
    std::size_t n = name.size();
    for (; n >= 8; n -= 8, a += 8, b += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) return false;
    }
    for (; n; --n)
      if (*a++ != *b++) return false;
    return true;
  }

  void Place(std::uint32_t hash, std::int32_t pos) {
    std::size_t s = hash & Mask();
    while (slots_[s].pos >= 0) s = (s + 1) & Mask();
    if (slots_[s].pos == kErased) --tombstones_;
    slots_[s] = {pos, hash};
  }

  // The slot that holds entry pos, whose key is name.
  Slot& SlotOf(const std::string& name, std::int32_t pos) {
    std::size_t s = StringHash(name) & Mask();
    while (slots_[s].pos != pos) s = (s + 1) & Mask();
    return slots_[s];
  }

  // A fresh index for at least n entries, filled from the array (tombstones go).
  void Reindex(std::size_t n) {
    std::size_t size = 16;
    while (size * 3 < n * 4 + 4) size *= 2;
    slots_.assign(size, Slot{kEmpty, 0});
    tombstones_ = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      Place(StringHash(entries_[i].first), static_cast<std::int32_t>(i));
  }

  std::vector<Entry, CDBPoolAllocator<Entry>> entries_;
  std::vector<Slot, CDBPoolAllocator<Slot>> slots_;
  std::size_t tombstones_ = 0;
};

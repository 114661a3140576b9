// The block form of a state-database tree ("CDBD") and its text dump.
//
// A block, all integers 32-bit little-endian:
//   header      16 bytes: "CDBD", entry count, size of entry table + name pool, size of data area
//   entry table 24 bytes per entry: name offset (into the pool), reserved 0, parent index
//               (-1 for the block's top node), type (-1 node, else the item tag), data offset
//               (into the data area) and data size (both 0 for a node)
//   name pool   every entry's name followed by a NUL
//   data area   item values: integer (4 bytes); integer array (count, values); string (length,
//               bytes without NUL); string array (count, then length and bytes per string);
//               binary (length, bytes; no buffer is length 0)
// Entries are in depth-first pre-order from the saved node, items before child nodes, each
// level in table order. Readers find names and data only through the offsets.
//
// Archive indexes and save files arrive from outside, so the reader checks every offset, count,
// size and parent index against the block, computing in 64 bits, before it touches the node:
// a block that fails any check is refused as a whole and the node keeps what it held. Every name
// and every item's data appear once in a block; entries that share or overlap them are refused
// too, so a small block cannot describe a tree many times its size.
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/byte_io.h"
#include "core/diagnostics.h"
#include "platform/sjis.h"
#include "storage/buffer.h"
#include "storage/cdb_node.h"
#include "storage/mem_stream.h"

namespace {

constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint32_t kEntrySize = 24;
constexpr char kMagic[4] = {'C', 'D', 'B', 'D'};

// A tag that no item may carry ends the process: saving it would write a block no reader
// accepts, so the tree in memory is already corrupt.
[[noreturn]] void FatalBadType(std::int32_t tag) {
  FatalError(SJ("VeskCDBNode::Save 存在してはいけないデータタイプ %08x"), static_cast<unsigned>(tag));
}

// A string's data: its byte length, then the bytes without a NUL.
void WriteString(ByteWriter& w, const char* s) {
  const auto len = std::strlen(s);
  w.I32(static_cast<std::int32_t>(len));
  w.Bytes(s, len);
}

// Reads what WriteString wrote into out; false for a negative length (a short input fails r).
bool ReadString(ByteReader& r, std::vector<std::string>& out) {
  const std::int32_t len = r.I32();
  if (len < 0) return false;
  out.emplace_back(r.View(static_cast<std::size_t>(len)));
  return true;
}

bool IsItemTag(std::int32_t type) {
  return type == CDB_TYPE_LONG || type == CDB_TYPE_LONG_ARRAY || type == CDB_TYPE_STRING ||
         type == CDB_TYPE_STRING_ARRAY || type == CDB_TYPE_BINARY;
}

}  // namespace

// A block read into memory and checked whole; Apply then cannot fail. Names are views into the
// block's bytes, which the caller keeps until Apply is done.
struct VeskCDBNode::Block {
  struct Entry {
    std::string_view name;  // into the block's pool, where a NUL follows it
    std::int32_t parent = -1;
    std::int32_t type = CDB_TYPE_NODE;
    std::int32_t value = 0;                 // integer
    std::vector<std::int32_t> values;       // integer array
    std::vector<std::string> strings;       // string (one) and string array
    ref_ptr<IGBuffer> buffer;               // binary; empty for length 0
  };
  std::vector<Entry> entries;

  // table_and_pool: header word 2 bytes; data: header word 3 bytes.
  bool Parse(std::int32_t count, const std::uint8_t* table_and_pool, std::size_t table_and_pool_size,
             const std::uint8_t* data, std::size_t data_size);

 private:
  static bool ParseItem(Entry& e, ByteReader& r);
  bool ParentsFormTree() const;
  // Whether any two of the [begin, end) ranges overlap; sorts them.
  static bool Overlap(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges);
};

bool VeskCDBNode::Block::ParseItem(Entry& e, ByteReader& r) {
  switch (e.type) {
    case CDB_TYPE_LONG:
      e.value = r.I32();
      break;
    case CDB_TYPE_LONG_ARRAY: {
      std::int32_t n = r.I32();
      if (n < 0 || static_cast<std::uint64_t>(n) * 4 > r.remaining()) return false;
      e.values.resize(static_cast<std::size_t>(n));
      for (auto& v : e.values) v = r.I32();
      break;
    }
    case CDB_TYPE_STRING:
      if (!ReadString(r, e.strings)) return false;
      break;
    case CDB_TYPE_STRING_ARRAY: {
      std::int32_t n = r.I32();
      // Every string takes at least its 4-byte length.
      if (n < 0 || static_cast<std::uint64_t>(n) * 4 > r.remaining()) return false;
      e.strings.reserve(static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n && r.ok(); ++i)
        if (!ReadString(r, e.strings)) return false;
      break;
    }
    case CDB_TYPE_BINARY: {
      std::int32_t n = r.I32();
      if (n < 0) return false;
      std::string_view bytes = r.View(static_cast<std::size_t>(n));
      if (!r.ok() || n == 0) break;
      e.buffer = CreateBuffer();
      if (!e.buffer) return false;
      e.buffer->Alloc(static_cast<std::uint32_t>(n));
      std::memcpy(e.buffer->GetData(), bytes.data(), bytes.size());
      break;
    }
    default:
      return false;
  }
  // The value must fill its data exactly.
  return r.ok() && r.remaining() == 0;
}

bool VeskCDBNode::Block::ParentsFormTree() const {
  enum : std::uint8_t { kUnseen, kOnPath, kDone };
  std::vector<std::uint8_t> state(entries.size(), kUnseen);
  std::vector<std::size_t> path;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::int64_t j = static_cast<std::int64_t>(i);
    path.clear();
    while (j >= 0 && state[static_cast<std::size_t>(j)] == kUnseen) {
      state[static_cast<std::size_t>(j)] = kOnPath;
      path.push_back(static_cast<std::size_t>(j));
      j = entries[static_cast<std::size_t>(j)].parent;
    }
    if (j >= 0 && state[static_cast<std::size_t>(j)] == kOnPath) return false;
    for (std::size_t k : path) state[k] = kDone;
  }
  return true;
}

bool VeskCDBNode::Block::Overlap(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) return true;
  return false;
}

bool VeskCDBNode::Block::Parse(std::int32_t count, const std::uint8_t* table_and_pool,
                               std::size_t table_and_pool_size, const std::uint8_t* data,
                               std::size_t data_size) {
  if (count < 0) return false;
  const std::uint64_t table_size = static_cast<std::uint64_t>(count) * kEntrySize;
  if (table_size > table_and_pool_size) return false;
  const std::uint8_t* pool = table_and_pool + table_size;
  const std::size_t pool_size = table_and_pool_size - static_cast<std::size_t>(table_size);

  struct Raw {
    std::int32_t name_offset, data_offset, data_size;
  };
  std::vector<Raw> raw(static_cast<std::size_t>(count));
  entries.assign(static_cast<std::size_t>(count), Entry{});
  ByteReader table(table_and_pool, static_cast<std::size_t>(table_size));
  for (std::size_t i = 0; i < raw.size(); ++i) {
    raw[i].name_offset = table.I32();
    table.Skip(4);  // reserved
    entries[i].parent = table.I32();
    entries[i].type = table.I32();
    raw[i].data_offset = table.I32();
    raw[i].data_size = table.I32();
  }
  if (!table.ok()) return false;

  // Where the NULs of the pool are, so each name's end is found without rescanning the pool.
  std::vector<std::size_t> nuls;
  for (std::size_t k = 0; k < pool_size; ++k)
    if (pool[k] == 0) nuls.push_back(k);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> name_ranges, data_ranges;

  for (std::size_t i = 0; i < raw.size(); ++i) {
    Entry& e = entries[i];
    if (e.type != CDB_TYPE_NODE && !IsItemTag(e.type)) return false;
    // A parent is a node entry of the block; an item always belongs to one.
    if (e.parent < -1 || e.parent >= count) return false;
    if (e.parent == -1 ? e.type != CDB_TYPE_NODE
                       : entries[static_cast<std::size_t>(e.parent)].type != CDB_TYPE_NODE)
      return false;

    if (raw[i].name_offset < 0) return false;
    const auto name_at = static_cast<std::size_t>(raw[i].name_offset);
    auto nul = std::lower_bound(nuls.begin(), nuls.end(), name_at);
    if (nul == nuls.end()) return false;  // also an offset past the pool
    e.name = std::string_view(reinterpret_cast<const char*>(pool) + name_at, *nul - name_at);
    name_ranges.emplace_back(name_at, *nul + 1);
    // A separator would turn the name into a path and reach outside the node being loaded;
    // no writer of blocks produces one.
    if (!keyName::IsValid(e.name)) return false;

    if (e.type == CDB_TYPE_NODE) continue;  // a node's data fields are not read
    if (raw[i].data_offset < 0 || raw[i].data_size < 0 ||
        static_cast<std::uint64_t>(raw[i].data_offset) + static_cast<std::uint64_t>(raw[i].data_size) >
            data_size)
      return false;
    data_ranges.emplace_back(raw[i].data_offset, std::uint64_t(raw[i].data_offset) + raw[i].data_size);
  }
  if (Overlap(name_ranges) || Overlap(data_ranges) || !ParentsFormTree()) return false;

  // Values are decoded only now that no two entries can share bytes to decode.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (entries[i].type == CDB_TYPE_NODE) continue;
    ByteReader item(data + raw[i].data_offset, static_cast<std::size_t>(raw[i].data_size));
    if (!ParseItem(entries[i], item)) return false;
  }
  return true;
}

void VeskCDBNode::Apply(const Block& block) {
  Empty();
  const auto& entries = block.entries;
  std::vector<VeskCDBNode*> mapped(entries.size(), nullptr);
  std::vector<std::size_t> chain;
  // Node pass. A node entry maps to the child of its name under its parent's node (the top
  // node and empty names map to the node itself); unmapped ancestors are mapped top down first.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].type != CDB_TYPE_NODE || mapped[i]) continue;
    chain.clear();
    for (std::int64_t j = static_cast<std::int64_t>(i); j >= 0 && !mapped[static_cast<std::size_t>(j)];
         j = entries[static_cast<std::size_t>(j)].parent)
      chain.push_back(static_cast<std::size_t>(j));
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const Block::Entry& e = entries[*it];
      VeskCDBNode* node = e.parent < 0 ? this : mapped[static_cast<std::size_t>(e.parent)];
      if (e.parent >= 0 && !e.name.empty()) {
        VeskCDBNode* child = node->FindChildNode(e.name);
        node = child ? child : node->CreateChildNode(e.name);
      }
      mapped[*it] = node;
    }
  }
  // Item pass: the getters replace an earlier item of the same name and another kind.
  for (const Block::Entry& e : entries) {
    if (e.type == CDB_TYPE_NODE) continue;
    VeskCDBNode* node = mapped[static_cast<std::size_t>(e.parent)];
    const char* name = e.name.data();  // NUL-terminated in the pool
    switch (e.type) {
      case CDB_TYPE_LONG:
        node->GetLong(name)->Set(e.value);
        break;
      case CDB_TYPE_LONG_ARRAY: {
        IGCDBDataLongArray* a = node->GetLongArray(name);
        for (std::size_t k = 0; k < e.values.size(); ++k) a->Set(e.values[k], static_cast<std::int32_t>(k));
        break;
      }
      case CDB_TYPE_STRING:
        node->GetString(name)->Set(e.strings.front().c_str());  // cut at an embedded NUL
        break;
      case CDB_TYPE_STRING_ARRAY: {
        IGCDBDataStringArray* a = node->GetStringArray(name);
        for (std::size_t k = 0; k < e.strings.size(); ++k)
          a->Set(e.strings[k].c_str(), static_cast<std::int32_t>(k));
        break;
      }
      case CDB_TYPE_BINARY:
        node->GetBinary(name)->SetBuffer(e.buffer.GetRaw());
        break;
      default:
        break;
    }
  }
}

std::int32_t VeskCDBNode::Load(IGStream* stream) {
  if (!stream) return 0;
  const std::int64_t start = stream->Tell();
  std::uint8_t header[kHeaderSize];
  if (stream->Read(header, kHeaderSize) != kHeaderSize) return 0;
  if (std::memcmp(header, kMagic, 4) != 0) return 0;
  ByteReader h(header + 4, kHeaderSize - 4);
  const std::int32_t count = h.I32();
  const std::int32_t table_and_pool_size = h.I32();
  const std::int32_t data_size = h.I32();
  if (count < 0 || table_and_pool_size < 0 || data_size < 0) return 0;
  if (static_cast<std::int64_t>(count) * kEntrySize > table_and_pool_size) return 0;
  const std::int64_t block_size = std::int64_t(kHeaderSize) + table_and_pool_size + data_size;
  // The block must lie within the stream (checked before anything is allocated) and its size
  // must fit the result.
  if (block_size > std::numeric_limits<std::int32_t>::max() || start + block_size > stream->GetSize())
    return 0;

  std::vector<std::uint8_t> body(static_cast<std::size_t>(block_size - kHeaderSize));
  if (!body.empty() &&
      stream->Read(body.data(), static_cast<std::uint32_t>(body.size())) != static_cast<std::uint32_t>(body.size()))
    return 0;

  Block block;
  if (!block.Parse(count, body.data(), static_cast<std::size_t>(table_and_pool_size),
                   body.data() + table_and_pool_size, static_cast<std::size_t>(data_size)))
    return 0;
  Apply(block);
  stream->Seek(static_cast<std::int32_t>(start + block_size));
  return static_cast<std::int32_t>(block_size);
}

std::int32_t VeskCDBNode::Save(IGStream* stream) {
  if (!stream) return 0;
  struct Entry {
    const char* name;
    std::int32_t parent;
    std::int32_t type;
    IGCDBData* item;
  };
  // Pre-order numbering without recursion: trees loaded from blocks may be very deep.
  std::vector<Entry> entries;
  std::vector<std::pair<VeskCDBNode*, std::int32_t>> stack{{this, -1}};
  std::vector<VeskCDBNode*> children;
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    const auto index = static_cast<std::int32_t>(entries.size());
    entries.push_back({node->name_.c_str(), parent, CDB_TYPE_NODE, nullptr});
    for (auto& [key, item] : node->Items()) entries.push_back({item->GetName(), index, item->GetType(), item.get()});
    children.clear();
    for (auto& [key, child] : node->Children()) children.push_back(child.get());
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, index);
  }

  ByteWriter w;
  w.Bytes(kMagic, 4);
  w.I32(static_cast<std::int32_t>(entries.size()));
  w.U64(0);  // the two sizes, filled in below
  const std::size_t table_at = w.size();
  for (const Entry& e : entries) {
    w.U64(0);
    w.I32(e.parent);
    w.I32(e.type);
    w.U64(0);
  }
  const std::size_t pool_at = w.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    w.PatchU32(table_at + i * kEntrySize, static_cast<std::uint32_t>(w.size() - pool_at));
    w.Bytes(entries[i].name, std::strlen(entries[i].name) + 1);
  }
  const std::size_t data_at = w.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    IGCDBData* item = entries[i].item;
    if (!item) continue;
    const std::size_t begin = w.size();
    switch (entries[i].type) {
      case CDB_TYPE_LONG:
        w.I32(static_cast<IGCDBDataLong*>(item)->Get());
        break;
      case CDB_TYPE_LONG_ARRAY: {
        auto* a = static_cast<IGCDBDataLongArray*>(item);
        const std::int32_t n = a->GetCount();
        w.I32(n);
        for (std::int32_t k = 0; k < n; ++k) w.I32(a->Get(k));
        break;
      }
      case CDB_TYPE_STRING:
        WriteString(w, static_cast<IGCDBDataString*>(item)->Get());
        break;
      case CDB_TYPE_STRING_ARRAY: {
        auto* a = static_cast<IGCDBDataStringArray*>(item);
        const std::int32_t n = a->GetCount();
        w.I32(n);
        for (std::int32_t k = 0; k < n; ++k) WriteString(w, a->Get(k));
        break;
      }
      case CDB_TYPE_BINARY: {
        auto* b = static_cast<IGCDBDataBinary*>(item);
        const std::uint32_t n = b->GetSize();
        w.U32(n);
        if (n) w.Bytes(b->GetPointer(), n);
        break;
      }
      default:
        FatalBadType(entries[i].type);
    }
    w.PatchU32(table_at + i * kEntrySize + 16, static_cast<std::uint32_t>(begin - data_at));
    w.PatchU32(table_at + i * kEntrySize + 20, static_cast<std::uint32_t>(w.size() - begin));
  }
  // A tree whose block would not fit the 32-bit sizes is not saved at all.
  if (w.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
  w.PatchU32(8, static_cast<std::uint32_t>(data_at - kHeaderSize));
  w.PatchU32(12, static_cast<std::uint32_t>(w.size() - data_at));
  return static_cast<std::int32_t>(stream->Write(w.bytes().data(), static_cast<std::uint32_t>(w.size())));
}

std::int32_t VeskCDBNode::SaveToBuffer(IGBuffer** out) {
  if (!out) return 0;
  *out = nullptr;
  ref_ptr<IGStream> stream(new VeskMemStream());
  const std::int32_t saved = Save(stream.get());
  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer) return 0;
  const auto size = static_cast<std::uint32_t>(stream->GetSize());
  buffer->Alloc(size);
  stream->Seek(0);
  if (size) stream->Read(buffer->GetData(), size);
  buffer.CopyTo(out);
  return saved;
}

std::int32_t VeskCDBNode::LoadFromBuffer(IGBuffer* buffer) {
  if (!buffer || !buffer->GetData()) return 0;
  ref_ptr<IGStream> stream(new VeskMemStream(buffer->GetData(), buffer->GetSize()));
  return Load(stream.get());
}

namespace {

void AppendValue(std::string& line, IGCDBData* item) {
  switch (item->GetType()) {
    case CDB_TYPE_LONG:
      line += std::to_string(static_cast<IGCDBDataLong*>(item)->Get());
      break;
    case CDB_TYPE_STRING:
      line += '"';
      line += static_cast<IGCDBDataString*>(item)->Get();
      line += '"';
      break;
    case CDB_TYPE_BINARY: {
      auto* b = static_cast<IGCDBDataBinary*>(item);
      const auto* p = static_cast<const std::uint8_t*>(b->GetPointer());
      static constexpr char kHex[] = "0123456789abcdef";
      for (std::uint32_t i = 0, n = p ? b->GetSize() : 0; i < n; ++i) {
        line += kHex[p[i] >> 4];
        line += kHex[p[i] & 15];
        line += ' ';
      }
      break;
    }
    case CDB_TYPE_LONG_ARRAY: {
      auto* a = static_cast<IGCDBDataLongArray*>(item);
      for (std::int32_t i = 0, n = a->GetCount(); i < n; ++i) {
        if (i) line += ',';
        line += std::to_string(a->Get(i));
      }
      break;
    }
    case CDB_TYPE_STRING_ARRAY: {
      auto* a = static_cast<IGCDBDataStringArray*>(item);
      for (std::int32_t i = 0, n = a->GetCount(); i < n; ++i) {
        if (i) line += ',';
        line += '"';
        line += a->Get(i);
        line += '"';
      }
      break;
    }
    default:
      break;
  }
}

bool ByName(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

}  // namespace

void VeskCDBNode::DumpText(IGStream* output, std::int32_t depth) {
  if (!output) return;
  // Walked with an explicit stack, children pushed in descending order so that they come out
  // ascending; recursion would follow the tree's depth.
  std::vector<std::pair<VeskCDBNode*, std::int64_t>> stack{{this, depth < 1 ? 1 : depth}};
  std::vector<IGCDBData*> items;
  std::vector<VeskCDBNode*> children;
  std::string text;
  while (!stack.empty()) {
    auto [node, d] = stack.back();
    stack.pop_back();
    text.assign(static_cast<std::size_t>(d - 1) * 6, ' ');
    text += "+/";
    text += node->name_;
    text += '\n';
    items.clear();
    for (auto& [key, item] : node->Items()) items.push_back(item.get());
    std::sort(items.begin(), items.end(), [](IGCDBData* a, IGCDBData* b) { return ByName(a->GetName(), b->GetName()); });
    for (IGCDBData* item : items) {
      const std::int32_t t = item->GetType();
      if (!IsItemTag(t)) continue;
      text.append(static_cast<std::size_t>(d) * 6, ' ');
      text += "- ";
      text += item->GetName();
      text += '=';
      AppendValue(text, item);
      text += '\n';
    }
    output->Write(text.data(), static_cast<std::uint32_t>(text.size()));
    children.clear();
    for (auto& [key, child] : node->Children()) children.push_back(child.get());
    std::sort(children.begin(), children.end(),
              [](VeskCDBNode* a, VeskCDBNode* b) { return ByName(b->GetName(), a->GetName()); });
    for (VeskCDBNode* child : children) stack.emplace_back(child, d + 1);
  }
}

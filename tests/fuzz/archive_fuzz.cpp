// Opens arbitrary bytes as an archive and reads every member it lists. The input is the archive
// in plain form: the harness enciphers the header with the header key and the index region the
// header names with the index keys, as the writer does, so mutations reach the header fields,
// the index block and the member records instead of dying in the cipher. (The cipher is a
// bijection, so every enciphered file is reachable this way.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "storage/archive.h"
#include "storage/buffer.h"
#include "storage/mem_stream.h"
#include "fuzz_cipher.h"
#include "storage/storage_classes.h"

namespace {

ref_ptr<IGCipherMng> g_mng;

void Encipher(std::uint8_t* at, std::size_t size, const std::uint8_t* key) {
  ref_ptr<IGBuffer> b = CreateBuffer();
  b->Alloc(static_cast<std::uint32_t>(size));
  std::memcpy(b->GetData(), at, size);
  ref_ptr<IGCipher> c = MakeCipher(g_mng.get(), key);
  if (!EncipherBuffer(c.get(), b)) std::abort();
  std::memcpy(at, b->GetData(), size);
}

void ReadMembers(IGArchive* archive, IGCDBNode* node, const std::string& prefix, int depth) {
  if (depth > 8) return;
  std::vector<std::string> members;
  std::vector<std::pair<std::string, IGCDBNode*>> children;
  CDBEnum* e = node->BeginData();
  while (IGCDBData* item = node->NextData(e))
    if (item->GetType() == CDB_TYPE_BINARY) members.push_back(prefix + item->GetName());
  node->EndData(e);
  e = node->BeginNodes();
  while (IGCDBNode* child = node->NextNode(e)) children.emplace_back(prefix + child->GetName() + "/", child);
  node->EndNodes(e);
  for (const std::string& name : members) {
    IGStream* raw = nullptr;
    if (archive->OpenMember(name.c_str(), &raw) != S_OK) continue;
    ref_ptr<IGStream> s(raw);
    raw->Release();
    std::uint8_t buf[4096];
    std::uint32_t total = 0;
    while (std::uint32_t n = s->Read(buf, sizeof buf)) total += n;
    if (total > static_cast<std::uint32_t>(s->GetSize())) std::abort();
    s->Seek(s->GetSize() / 2);
    s->Read(buf, sizeof buf);
  }
  for (auto& [name, child] : children) ReadMembers(archive, child, name, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_mng = LoadFuzzCipherModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<std::uint8_t> file(data, data + size);
  if (size >= kArchiveHeaderSize) {
    auto u32 = [&](std::size_t at) {
      return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
    };
    const std::uint64_t offset = u32(84), length = u32(88);
    if (offset + length <= size && length > 0)
      for (int k = 0; k < 4; ++k) Encipher(file.data() + offset, length, file.data() + 20 + 16 * k);
    std::uint8_t header_key[kCipherKeySize];
    GuidToKey(ArchiveHeaderKey(), header_key);
    Encipher(file.data(), kArchiveHeaderSize, header_key);
  }
  ref_ptr<VeskMemStream> stream(new VeskMemStream());
  if (!file.empty()) stream->Write(file.data(), static_cast<std::uint32_t>(file.size()));
  stream->Seek(0);
  ref_ptr<IGArchive> archive(new VeskArchive2());
  if (archive->Open(stream.get()) != S_OK) return 0;
  IGCDBNode* raw = nullptr;
  if (archive->GetIndex(&raw) != S_OK) std::abort();
  ref_ptr<IGCDBNode> index(raw);
  raw->Release();
  ReadMembers(archive.get(), index.get(), "", 0);
  return 0;
}

// Loads arbitrary bytes as a state-database block. A block the loader accepts must save and load
// again to the same tree; one it refuses must leave the node as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/interface_mng.h"
#include "platform/backend.h"
#include "storage/cdb_node.h"
#include "storage/mem_stream.h"
#include "storage/storage_classes.h"

namespace {

std::string Dump(IGCDBNode* node) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  node->DumpText(s.get(), 1);
  std::string out(static_cast<std::size_t>(s->GetSize()), '\0');
  s->Seek(0);
  s->Read(out.data(), static_cast<std::uint32_t>(out.size()));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static VeskInterfaceMng* registry = [] {
    platform::UseHeadless();
    InstallStorageClasses();
    return new VeskInterfaceMng();  // binary items need buffers made by class id
  }();
  (void)registry;
  if (size > (1u << 20)) return 0;

  ref_ptr<VeskCDBNode> node(new VeskCDBNode());
  node->GetLong("before")->Set(1);
  const std::string before = Dump(node.get());
  ref_ptr<VeskMemStream> in(new VeskMemStream(const_cast<std::uint8_t*>(data), static_cast<std::uint32_t>(size)));
  const std::int32_t loaded = node->Load(in.get());
  if (loaded == 0) {
    if (Dump(node.get()) != before) std::abort();
    return 0;
  }
  if (loaded < 16 || static_cast<std::size_t>(loaded) > size || in->Tell() != loaded) std::abort();

  ref_ptr<VeskMemStream> out(new VeskMemStream());
  const std::int32_t saved = node->Save(out.get());
  out->Seek(0);
  ref_ptr<VeskCDBNode> again(new VeskCDBNode());
  if (saved == 0 || again->Load(out.get()) != saved || Dump(again.get()) != Dump(node.get())) std::abort();
  return 0;
}

// Save files: a 620-byte header, the director's info block, the thumbnail's pixels and the state
// block (the save point's tree, LZSS-packed, then enciphered four times), and the global save
// data in a sealed container.
//
// Header, little-endian:
//   0    20  "SAVEDATA_Ver_2.00 \r\n"
//   20   256 the system database's "app/name", NUL-padded (no NUL when it fills the field)
//   276  256 title, NUL-padded
//   532  4   checksum: sum of i * byte[i] over bytes 0..531, wrapping
//   536  4   unpacked size of the state block      540 4  stored size of the state block
//   544  64  four 16-byte cipher keys, in the order they were put on
//   608  4   info block size     612 4 thumbnail width     616 4 thumbnail height
// The sizes are outside the checksum: every reader checks them against the bytes present and
// against what a save can hold.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/data.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/save_file.h"
#include "scenario/scenario.h"
#include "storage/buffer.h"
#include "storage/cipher.h"
#include "storage/file_stream.h"
#include "storage/lzss.h"
#include "storage/mem_stream.h"
#include "storage/seal_stream.h"

namespace {

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Copies at most the field's 256 bytes of text.
void PutText(std::uint8_t* field, const std::string& text) {
  std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), kSaveTextField));
}

// The bytes of a stream from its start.
std::vector<std::uint8_t> AllBytes(IGStream* stream) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(0, stream->GetSize())));
  stream->Seek(0);
  if (!bytes.empty() && stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size())
    bytes.clear();
  return bytes;
}

ref_ptr<IGCDBNode> NewNode() { return ref_ptr<IGCDBNode>(new VeskCDBNode()); }

// The bytes left in the stream after its position.
std::int64_t Remaining(IGStream* stream) {
  return static_cast<std::int64_t>(stream->GetSize()) - stream->Tell();
}

bool WriteAll(IGStream* stream, const void* data, std::size_t size) {
  return size == 0 || stream->Write(data, static_cast<std::uint32_t>(size)) == size;
}

// The block sizes of a header, held to what a save can hold. They lie outside the checksum, so
// each is bounded before it is multiplied or added: two sides of 31 bits would overflow even a
// 64-bit product.
struct SaveBlockSizes {
  std::int64_t info = 0, cx = 0, cy = 0, pixel_bytes = 0, stored = 0, unpacked = 0;
};

bool ReadBlockSizes(const std::uint8_t* header, SaveBlockSizes* sizes) {
  SaveBlockSizes s;
  s.info = GetI32(header + 608);
  s.cx = GetI32(header + 612);
  s.cy = GetI32(header + 616);
  s.stored = GetI32(header + 540);
  s.unpacked = GetI32(header + 536);
  if (s.info < 0 || s.stored <= 0 || s.unpacked <= 0) return false;
  if (s.info > kSaveMaxBlockBytes || s.stored > kSaveMaxBlockBytes || s.unpacked > kSaveMaxBlockBytes) return false;
  if (s.cx < 0 || s.cy < 0 || s.cx > kSaveMaxThumbnailPixels || s.cy > kSaveMaxThumbnailPixels) return false;
  if (s.cx * s.cy > kSaveMaxThumbnailPixels) return false;
  s.pixel_bytes = s.cx * s.cy * 4;
  *sizes = s;
  return true;
}

}  // namespace


std::int32_t SaveHeaderChecksum(const std::uint8_t* header) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < kSaveChecksumOffset; ++i) sum += i * header[i];
  return static_cast<std::int32_t>(sum);
}

std::string SaveHeaderText(const std::uint8_t* field) {
  const char* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, kSaveTextField));
}

HRESULT VeskScenario::Save(IGStream* stream, const char* title) {
  if (!stream || !save_point_.page) return E_FAIL;

  ref_ptr<IGCDBNode> state = NewNode();
  state->GetNode("page")->CopyFrom(save_point_.page.get());
  if (save_point_.local_db) state->GetNode("local")->CopyFrom(save_point_.local_db.get());
  const std::size_t pages = save_point_.history.size();
  for (std::size_t k = 0; k < pages; ++k)
    state->GetNode(FormatString("history/%zu", pages - 1 - k).c_str())->CopyFrom(save_point_.history[k].get());
  if (save_point_.call_stack) state->GetNode("sequence")->CopyFrom(save_point_.call_stack.get());

  ref_ptr<VeskMemStream> state_stream(new VeskMemStream());
  if (state->Save(state_stream.get()) == 0) return E_FAIL;
  const std::vector<std::uint8_t> plain = AllBytes(state_stream.get());
  // Nothing is written that the readers would refuse.
  if (plain.empty() || static_cast<std::int64_t>(plain.size()) > kSaveMaxBlockBytes) return E_FAIL;

  std::uint8_t header[kSaveHeaderSize] = {};
  std::memcpy(header, kSaveMagic, sizeof kSaveMagic - 1);
  PutText(header + kSaveAppNameOffset, ReadDbString(system_db_.GetRaw(), "app/name"));
  PutText(header + kSaveTitleOffset, title ? title : "SaveData");
  PutU32(header + kSaveChecksumOffset, static_cast<std::uint32_t>(SaveHeaderChecksum(header)));
  PutU32(header + 536, static_cast<std::uint32_t>(plain.size()));

  ref_ptr<IGCDBNode> info = NewNode();
  if (director_) director_->WriteSaveInfo(info.get());
  ref_ptr<VeskMemStream> info_stream(new VeskMemStream());
  info->Save(info_stream.get());
  const std::vector<std::uint8_t> info_bytes = AllBytes(info_stream.get());
  if (static_cast<std::int64_t>(info_bytes.size()) > kSaveMaxBlockBytes) return E_FAIL;
  PutU32(header + 608, static_cast<std::uint32_t>(info_bytes.size()));
  // The thumbnail, reduced to the configured size; a side of 0 follows the picture's own
  // proportions. A thumbnail that cannot be made leaves the save without one.
  std::vector<std::uint8_t> thumbnail;
  std::int64_t cx = 0, cy = 0;
  std::int32_t w = 0, h = 0;
  ref_ptr<IGScPictureHost> host = ScPictureHost();
  if (host) host->GetSize(save_point_.thumbnail, &w, &h);
  if (w > 0 && h > 0) {
    cx = ReadDbLong(system_db_.GetRaw(), "savedata/thumbnail_size_cx");
    if (cx == 0) cx = w;
    cy = ReadDbLong(system_db_.GetRaw(), "savedata/thumbnail_size_cy");
    if (cy == 0) cy = w != 0 ? std::int64_t(h) * cx / w : 0;
    if (cx <= 0 || cy <= 0 || cx * cy > kSaveMaxThumbnailPixels ||
        !host->GetPixelBytes(save_point_.thumbnail, static_cast<std::int32_t>(cx),
                             static_cast<std::int32_t>(cy), thumbnail) ||
        thumbnail.size() != static_cast<std::size_t>(cx * cy * 4)) {
      cx = cy = 0;
      thumbnail.clear();
    }
  }
  PutU32(header + 612, static_cast<std::uint32_t>(cx));
  PutU32(header + 616, static_cast<std::uint32_t>(cy));

  ref_ptr<IGBuffer> packed = LZSSCompressToBuffer(plain.data(), static_cast<std::int32_t>(plain.size()));
  if (!packed || packed->GetSize() > kSaveMaxBlockBytes) return E_FAIL;
  PutU32(header + 540, packed->GetSize());
  ref_ptr<IGCipherMng> ciphers = CreateCipherMng();
  if (!ciphers) return E_FAIL;
  for (int k = 0; k < 4; ++k) {
    std::uint8_t* key = header + kSaveKeysOffset + kCipherKeySize * k;
    std::memcpy(key, ciphers->GenerateKey(), kCipherKeySize);
    ref_ptr<IGCipher> cipher = MakeCipher(ciphers.get(), key);
    if (!cipher || !EncipherBuffer(cipher.get(), packed)) return E_FAIL;
  }

  if (!WriteAll(stream, header, sizeof header) || !WriteAll(stream, info_bytes.data(), info_bytes.size()) ||
      !WriteAll(stream, thumbnail.data(), thumbnail.size()) || !WriteAll(stream, packed->GetData(), packed->GetSize()))
    return E_FAIL;
  return S_OK;
}

HRESULT VeskScenario::SaveToFile(const char* path, const char* title) {
  if (!path) return E_FAIL;
  ref_ptr<VeskMemStream> bytes(new VeskMemStream());
  if (FAILED(Save(bytes.get(), title))) return E_FAIL;
  const std::vector<std::uint8_t> data = AllBytes(bytes.get());
  // Written beside the old file and renamed over it: a crash or a full disk keeps the old save.
  const std::string file = platform::ToUtf8(path);
  platform::RemoveStaleTemporariesBeside(file);
  return platform::WriteFileAtomically(file, data.data(), data.size()) ? S_OK : E_FAIL;
}

HRESULT VeskScenario::CheckSaveHeader(IGStream* stream, std::uint8_t* header) {
  if (!stream || !header) return E_FAIL;
  if (stream->Read(header, kSaveHeaderSize) != kSaveHeaderSize) return E_FAIL;
  if (std::memcmp(header, kSaveMagic, sizeof kSaveMagic - 1) != 0) return E_FAIL;
  std::string app = ReadDbString(system_db_.GetRaw(), "app/name");
  if (app.size() > kSaveTextField) app.resize(kSaveTextField);
  if (SaveHeaderText(header + kSaveAppNameOffset) != app) return E_FAIL;
  if (SaveHeaderChecksum(header) != GetI32(header + kSaveChecksumOffset)) return E_FAIL;
  // The sizes drive reads and allocations: each must fit the bytes that follow the header.
  SaveBlockSizes sizes;
  if (!ReadBlockSizes(header, &sizes)) return E_FAIL;
  if (sizes.info + sizes.pixel_bytes + sizes.stored > Remaining(stream)) return E_FAIL;
  if (sizes.unpacked > VeskLZSS::MaxUnpackedSize(sizes.stored)) return E_FAIL;
  return S_OK;
}

ref_ptr<IGCDBNode> VeskScenario::ReadInfoBlock(IGStream* stream, const std::uint8_t* header, bool skip) {
  const std::int32_t size = GetI32(header + 608);
  if (skip) {
    stream->Seek(stream->Tell() + size);
    return {};
  }
  if (size <= 0) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (stream->Read(bytes.data(), static_cast<std::uint32_t>(size)) != static_cast<std::uint32_t>(size)) return {};
  ref_ptr<IGStream> block(new VeskMemStream(bytes.data(), static_cast<std::uint32_t>(size)));
  ref_ptr<IGCDBNode> node = NewNode();
  // A damaged info block gives an empty tree: the save itself may still load.
  node->Load(block.get());
  return node;
}

ref_ptr<IGBg> VeskScenario::ReadThumbnailBlock(IGStream* stream, const std::uint8_t* header, bool skip) {
  // CheckSaveHeader has held the sizes against the bytes present.
  SaveBlockSizes sizes;
  if (!ReadBlockSizes(header, &sizes)) return {};
  const std::int32_t cx = static_cast<std::int32_t>(sizes.cx), cy = static_cast<std::int32_t>(sizes.cy);
  const std::uint32_t size = static_cast<std::uint32_t>(sizes.pixel_bytes);
  ref_ptr<IGScPictureHost> host = skip ? ref_ptr<IGScPictureHost>() : ScPictureHost();
  if (!host) {
    stream->Seek(stream->Tell() + static_cast<std::int32_t>(size));
    return {};
  }
  std::vector<std::uint8_t> bytes;
  if (size > 0) {
    bytes.resize(size);
    if (stream->Read(bytes.data(), size) != size) bytes.clear();
  }
  return bytes.empty() ? host->MakePicture(0, 0, nullptr) : host->MakePicture(cx, cy, bytes.data());
}

ref_ptr<IGCDBNode> VeskScenario::UnpackStateBlock(IGStream* stream, const std::uint8_t* header) {
  const std::int32_t stored = GetI32(header + 540);
  const std::int32_t unpacked = GetI32(header + 536);
  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer || FAILED(buffer->Alloc(static_cast<std::uint32_t>(stored)))) return {};
  if (stream->Read(buffer->GetData(), static_cast<std::uint32_t>(stored)) != static_cast<std::uint32_t>(stored)) return {};
  ref_ptr<IGCipherMng> ciphers = CreateCipherMng();
  if (!ciphers) return {};
  for (int k = 3; k >= 0; --k) {
    ref_ptr<IGCipher> cipher = MakeCipher(ciphers.get(), header + kSaveKeysOffset + kCipherKeySize * k);
    if (!cipher || !DecipherBuffer(cipher.get(), buffer)) return {};
  }
  ref_ptr<IGBuffer> plain = LZSSDecompressToBuffer(buffer->GetData(), stored, unpacked);
  if (!plain) return {};
  ref_ptr<IGCDBNode> node = NewNode();
  if (node->LoadFromBuffer(plain.get()) == 0) return {};
  return node;
}

HRESULT VeskScenario::ReadSaveHeader(IGStream* stream, std::uint8_t* header, ref_ptr<IGBg>& picture,
                                     ref_ptr<IGCDBNode>& info) {
  if (FAILED(CheckSaveHeader(stream, header))) return E_FAIL;
  info = ReadInfoBlock(stream, header, false);
  picture = ReadThumbnailBlock(stream, header, false);
  return S_OK;
}

HRESULT VeskScenario::ReadSaveState(IGStream* stream, std::uint8_t* header, ref_ptr<IGCDBNode>& state) {
  if (FAILED(CheckSaveHeader(stream, header))) return E_FAIL;
  ReadInfoBlock(stream, header, true);
  ReadThumbnailBlock(stream, header, true);
  ref_ptr<IGCDBNode> tree = UnpackStateBlock(stream, header);
  if (!tree) return E_FAIL;
  state = tree;
  return S_OK;
}

ref_ptr<IGStream> OpenSaveFile(const char* path) {
  if (!path) return {};
  // Larger than any save: refused unopened, so that no file of any size raises the stream's
  // warning about files beyond 2 GiB.
  constexpr std::uintmax_t kMaxFile = kSaveHeaderSize + 2 * kSaveMaxBlockBytes + 4 * kSaveMaxThumbnailPixels;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(platform::ToUtf8(path), ec);
  if (ec || size > kMaxFile) return {};
  ref_ptr<VeskFileStream> file(new VeskFileStream());
  if (!file->Open(path, "rb")) return {};
  return file;
}

// The readers take the blocks straight from the file, as far as the checked header declares
// them; the file closes when they return.
HRESULT VeskScenario::ReadSaveHeaderFromFile(const char* path, std::uint8_t* header, ref_ptr<IGBg>& picture,
                                             ref_ptr<IGCDBNode>& info) {
  ref_ptr<IGStream> stream = OpenSaveFile(path);
  return stream ? ReadSaveHeader(stream.get(), header, picture, info) : E_FAIL;
}

HRESULT VeskScenario::ReadSaveStateFromFile(const char* path, std::uint8_t* header, ref_ptr<IGCDBNode>& state) {
  ref_ptr<IGStream> stream = OpenSaveFile(path);
  return stream ? ReadSaveState(stream.get(), header, state) : E_FAIL;
}

bool VeskScenario::CanSeekLabelLine(const std::string& label, std::int32_t line) {
  auto it = labels_.find(label);
  if (it == labels_.end()) return false;
  auto file = files_.find(it->second.file_index);
  if (file == files_.end() || !file->second.table) return false;
  CallStackLevel probe;
  probe.file = file->second;
  const std::string& arrow = platform::SjisText("↓");
  for (std::int32_t row = it->second.row; row < file->second.table.GetRaw()->RowCount(); ++row) {
    const std::string cell = LevelCell(probe, SC_COL_LINE, row);
    if (cell != arrow && CsvDecimal(cell.c_str()) == line) return true;
  }
  return false;
}

HRESULT VeskScenario::Load(IGStream* stream) {
  std::uint8_t header[kSaveHeaderSize];
  ref_ptr<IGCDBNode> state;
  if (FAILED(ReadSaveState(stream, header, state))) return E_FAIL;

  // Every level is resolved before anything is restored: a save whose label or line is gone
  // leaves the player as it was.
  std::vector<std::pair<std::string, std::int32_t>> levels;
  for (std::int32_t n = 0;; ++n) {
    IGCDBNode* level = state->FindNode(FormatString("sequence/%d", n).c_str());
    if (!level) break;
    levels.emplace_back(ReadDbString(level, "label"), ReadDbLong(level, "lineno"));
    if (!CanSeekLabelLine(levels.back().first, levels.back().second)) return E_FAIL;
  }

  Restart(nullptr);
  InitPageState();
  if (IGCDBNode* page = state->FindNode("page")) page_->CopyFrom(page);
  if (IGCDBNode* local = state->FindNode("local")) local_db_->CopyFrom(local);
  local_db_->GetLong("autosave/lastload_lineno")->Set(ReadDbLong(page_.get(), "exec_ptr/lineno"));
  EmptyCallStack();
  for (const auto& [label, line] : levels) {
    PushLevel(CallStackLevel{});
    if (FAILED(SeekLabelLine(label.c_str(), line))) return E_FAIL;
  }
  ClearHistory();
  for (std::int32_t m = 0;; ++m) {
    IGCDBNode* page = state->FindNode(FormatString("history/%d", m).c_str());
    if (!page) break;
    AddHistoryPage(page, 1);
  }
  return S_OK;
}

HRESULT VeskScenario::SaveGlobal() {
  const std::string file = ReadDbString(system_db_.GetRaw(), "global_savedata/filename");
  if (file.empty() || !global_db_) return S_OK;
  // The file found at start and neither taken nor set aside is the player's: kept as it is.
  if (global_save_read_ == GLOBAL_SAVE_KEPT || global_save_read_ == GLOBAL_SAVE_UNREADABLE) return E_FAIL;
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  bool written = global_db_->Save(seal.get()) != 0;
  if (written) {
    // Written beside the old file and renamed over it; on any failure the old file stays.
    platform::RemoveStaleTemporariesBeside(platform::ToUtf8(file.c_str()));
    written = seal->SaveFile(file.c_str()) > 0;
  }
  if (written) return S_OK;
  TellSaveFailed(nullptr);
  return E_FAIL;
}

void VeskScenario::TellSaveFailed(const char* what) {
  // Held for the call: the proc may replace itself.
  if (ref_ptr<IGSaveFailedProc> told = save_failed_) told->Invoke(this, what);
}

void VeskScenario::SetSaveFailedProc(IGSaveFailedProc* proc) { save_failed_ = ref_ptr<IGSaveFailedProc>(proc); }

bool VeskScenario::SetGlobalSaveAside(const std::string& file) {
  for (int n = 1; n <= 99; ++n) {
    const std::string aside = file + (n == 1 ? std::string(".damaged") : FormatString(".damaged%d", n));
    if (platform::RenameWithoutReplacing(platform::ToUtf8(file), platform::ToUtf8(aside))) {
      global_save_aside_ = aside;
      return true;
    }
    std::error_code ec;
    // Only a name taken already is worth another try.
    if (!std::filesystem::exists(platform::ToUtf8(aside), ec)) return false;
  }
  return false;
}

HRESULT VeskScenario::LoadGlobal() {
  global_save_read_ = GLOBAL_SAVE_NOT_READ;
  global_save_aside_.clear();
  const std::string file = ReadDbString(system_db_.GetRaw(), "global_savedata/filename");
  if (file.empty() || !global_db_) return E_FAIL;
  std::vector<std::uint8_t> bytes;
  switch (platform::ReadFileIfPresent(platform::ToUtf8(file), bytes, kGlobalSaveMaxSize)) {
    case platform::FileRead::ABSENT:
      return E_FAIL;
    case platform::FileRead::UNREADABLE:
      global_save_read_ = GLOBAL_SAVE_UNREADABLE;
      return E_FAIL;
    case platform::FileRead::READ:
      break;
  }
  ref_ptr<IGStream> container(new VeskMemStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  ref_ptr<IGCDBNode> node = NewNode();
  bool ours = seal->LoadFrom(container.get());
  if (ours) {
    seal->Seek(0);
    ours = node->Load(seal.get()) != 0 &&
           ReadDbString(node.get(), "app/name") == ReadDbString(system_db_.GetRaw(), "app/name");
  }
  if (!ours) {
    // The next write would replace it with the defaults: what the player kept there (read marks,
    // the gallery) may yet be recovered from it.
    global_save_read_ = SetGlobalSaveAside(file) ? GLOBAL_SAVE_SET_ASIDE : GLOBAL_SAVE_KEPT;
    return E_FAIL;
  }
  global_save_read_ = GLOBAL_SAVE_TAKEN;
  return global_db_->CopyFrom(node.get());
}

GLOBAL_SAVE_READ VeskScenario::GetGlobalSaveRead(const char** aside) {
  if (aside) *aside = global_save_aside_.c_str();
  return global_save_read_;
}

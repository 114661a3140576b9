// vdata: makes and inspects the storage formats of game data.
//
//   vdata [options] pack <folder> <archive|->         pack every file under folder
//   vdata [options] list <archive|->                  list members: size and path
//   vdata [options] extract <archive|-> <member> [out|-]
//   vdata lzss-pack [in|-] [out|-]                    raw LZSS, no header
//   vdata lzss-unpack <size> [in|-] [out|-]           size 0: count it from the data
//   vdata seal [in|-] [out|-]                         sealed container of the input
//   vdata unseal [in|-] [out|-]                       payload, padded to 100 bytes as loaded
//   vdata dump [in|-] [out|-]                         state-database block as text
//   vdata wav-loop <sample> [in|-] [out|-]            the WAV with its "loop" cue at sample
//   vdata wav-vorbis <quality> [in|-] [out|-]         16-bit PCM WAV to Ogg Vorbis in a WAV;
//                                                     quality -0.1 to 1.0; the "loop" cue stays
//   vdata pgx-pack <png> <out|-> [layout.json]        PNG and layout description to .pgx
//   vdata pgx-unpack <pgx|-> <png> [layout.json]      .pgx to PNG and layout description
//   vdata [options] stx-pack <description.json> <out|-> character picture file from its
//                                                     description and the layer pictures it names
//   vdata [options] pack-tables <scenario folder> <archive>
//                                                     the table database and every scenario table
//                                                     the project lists, compiled, in one archive
//   vdata [-s <socket>] link-send this <rows.csv|->   a running game in its debugging wait runs
//   vdata [-s <socket>] link-send from <file> <row>   the rows (a scenario table, Shift-JIS), or
//                                                     runs its scenario file from the row
// Options: -m <folder> the module folder holding cipher.so (default $VESK_MODULE_DIR, else the
// build's module folder beside this program, else ./module); -k <{GUID}> the archive header key
// (default: "system/archive_key" of config.cfg, else the built-in key); -s <socket> the game's
// debugging link (default: $XDG_RUNTIME_DIR/vesk-debug-link, else a private folder of the
// temporary folder).
//
// "-" or a missing argument means standard input or output. Names and paths on the command
// line and on disk are UTF-8; inside archives they are Shift-JIS. Output files are replaced
// only when complete. Any error prints one line and exits non-zero.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "platform/debug_link.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "sound/wav_stream.h"
#include "stage/stx_packer.h"
#include "sound/wav_writer.h"
#include "presentation/image/picture_packer.h"
#include "scenario/debug_link_message.h"
#include "scenario/scenario.h"
#include "storage/archive.h"
#include "storage/buffer.h"
#include "storage/cdb_node.h"
#include "storage/cipher.h"
#include "storage/lzss.h"
#include "storage/mem_stream.h"
#include "storage/seal_stream.h"
#include "storage/storage_classes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Every failure ends here: one line, exit status 1.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vdata: %s\n", message.c_str());
  std::exit(1);
}

// A wrong command line: one line naming the commands, exit status 2.
[[noreturn]] void Usage(const std::string& message);

bool IsStd(const std::string& name) { return name.empty() || name == "-"; }

Bytes ReadInput(const std::string& name) {
  Bytes data;
  if (IsStd(name)) {
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
      if (data.size() + n > 0x7FFFFFFFu) Fail("input larger than 2 GiB");
      data.insert(data.end(), buf, buf + n);
    }
    if (std::ferror(stdin)) Fail("cannot read standard input");
    return data;
  }
  if (!platform::ReadWholeFile(name, data, 0x7FFFFFFFu)) Fail("cannot read " + name);
  return data;
}

void WriteOutput(const std::string& name, const void* data, std::size_t size) {
  if (IsStd(name)) {
    if ((size && std::fwrite(data, 1, size, stdout) != size) || std::fflush(stdout) != 0)
      Fail("cannot write standard output");
    return;
  }
  if (!platform::WriteFileAtomically(name, data, size)) Fail("cannot write " + name);
}

// The input whole, in a memory stream at position 0.
ref_ptr<VeskMemStream> InputStream(const std::string& name) {
  const Bytes data = ReadInput(name);
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  s->Write(data.data(), static_cast<std::uint32_t>(data.size()));
  s->Seek(0);
  return s;
}

// Writes the whole content of s to the output.
void WriteStream(const std::string& name, IGStream* s) {
  Bytes b(static_cast<std::size_t>(std::max(0, s->GetSize())));
  s->Seek(0);
  if (s->Read(b.data(), static_cast<std::uint32_t>(b.size())) != b.size()) Fail("cannot read stream");
  WriteOutput(name, b.data(), b.size());
}

std::int32_t ParseSize(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    Usage("size must be a decimal number: " + text);
  const long long v = std::stoll(text);
  if (v > 0x7FFFFFFF) Usage("size too large: " + text);
  return static_cast<std::int32_t>(v);
}

// The Shift-JIS form of a UTF-8 name; names that Shift-JIS cannot hold are refused rather than
// stored with '?' in them.
std::string ToArchiveName(const std::string& utf8) {
  std::string sjis = platform::ToSjis(utf8);
  if (platform::ToUtf8(sjis) != utf8) Fail("name not representable in Shift-JIS: " + utf8);
  return sjis;
}

std::string DefaultModuleFolder() {
  if (const char* env = std::getenv("VESK_MODULE_DIR"); env && *env) return env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = exe.parent_path().parent_path() / "module";
    if (fs::exists(beside / "cipher.so", ec)) return beside.string();
  }
  return "./module";
}

void LoadCipher(const std::string& folder) {
  const std::string path = folder + "/cipher.so";
  if (FAILED(GetInterfaceMng()->LoadModule(path.c_str())))
    Fail("cannot load the data-cipher module " + path);
}

ref_ptr<IGArchive> OpenArchive(const std::string& name, ref_ptr<VeskMemStream>& holder) {
  holder = InputStream(name);
  ref_ptr<IGArchive> archive;
  if (FAILED(CreateByClassId(CLSID_VeskArchive2, archive)) || FAILED(archive->Open(holder.get())))
    Fail((IsStd(name) ? std::string("standard input") : name) + " is not a readable archive");
  return archive;
}

void Pack(const std::string& folder, const std::string& out) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) Fail("not a folder: " + folder);
  std::vector<std::pair<std::string, fs::path>> files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec))
      files.emplace_back(ToArchiveName(fs::relative(it->path(), folder).generic_string()), it->path());
  }
  if (ec) Fail("cannot walk " + folder + ": " + ec.message());
  std::sort(files.begin(), files.end());

  ref_ptr<IGArchive> archive;
  if (FAILED(CreateByClassId(CLSID_VeskArchive2, archive))) Fail("no archive class");
  ref_ptr<VeskMemStream> memory;
  if (IsStd(out)) {
    memory = ref_ptr<VeskMemStream>(new VeskMemStream());
    if (FAILED(archive->Create(memory.get()))) Fail("cannot start the archive");
  } else if (FAILED(archive->CreateFile(ToArchiveName(out).c_str()))) {
    Fail("cannot create " + out);
  }
  for (const auto& [name, path] : files) {
    Bytes data;
    if (!platform::ReadWholeFile(path.string(), data, 0x7FFFFFFFu)) Fail("cannot read " + path.string());
    if (FAILED(archive->AddData(name.c_str(), data.data(), static_cast<std::uint32_t>(data.size()))))
      Fail("cannot add " + path.string());
  }
  if (FAILED(archive->EndCreate())) Fail("cannot finish " + (IsStd(out) ? std::string("the archive") : out));
  if (memory) WriteStream(out, memory.get());
}

void ListNode(IGCDBNode* node, const std::string& prefix) {
  std::vector<std::pair<std::string, std::uint32_t>> members;
  CDBEnum* e = node->BeginData();
  while (IGCDBData* item = node->NextData(e)) {
    if (item->GetType() != CDB_TYPE_BINARY) continue;
    auto* bin = static_cast<IGCDBDataBinary*>(item);
    if (bin->GetSize() < kArchiveRecordSize) continue;
    const auto* r = static_cast<const std::uint8_t*>(bin->GetPointer());
    members.emplace_back(item->GetName(), r[4] | r[5] << 8 | r[6] << 16 | static_cast<std::uint32_t>(r[7]) << 24);
  }
  node->EndData(e);
  std::vector<std::pair<std::string, IGCDBNode*>> children;
  e = node->BeginNodes();
  while (IGCDBNode* child = node->NextNode(e)) children.emplace_back(child->GetName(), child);
  node->EndNodes(e);
  std::sort(members.begin(), members.end());
  std::sort(children.begin(), children.end());
  for (const auto& [name, size] : members)
    std::printf("%10u  %s\n", size, platform::ToUtf8(prefix + name).c_str());
  for (const auto& [name, child] : children) ListNode(child, prefix + name + "/");
}

void List(const std::string& in) {
  ref_ptr<VeskMemStream> holder;
  ref_ptr<IGArchive> archive = OpenArchive(in, holder);
  IGCDBNode* raw = nullptr;
  if (FAILED(archive->GetIndex(&raw))) Fail("archive has no index");
  ref_ptr<IGCDBNode> index(raw);
  raw->Release();
  ListNode(index.get(), "");
  if (std::fflush(stdout) != 0) Fail("cannot write standard output");
}

void Extract(const std::string& in, const std::string& member, const std::string& out) {
  ref_ptr<VeskMemStream> holder;
  ref_ptr<IGArchive> archive = OpenArchive(in, holder);
  IGStream* raw = nullptr;
  if (FAILED(archive->OpenMember(ToArchiveName(member).c_str(), &raw))) Fail("no member " + member);
  ref_ptr<IGStream> stream(raw);
  raw->Release();
  WriteStream(out, stream.get());
}

void LzssPack(const std::string& in, const std::string& out) {
  const Bytes data = ReadInput(in);
  if (data.empty()) Fail("empty input");
  ref_ptr<IGBuffer> packed = LZSSCompressToBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  if (!packed) Fail("cannot pack");
  WriteOutput(out, packed->GetData(), packed->GetSize());
}

void LzssUnpack(const std::string& size_text, const std::string& in, const std::string& out) {
  const std::int32_t size = ParseSize(size_text);
  const Bytes data = ReadInput(in);
  if (data.empty()) Fail("empty input");
  ref_ptr<IGBuffer> plain = LZSSDecompressToBuffer(data.data(), static_cast<std::int32_t>(data.size()), size);
  if (!plain) Fail(size ? "damaged data, or not " + size_text + " bytes unpacked" : std::string("damaged data"));
  WriteOutput(out, plain->GetData(), plain->GetSize());
}

void Seal(const std::string& in, const std::string& out) {
  const Bytes data = ReadInput(in);
  if (data.size() < 2) Fail("a sealed container needs at least 2 bytes of payload");
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  seal->Clear();
  seal->Write(data.data(), static_cast<std::uint32_t>(data.size()));
  ref_ptr<VeskMemStream> image(new VeskMemStream());
  if (seal->SaveTo(image.get()) <= 0) Fail("cannot seal");
  WriteStream(out, image.get());
}

void Unseal(const std::string& in, const std::string& out) {
  ref_ptr<VeskMemStream> input = InputStream(in);
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  if (!seal->LoadFrom(input.get())) Fail("not an intact sealed container");
  WriteStream(out, seal.get());
}

void Dump(const std::string& in, const std::string& out) {
  ref_ptr<VeskMemStream> input = InputStream(in);
  ref_ptr<IGCDBNode> node(new VeskCDBNode());
  if (node->Load(input.get()) == 0) Fail("not a state-database block");
  ref_ptr<VeskMemStream> text(new VeskMemStream());
  node->DumpText(text.get(), 0);
  WriteStream(out, text.get());
}

// A WAV file from the input with its data chunk read whole.
struct WavInput {
  ref_ptr<VeskMemStream> file;
  ref_ptr<VeskWavStream> wav;
  Bytes data;
};

WavInput ReadWav(const std::string& in) {
  WavInput w;
  w.file = InputStream(in);
  w.wav = ref_ptr<VeskWavStream>(new VeskWavStream());
  if (!w.wav->Open(w.file.get())) Fail("not a readable WAV file");
  w.data.resize(w.wav->DataSize());
  if (w.wav->Read(w.data.data(), static_cast<std::uint32_t>(w.data.size())) != w.data.size())
    Fail("the data chunk is cut short");
  return w;
}

void WavLoop(const std::string& sample_text, const std::string& in, const std::string& out) {
  const auto sample = static_cast<std::uint32_t>(ParseSize(sample_text));
  WavInput w = ReadWav(in);
  const WaveFormat& f = w.wav->Format();
  if (f.format_tag == WAVE_FORMAT_PCM && f.block_align && sample >= w.data.size() / f.block_align)
    Fail("the loop start lies past the end of the sound");
  WavContents contents;
  contents.format = f;
  contents.data = w.data;
  if (w.wav->HasFact()) contents.fact = w.wav->FactSamples();
  contents.labels = {{"loop", sample}};
  const Bytes file = WriteWav(contents);
  WriteOutput(out, file.data(), file.size());
}

void WavVorbis(const std::string& quality_text, const std::string& in, const std::string& out) {
  char* end = nullptr;
  const float quality = std::strtof(quality_text.c_str(), &end);
  if (quality_text.empty() || *end || !(quality >= -0.1f && quality <= 1.0f))
    Usage("quality must be a number from -0.1 to 1.0: " + quality_text);
  WavInput w = ReadWav(in);
  const WaveFormat& f = w.wav->Format();
  if (f.format_tag != WAVE_FORMAT_PCM || f.bits_per_sample != 16 || (f.channels != 1 && f.channels != 2) ||
      f.block_align != 2 * f.channels)
    Fail("the input must be 16-bit PCM, mono or stereo");
  const auto frames = static_cast<std::uint32_t>(w.data.size() / f.block_align);
  std::vector<std::int16_t> samples(std::size_t(frames) * f.channels);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(w.data[2 * i] | w.data[2 * i + 1] << 8);
  Bytes ogg = EncodeOggVorbis(samples.data(), frames, f.channels, f.samples_per_sec, quality);
  if (ogg.empty()) Fail("cannot encode this sound as Ogg Vorbis");
  WavContents contents = VorbisWavContents(std::move(ogg), f.channels, f.samples_per_sec, frames);
  if (const std::int64_t loop = w.wav->FindLabel("loop"); loop >= 0)
    contents.labels = {{"loop", static_cast<std::uint32_t>(loop)}};
  const Bytes file = WriteWav(contents);
  WriteOutput(out, file.data(), file.size());
}

void PgxPack(const std::string& png, const std::string& out, const std::string& layout) {
  const Bytes picture = ReadInput(png);
  std::string description;
  if (!layout.empty()) {
    const Bytes text = ReadInput(layout);
    description.assign(text.begin(), text.end());
    if (description.empty()) Fail(layout + " is empty");
  }
  Bytes pgx;
  std::string error;
  if (!PackPicture(picture, description, pgx, error)) Fail(png + ": " + error);
  WriteOutput(out, pgx.data(), pgx.size());
}

void PgxUnpack(const std::string& in, const std::string& png, const std::string& layout) {
  Bytes picture;
  std::string description, error;
  if (!UnpackPicture(ReadInput(in), picture, description, error)) Fail(error);
  if (!layout.empty() && description.empty()) Fail("the picture has no layout");
  WriteOutput(png, picture.data(), picture.size());
  if (!layout.empty()) WriteOutput(layout, description.data(), description.size());
}

void StxPack(const std::string& description, const std::string& out) {
  const Bytes text = ReadInput(description);
  const fs::path folder = fs::path(description).parent_path();
  ref_ptr<VeskMemStream> file(new VeskMemStream());
  std::string error;
  const auto read = [&](const std::string& path, std::vector<std::uint8_t>& bytes) {
    return platform::ReadWholeFile((folder / path).string(), bytes, 0x7FFFFFFFu);
  };
  if (!PackStx(std::string(text.begin(), text.end()), read, file.get(), error)) Fail(description + ": " + error);
  WriteStream(out, file.get());
}

void PackTables(const std::string& folder, const std::string& out) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) Fail("not a folder: " + folder);
  // The player's reports would be message boxes; the tool says what failed in its one line.
  g_WarningBox.enabled = false;
  ref_ptr<IGCDBNode> system(new VeskCDBNode());
  system->GetString("folder/scenario")->Set(ToArchiveName(folder).c_str());
  ref_ptr<VeskScenario> player(new VeskScenario());
  if (FAILED(player->Initialize(system.get(), false))) Fail("the data tables of " + folder + " do not load");
  if (FAILED(player->PackTables(ToArchiveName(out).c_str())))
    Fail("cannot pack into " + out + ": a table that project/files lists is missing, or the archive cannot be written");
}

std::string g_link_socket;

void LinkSend(const std::string& what, const std::string& arg, const std::string& row) {
  std::string message;
  if (what == "this") {
    if (!row.empty()) Usage("link-send this takes one table");
    const Bytes rows = ReadInput(arg);
    if (rows.empty()) Fail("no rows to send");
    message = MakeExecThis(std::string(rows.begin(), rows.end()));
  } else if (what == "from") {
    if (arg.empty() || row.empty()) Usage("link-send from needs a file name and a row");
    message = MakeExecFrom(ToArchiveName(arg), ParseSize(row));
  } else {
    Usage("link-send takes \"this\" or \"from\": " + what);
  }
  std::string error;
  std::string path = g_link_socket;
  if (path.empty()) path = platform::DebugLinkDefaultPath(&error);
  if (path.empty() || !platform::DebugLinkSend(path, message, &error)) Fail(error);
}

// The arguments after the command, the missing ones empty.
using Args = std::vector<std::string>;

struct Command {
  const char* name;
  std::size_t least, most;  // arguments after the command
  bool archive;             // needs the header key and the cipher module
  void (*run)(const Args& a);
};

const Command kCommands[] = {
    {"pack", 2, 2, true, [](const Args& a) { Pack(a[0], a[1]); }},
    {"list", 0, 1, true, [](const Args& a) { List(a[0]); }},
    {"extract", 2, 3, true, [](const Args& a) { Extract(a[0], a[1], a[2]); }},
    {"lzss-pack", 0, 2, false, [](const Args& a) { LzssPack(a[0], a[1]); }},
    {"lzss-unpack", 1, 3, false, [](const Args& a) { LzssUnpack(a[0], a[1], a[2]); }},
    {"seal", 0, 2, false, [](const Args& a) { Seal(a[0], a[1]); }},
    {"unseal", 0, 2, false, [](const Args& a) { Unseal(a[0], a[1]); }},
    {"dump", 0, 2, false, [](const Args& a) { Dump(a[0], a[1]); }},
    {"wav-loop", 1, 3, false, [](const Args& a) { WavLoop(a[0], a[1], a[2]); }},
    {"wav-vorbis", 1, 3, false, [](const Args& a) { WavVorbis(a[0], a[1], a[2]); }},
    {"pgx-pack", 2, 3, false, [](const Args& a) { PgxPack(a[0], a[1], a[2]); }},
    {"pgx-unpack", 2, 3, false, [](const Args& a) { PgxUnpack(a[0], a[1], a[2]); }},
    {"stx-pack", 2, 2, true, [](const Args& a) { StxPack(a[0], a[1]); }},
    {"pack-tables", 2, 2, true, [](const Args& a) { PackTables(a[0], a[1]); }},
    {"link-send", 2, 3, false, [](const Args& a) { LinkSend(a[0], a[1], a[2]); }},
};

void Usage(const std::string& message) {
  std::string names;
  for (const Command& c : kCommands) {
    if (!names.empty()) names += ' ';
    names += c.name;
  }
  std::fprintf(stderr, "vdata: %s (commands: %s)\n", message.c_str(), names.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string module_folder;
  std::string key_text;
  std::size_t i = 0;
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; i += 2) {
    if (i + 1 >= args.size()) Usage("option " + args[i] + " needs a value");
    if (args[i] == "-m") {
      module_folder = args[i + 1];
    } else if (args[i] == "-k") {
      key_text = args[i + 1];
    } else if (args[i] == "-s") {
      g_link_socket = args[i + 1];
    } else {
      Usage("unknown option " + args[i]);
    }
  }
  if (i >= args.size()) Usage("no command");
  const std::string name = args[i];
  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) command = &c;
  if (!command) Usage("unknown command " + name);
  Args rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  if (rest.size() < command->least || rest.size() > command->most)
    Usage("wrong number of arguments for " + name);
  rest.resize(command->most);

  InstallStorageClasses();
  VeskInterfaceMng registry;
  if (!GetInterfaceMng()) Fail("cannot create the service registry");
  if (command->archive) {
    if (!LoadArchiveHeaderKey("config.cfg")) Fail(std::string("bad ") + kArchiveKeySetting + " in config.cfg");
    if (!key_text.empty() && !SetArchiveHeaderKeyText(key_text)) Usage("bad key " + key_text);
    LoadCipher(module_folder.empty() ? DefaultModuleFolder() : module_folder);
  }
  command->run(rest);
  return 0;
}

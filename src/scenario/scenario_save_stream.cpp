// Save streams: series of time-stamped save files of one kind ("autosave", "history") in the
// save-stream folder, each kind kept within its configured number; older files go to the trash
// (deleted where the backend has none).
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/data.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/trash.h"
#include "scenario/db_read.h"
#include "scenario/save_file.h"
#include "scenario/scenario.h"

namespace {

// Whether C's decimal conversion finds a number at the start (after blanks and a sign).
bool LeadsWithNumber(const std::string& text) {
  char* end = nullptr;
  std::strtoll(text.c_str(), &end, 10);
  return end != text.c_str();
}

}  // namespace

void VeskScenario::SetSaveStreamClock(std::function<std::tm()> clock) { save_stream_.clock = std::move(clock); }

HRESULT VeskScenario::SaveStream(const char* kind_text) {
  const std::string kind = kind_text ? kind_text : "";
  if (save_stream_.folder.empty()) {
    // No folder asked for turns the streams off; one asked for that is no folder loses each save.
    if (!save_stream_.unusable || kind.empty()) return S_OK;
    TellSaveFailed(kind.c_str());
    return E_FAIL;
  }
  // An empty kind would match, and prune, every save of the folder.
  if (kind.empty()) return E_FAIL;

  const std::string key = "config/system/max_save/" + kind;
  std::string limit_text = ReadDbString(global_db_.GetRaw(), key.c_str());
  bool unlimited = limit_text == "infinite";
  // A limit with no leading number would count as 0 and remove every save of the kind: the
  // default limit holds instead (none for a kind without one).
  if (!unlimited && !LeadsWithNumber(limit_text)) {
    limit_text = ReadDbString(config_defaults_.GetRaw(), ("system/max_save/" + kind).c_str());
    unlimited = !LeadsWithNumber(limit_text);
  }
  const std::int32_t limit = unlimited ? 0 : CsvDecimal(limit_text.c_str());

  HRESULT result = S_OK;
  if (unlimited || limit >= 1) {
    std::tm now{};
    if (save_stream_.clock) {
      now = save_stream_.clock();
    } else {
      const std::time_t t = std::time(nullptr);
      localtime_r(&t, &now);
    }
    bool written = false;
    for (int index = 0; index < 10 && !written; ++index) {
      const std::string path =
          save_stream_.folder + FormatString("ss%04d%02d%02d%02d%02d%02d%01d.sav", now.tm_year + 1900, now.tm_mon + 1,
                                             now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, index);
      std::error_code ec;
      if (std::filesystem::exists(platform::ToUtf8(path), ec)) continue;
      result = SaveToFile(path.c_str(), kind.c_str());
      written = SUCCEEDED(result);
    }
    if (!written) {
      // Ten saves of this second already there is no failure; a save that could not be written is.
      if (FAILED(result)) TellSaveFailed(kind.c_str());
      return result;
    }
  }

  if (!unlimited && limit >= 0) {
    std::vector<std::string> files;
    EndSaveStreamEnum();
    SetSaveStreamFilter(kind.c_str());
    SaveStreamFileInfo info;
    while (NextSaveStreamFile(&info)) files.emplace_back(info.path);
    EndSaveStreamEnum();
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i + static_cast<std::size_t>(limit) < files.size(); ++i)
      platform::MoveToTrash(platform::ToUtf8(files[i]));
  }
  return result;
}

HRESULT VeskScenario::SetSaveStreamFilter(const char* title) {
  if (!save_stream_.folder.empty()) save_stream_.title_filter = title ? title : "";
  return S_OK;
}

bool VeskScenario::NextSaveStreamFile(SaveStreamFileInfo* out) {
  if (!out) return false;
  if (!save_stream_.search_open) {
    save_stream_.names.clear();
    save_stream_.next = 0;
    std::error_code ec;
    const std::string folder = save_stream_.folder.empty() ? "." : platform::ToUtf8(save_stream_.folder);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sav") == 0)
        save_stream_.names.push_back(platform::ToSjis(name));
    }
    std::sort(save_stream_.names.begin(), save_stream_.names.end());
    save_stream_.search_open = true;
  }
  while (save_stream_.next < save_stream_.names.size()) {
    const std::string path = save_stream_.folder + save_stream_.names[save_stream_.next++];
    if (path.size() >= sizeof out->path) continue;
    // Only the header is read; the file is closed again before the caller may rewrite it.
    std::uint8_t header[kSaveHeaderSize];
    if (ref_ptr<IGStream> stream = OpenSaveFile(path.c_str()); !stream || FAILED(CheckSaveHeader(stream.get(), header)))
      continue;
    if (!save_stream_.title_filter.empty() && SaveHeaderText(header + kSaveTitleOffset) != save_stream_.title_filter)
      continue;
    std::memcpy(out->path, path.c_str(), path.size() + 1);
    struct stat st {};
    std::uint64_t ticks = 0;
    if (::stat(platform::ToUtf8(path).c_str(), &st) == 0) {
      // 100-nanosecond intervals since 1601, UTC.
      ticks = (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
              static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
    }
    out->write_time_low = static_cast<std::uint32_t>(ticks);
    out->write_time_high = static_cast<std::uint32_t>(ticks >> 32);
    return true;
  }
  return false;
}

HRESULT VeskScenario::EndSaveStreamEnum() {
  save_stream_.search_open = false;
  save_stream_.names.clear();
  save_stream_.next = 0;
  return S_OK;
}

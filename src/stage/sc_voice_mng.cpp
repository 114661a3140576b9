/*
 * Prepare splits the voice and name lists, works out each voice's volume in two ScaleVolume steps
 * and opens one PCM stream per file, using a "b" variant of the file when the local database
 * enables it; PlayAll then starts the streams. StopAll moves streams that are still sounding into
 * fading_, so that they stay referenced until their fade-out ends; IsPlaying and StopAll both
 * prune that list.
 */
#include "stage/sc_voice_mng.h"

#include <algorithm>

#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/sc_player.h"
#include "sound/pcm_device.h"
#include "storage/text_scanner.h"

namespace {
constexpr std::string_view kWav = ".wav";

// Settings outside -10 .. 0 are pinned to the nearest end.
std::int32_t ClampSetting(std::int32_t s) { return std::clamp(s, -10, 0); }
}  // namespace

std::vector<std::string> VeskScVoiceMng::SplitText(std::string_view text, std::string_view separator) {
  const std::string owned(text);
  const std::string sep(separator);
  VeskTextScanner scan(owned.c_str(), false);
  std::vector<std::string> pieces;
  std::string piece;
  for (;;) {
    if (scan.IsEnd()) {
      pieces.push_back(piece);
      break;
    }
    // An empty separator never matches, so the whole text is one piece. The continue depends on
    // the match moving the scanner past the separator. Example: "a＠b＠" gives "a", "b" and "".
    if (!sep.empty() && scan.Match(sep.c_str(), true)) {
      pieces.push_back(piece);
      piece.clear();
      continue;
    }
    piece += scan.GetChar();
    scan.Advance();
  }
  return pieces;
}

std::int32_t VeskScVoiceMng::ScaleVolume(std::int32_t volume, std::int32_t setting) {
  const std::int64_t s = ClampSetting(setting);
  // Example: setting -10 gives factor 5000, so volume 0 becomes -5000; setting 0 leaves any volume
  // unchanged; volume -10000 stays -10000 for every setting. The 64-bit product keeps large
  // volumes from overflowing.
  return static_cast<std::int32_t>((10000 - 50 * s * s) * (std::int64_t(volume) + 10000) / 10000 - 10000);
}

void VeskScVoiceMng::Prepare(const char* voices, const char* names, std::int32_t volume) {
  // Previous voices are cut off with no fade.
  StopAll(0);
  const std::string at = SJ("＠");
  const std::vector<std::string> files = SplitText(voices ? voices : "", at);
  const std::vector<std::string> speakers = SplitText(names ? names : "", at);
  IGCDBNode* global = player_ ? player_->GetGlobalDB() : nullptr;
  IGCDBNode* local = player_ ? player_->GetLocalDB() : nullptr;
  IGPcmDevice* device = GetPcmDeviceService();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The user's voice setting is applied first, to every voice.
    std::int32_t v = ScaleVolume(volume, ReadDbLong(global, "config/volume/voice"));
    // A voice beyond the end of the name list gets only the voice setting.
    if (i < speakers.size()) {
      const std::string path = "config/volume/name/" + speakers[i];
      std::int32_t s = 0;
      if (IGCDBDataLong* own = FindDbLong(global, path.c_str())) {
        s = own->Get();
      } else if (global) {
        // A speaker with no setting of their own uses a shared fallback entry.
        s = global->GetLong(SJ("config/volume/name/その他"))->Get();
      }
      v = ScaleVolume(v, s);
    }
    // Without a device the volume is computed but no stream is opened.
    if (!device) continue;
    IGPcmStream* raw = nullptr;
    if (FAILED(device->CreatePcmStream(&raw)) || !raw) continue;
    ref_ptr<IGPcmStream> stream(raw);
    // Balances the reference handed out by CreatePcmStream, leaving stream as the holder.
    raw->Release();

    const std::string path = "voice/" + files[i];
    // Only ".wav" paths have a variant: "voice/x.wav" becomes "voice/xb.wav".
    const bool has_alt = path.size() >= kWav.size() && path.compare(path.size() - kWav.size(), kWav.size(), kWav) == 0;
    bool opened = false;
    if (has_alt && ReadDbLong(local, "namemod/enable") != 0) {
      const std::string alt = path.substr(0, path.size() - kWav.size()) + "b" + std::string(kWav);
      opened = SUCCEEDED(stream->OpenFile(alt.c_str(), nullptr));
    }
    // Falls back to the plain file when the variant is disabled or fails to open.
    if (!opened) opened = SUCCEEDED(stream->OpenFile(path.c_str(), nullptr));
    if (!opened) continue;
    stream->SetVolume(v);
    voices_.push_back(stream);
  }
}

void VeskScVoiceMng::PlayAll() {
  for (auto& voice : voices_) voice->Play(0);
}

bool VeskScVoiceMng::IsPlaying() {
  // Pruning here keeps finished fade-outs from piling up between calls to StopAll.
  DropFaded();
  return std::any_of(voices_.begin(), voices_.end(), [](auto& voice) { return voice->IsPlaying() != 0; });
}

void VeskScVoiceMng::StopAll(std::uint32_t fade_ms) {
  for (auto& voice : voices_) {
    voice->SetFadeOutTime(fade_ms);
    voice->Stop();
    // Streams already silent after Stop are released with the list below.
    if (voice->IsPlaying()) fading_.push_back(voice);
  }
  voices_.clear();
  DropFaded();
}

void VeskScVoiceMng::DropFaded() {
  fading_.remove_if([](auto& voice) { return !voice->IsPlaying(); });
}

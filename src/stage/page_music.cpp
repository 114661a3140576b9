// The music of a text page, measured against the previous page's.
#include <string>

#include "scenario/db_read.h"
#include "sound/music_mng.h"
#include "stage/sc_director.h"

// Returns 0 on every path. With no previous page the previous track reads as -1, which never
// matches, so a first page either starts its track or stops the music.
HRESULT VeskScDirector::PlayPageMusic(IGCDBNode* page, IGCDBNode* previous) {
  if (!page) return 0;
  const std::int32_t a = page->GetLong("music/no")->Get();
  const std::int32_t b = previous ? previous->GetLong("music/no")->Get() : -1;
  const std::int32_t volume = page->GetLong("music/volume")->Get();
  IGMusicMng* music = GetMusicMng();
  // The same nonzero track keeps playing untouched, and only a volume change is ramped from the
  // old volume over volchange_time, e.g. -1000 to -3000 in 160 ms.
  if (a != 0 && a == b) {
    const std::int32_t before = previous->GetLong("music/volume")->Get();
    if (before != volume && musicJob_)
      musicJob_->StartRamp(before, volume, page->GetLong("page_setting/music_fade/volchange_time")->Get());
    return 0;
  }
  const std::int32_t fade_out = page->GetLong("page_setting/music_fade/fadeout_time")->Get();
  if (a != 0) {
    IGCDBNode* table = player_ ? player_->GetTableDB() : nullptr;
    IGCDBNode* row = table ? table->FindNode(("music/" + std::to_string(a)).c_str()) : nullptr;
    if (row) {
      std::int32_t from = page->GetLong("music/from")->Get();
      // A page start of 0 means the table row's start_pos is used.
      if (from == 0) from = ReadDbLong(row, "start_pos");
      const std::string file = "music/" + ReadDbString(row, "filename");
      if (music)
        music->PlayFile(file.c_str(), ReadDbLong(row, "loop") != 0 ? 1 : 0,
                        static_cast<std::uint32_t>(page->GetLong("page_setting/music_fade/fadein_time")->Get()),
                        static_cast<std::uint32_t>(fade_out), static_cast<std::uint32_t>(from));
      // A zero-length ramp sets the new track's volume at once.
      if (musicJob_) musicJob_->StartRamp(volume, volume, 0);
      return 0;
    }
  } else if (b == 0) {
    // Silence after silence needs no stop call.
    return 0;
  }
  // No music on this page, or a number without a table row.
  if (music) music->Stop(static_cast<std::uint32_t>(fade_out));
  return 0;
}

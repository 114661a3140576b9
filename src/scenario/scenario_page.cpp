// Page building: one text row becomes the entries of the current page node (picture plane,
// stands, effects, music, voice, text), every cell first passing the define replacement.
#include "scenario/scenario_page.h"

#include <cmath>
#include <cstdlib>

#include "core/data.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/scenario.h"
#include "scenario/scenario_markup.h"
#include "storage/text_scanner.h"

namespace {

// Two bytes only when a lead byte has a following byte inside the string, so a lead byte at the
// end counts as one and i never passes size().
std::size_t CharLen(const std::string& text, std::size_t i) {
  return platform::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

bool IsStandBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Position of the first single-byte comma at or after from, or the text's size.
std::size_t NextComma(const std::string& text, std::size_t from) {
  // Stepping by character keeps a trail byte equal to ',' from splitting a field.
  for (std::size_t i = from; i < text.size(); i += CharLen(text, i))
    if (text[i] == ',') return i;
  return text.size();
}

// A stand field holds at most 127 bytes; a longer one is cut at a character boundary.
std::string CapField(const std::string& text) {
  // Adds whole characters while they fit: with 126 bytes taken and a two-byte character next, the
  // field stops at 126 bytes.
  std::size_t end = 0;
  while (end < text.size() && end + CharLen(text, end) <= kStandFieldMax) end += CharLen(text, end);
  return text.substr(0, end);
}

// The first word after a comma: blanks skipped, up to the next blank or the end.
std::string WordAfter(const std::string& text, std::size_t from) {
  while (from < text.size() && IsStandBlank(text[from])) ++from;
  // Only the first word is kept: "  red big" gives "red".
  std::size_t end = from;
  while (end < text.size() && !IsStandBlank(text[end])) end += CharLen(text, end);
  return text.substr(from, end - from);
}

std::int32_t ZoomOf(const std::string& text) {
  // Fixed point with 12 fraction bits: "1.5" gives 6144. Results beyond the int32 range are
  // clamped, and NaN gives 0, before the cast.
  const double z = std::atof(text.c_str()) * 4096.0;
  if (std::isnan(z)) return 0;
  if (z >= 2147483647.0) return 2147483647;
  if (z <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(z);
}

std::int32_t Num(const std::string& text) { return CsvDecimal(text.c_str()); }

// Looked up once: every stand of every page asks for it.
const std::string& Arrow() {
  static const std::string& arrow = platform::SjisText("↓");
  return arrow;
}

}  // namespace

// Returns at least one field, so callers may read [0]. "" gives {""}; "1,,3" gives "1", "" and
// "3"; and a trailing comma adds an empty last field.
std::vector<std::string> SplitCommaList(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = NextComma(text, start);
    fields.push_back(text.substr(start, comma - start));
    if (comma >= text.size()) return fields;
    start = comma + 1;
  }
}

// Fills parts fields (2 or 3) and leaves the rest empty; only the last field is cut down to the
// first word after its comma. A leading comma or an empty middle field stops parsing, so ",x"
// gives nothing and "a,,c" gives only "a". With 3 parts, "a,b, c d" gives a, b and c.
std::vector<std::string> SplitStandCell(const std::string& text, int parts) {
  std::vector<std::string> out(static_cast<std::size_t>(parts));
  const std::size_t first_end = NextComma(text, 0);
  if (first_end == 0) return out;
  out[0] = CapField(text.substr(0, first_end));
  if (first_end >= text.size()) return out;
  if (parts == 2) {
    out[1] = CapField(WordAfter(text, first_end + 1));
    return out;
  }
  const std::size_t second_end = NextComma(text, first_end + 1);
  if (second_end == first_end + 1) return out;
  out[1] = CapField(text.substr(first_end + 1, second_end - first_end - 1));
  if (second_end >= text.size()) return out;
  out[2] = CapField(WordAfter(text, second_end + 1));
  return out;
}

// Replaces each "<!name>" with the string item define/name, looked up in local_db_ first and in
// table_db_ when the local item is missing or not a string; an unknown name gives the error text.
// Replacement text is appended as is and is not scanned for further references.
std::string VeskScenario::ReplaceDefines(std::string_view text) {
  std::string trimmed = TrimString(text);
  // Without a "<" there is no reference, and without a NUL the scan below copies every byte.
  if (trimmed.find_first_of(std::string_view("<\0", 2)) == std::string::npos) return trimmed;
  std::string out;
  VeskTextScanner s(trimmed.c_str(), false);
  while (!s.IsEnd()) {
    if (s.Match("<!", true)) {
      // Blanks before the name are skipped here, and those after it are removed by TrimString, so
      // "<! hero >" looks up define/hero.
      s.SkipSpace();
      std::string name;
      // An unclosed reference takes the rest of the text as its name.
      if (FAILED(s.ReadUntil(">", name, true))) {
        while (!s.IsEnd()) {
          name += s.GetChar();
          s.Advance();
        }
      } else {
        s.Advance();
      }
      const std::string path = "define/" + TrimString(name);
      IGCDBData* item = local_db_ ? local_db_->FindData(path.c_str()) : nullptr;
      if (!item || item->GetType() != CDB_TYPE_STRING) item = table_db_ ? table_db_->FindData(path.c_str()) : nullptr;
      if (item && item->GetType() == CDB_TYPE_STRING) {
        out += static_cast<IGCDBDataString*>(item)->Get();
      } else {
        out += SJ("[置き換えエラー]");
      }
      continue;
    }
    out += s.GetChar();
    s.Advance();
  }
  return out;
}

namespace {

// Replaces target's node at path with a copy of the local "macro_ref/page/<which>/<path>".
void CopyMacroRef(IGCDBNode* local, IGCDBNode* target, const std::string& which, const std::string& path) {
  // Removing before GetNode leaves only the copied entries rather than a merge with what target
  // held; without a source, the path is left as an empty node.
  IGCDBNode* source = local ? local->FindNode(("macro_ref/page/" + which + "/" + path).c_str()) : nullptr;
  target->RemoveNode(path.c_str());
  IGCDBNode* node = target->GetNode(path.c_str());
  if (source) node->CopyFrom(source);
}

// "prior" or "next" for the two reference texts, else "".
std::string MacroRefOf(const std::string& text) {
  // Exact matches only: list fields are not trimmed, so in "$prior ,1" the first field is not a
  // reference.
  if (text == "$prior") return "prior";
  if (text == "$next") return "next";
  return {};
}

}  // namespace

// Starts from a copy of source (unless it is target itself) and overwrites only what the current
// row's cells give. Columns that do not exist leave the copied values. Cells come from the current
// call level's row, each passed through ReplaceDefines.
HRESULT VeskScenario::BuildPage(IGCDBNode* source, IGCDBNode* target) {
  if (!target || !current_level_) return E_FAIL;
  if (source && source != target) target->CopyFrom(source);
  const CallStackLevel& level = *current_level_;
  auto cell = [&](int slot) -> std::optional<std::string> {
    // nullopt when no file is loaded or the column does not exist; an existing but empty column
    // gives "", which several sections treat as leaving the entry alone.
    if (!level.file || level.file->columns[static_cast<std::size_t>(slot)] < 0) return std::nullopt;
    std::string scratch;
    return ReplaceDefines(LevelCellView(level, slot, level.row, scratch));
  };
  auto cell_or_empty = [&](int slot) { return cell(slot).value_or(std::string()); };
  IGCDBNode* local = local_db_.GetRaw();
  IGCDBNode* plane = target->GetNode("plane");

  // bg and cg: number, position, zoom.
  auto picture = [&](const std::vector<std::string>& f, const char* name) {
    IGCDBNode* base = plane->GetNode(name);
    IGCDBNode* info = nullptr;
    // Made where the first entry under it goes, as a path through it would.
    auto plane_info = [&] { return info ? info : (info = base->GetNode("plane_info")); };
    auto at = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    if (!at(0).empty()) base->GetLong("no")->Set(Num(at(0)));
    if (!at(1).empty()) plane_info()->GetLongArray("pos")->Set(Num(at(1)), 0);
    if (!at(2).empty()) plane_info()->GetLongArray("pos")->Set(Num(at(2)), 1);
    if (!at(3).empty()) {
      IGCDBDataLongArray* zoom = plane_info()->GetLongArray("zoom");
      zoom->Set(ZoomOf(at(3)), 0);
      zoom->Set(ZoomOf(at(3)), 1);
    }
    // Runs for every picture cell, so plane_info and an alpha of 255 are written even when all
    // fields are empty.
    plane_info()->GetLong("alpha")->Set(255);
  };
  // bg is skipped when its cell is empty; the cg section below has no such test, so an empty cg
  // cell still reaches picture and sets only its alpha.
  if (auto bg = cell(SC_COL_BG); bg && !bg->empty()) {
    const std::vector<std::string> f = SplitCommaList(*bg);
    if (const std::string ref = MacroRefOf(f[0]); !ref.empty()) {
      CopyMacroRef(local, target, ref, "plane/bg");
    } else {
      picture(f, "bg");
    }
  }
  if (auto cg = cell(SC_COL_CG)) {
    const std::vector<std::string> f = SplitCommaList(*cg);
    if (const std::string ref = MacroRefOf(f[0]); !ref.empty()) {
      CopyMacroRef(local, target, ref, "plane/cg");
    } else {
      picture(f, "cg");
    }
  }

  // Ten stand slots, each with its own name, face and position column at offset slot.
  for (int slot = 0; slot < 10; ++slot) {
    auto name_cell = cell(SC_COL_ST_NAME + slot);
    if (!name_cell) continue;
    const std::string stand_path = "stand/" + std::to_string(slot);
    // The stand node is made before the reference and empty checks, so it exists for every slot
    // whose name column exists.
    IGCDBNode* stand = plane->GetNode(stand_path.c_str());
    if (const std::string ref = MacroRefOf(*name_cell); !ref.empty()) {
      CopyMacroRef(local, target, ref, "plane/" + stand_path);
      continue;
    }
    if (name_cell->empty()) continue;
    // The name cell is "name,cloth", the cloth being the first word after the comma.
    std::vector<std::string> name = SplitStandCell(*name_cell, 2);
    stand->GetString("name")->Set(name[0].c_str());
    const std::vector<std::string> face = SplitStandCell(cell_or_empty(SC_COL_ST_FACE + slot), 2);
    std::string position = cell_or_empty(SC_COL_ST_POS + slot);
    const std::string face_text = cell_or_empty(SC_COL_ST_FACE + slot);
    if (!face_text.empty()) {
      // A face of ↓ keeps face and manpu from the previous page's plane/last_stand entry for this
      // slot, read from source when given, but only when that entry has the same name. Otherwise
      // the stand is dropped: name, cloth and position are cleared and the stored name set to "".
      if (face_text == Arrow()) {
        IGCDBNode* from = source ? source : target;
        const std::string last = FormatString("plane/last_stand/%d/", slot);
        if (ReadDbString(from, (last + "name").c_str()) == name[0]) {
          stand->GetLong("face")->Set(ReadDbLong(from, (last + "face").c_str()));
          stand->GetLong("manpu")->Set(ReadDbLong(from, (last + "manpu").c_str()));
        } else {
          name[0].clear();
          name[1].clear();
          position.clear();
          stand->GetString("name")->Set("");
        }
      } else {
        // manpu is 0 when the face cell has no second field.
        stand->GetLong("face")->Set(Num(face[0]));
        stand->GetLong("manpu")->Set(face[1].empty() ? 0 : Num(face[1]));
      }
    }
    // A dropped stand has no character whose clothes could be remembered.
    std::string chosen;
    // cloth_info/<name> on target holds a character's clothes: a cloth given here is stored,
    // otherwise the stored one is used. "default" is written when none is stored or the name is
    // empty or fails keyName::IsValid.
    if (!name[0].empty() && keyName::IsValid(name[0])) {
      IGCDBDataString* cloth = target->GetString(("cloth_info/" + name[0]).c_str());
      if (!name[1].empty()) cloth->Set(name[1].c_str());
      chosen = cloth->Get();
    }
    stand->GetString("cloth")->Set(chosen.empty() ? "default" : chosen.c_str());
    // The position cell is "x,y,alpha", and alpha is 255 when its field is empty.
    const std::vector<std::string> pos = SplitStandCell(position, 3);
    IGCDBNode* stand_info = stand->GetNode("plane_info");
    IGCDBDataLongArray* xy = stand_info->GetLongArray("pos");
    xy->Set(Num(pos[0]), 0);
    xy->Set(Num(pos[1]), 1);
    stand_info->GetLong("alpha")->Set(pos[2].empty() ? 255 : Num(pos[2]));
  }

  if (auto ov = cell(SC_COL_OV)) {
    if (const std::string ref = MacroRefOf(*ov); !ref.empty()) {
      CopyMacroRef(local, target, ref, "plane/overlap");
    } else if (!ov->empty()) {
      plane->GetString("overlap/name")->Set(ov->c_str());
    }
  }

  if (auto effect = cell(SC_COL_EFFECT)) {
    std::vector<ScTextTag> tags;
    // A malformed effect cell is reported by ParseTextTags and writes nothing; an empty one yields
    // no tags and also writes nothing.
    if (SUCCEEDED(ParseTextTags(effect->c_str(), tags, this)) && !tags.empty()) {
      // Each tag becomes effect/line/i with a uid taken from uid_count, which is written back
      // after the loop: with uid_count 5 and two tags, the lines get 5 and 6 and the count becomes
      // 7.
      IGCDBDataLong* uid_count = target->GetLong("effect/setting/uid_count");
      std::int32_t uid = uid_count->Get();
      for (std::size_t i = 0; i < tags.size(); ++i) {
        IGCDBNode* line = target->GetNode(FormatString("effect/line/%zu", i).c_str());
        line->GetLong("uid")->Set(uid++);
        line->GetString("command")->Set(tags[i].name.c_str());
        IGCDBNode* param = line->GetNode("param");
        for (const auto& [attribute, value] : tags[i].attributes) {
          // A name that holds a separator cannot be an item; the rest of the tag stays.
          if (keyName::IsValid(attribute)) param->GetString(attribute.c_str())->Set(value.c_str());
        }
        line->GetString("sys/label")->Set(level.label.big.c_str());
        line->GetLong("sys/lifetime")->Set(0);
        line->GetLong("sys/stack_level")->Set(CallDepth());
        line->GetLong("sys/exec_count")->Set(run_depth_);
      }
      target->GetLong("effect/setting/uid_count")->Set(uid);
    }
  }

  if (auto music = cell(SC_COL_MUSIC)) {
    const std::vector<std::string> f = SplitCommaList(*music);
    if (const std::string ref = MacroRefOf(f[0]); !ref.empty()) {
      CopyMacroRef(local, target, ref, "music");
    } else {
      auto at = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
      // The music cell is "no,volume,from". A new number resets volume to 0 unless a volume is
      // also given, an empty number keeps the stored volume, and from is 0 when absent. "5" gives
      // number 5 with volume 0; ",80" keeps the number and sets 80.
      std::int32_t volume = ReadDbLong(target, "music/volume");
      if (!at(0).empty()) {
        target->GetLong("music/no")->Set(Num(at(0)));
        volume = 0;
      }
      if (!at(1).empty()) volume = Num(at(1));
      target->GetLong("music/volume")->Set(volume);
      target->GetLong("music/from")->Set(at(2).empty() ? 0 : Num(at(2)));
    }
  }

  if (auto flag = cell(SC_COL_PAGEFLAG)) target->GetString("page_setting/page_skip/pageflag")->Set(flag->c_str());
  IGCDBNode* text_node = nullptr;
  // The text node is created only when the first text-related column is present.
  auto text_item = [&](const char* key) {
    if (!text_node) text_node = target->GetNode("text");
    return text_node->GetString(key);
  };
  if (auto text = cell(SC_COL_TEXT)) text_item("text")->Set(text->c_str());
  if (auto name = cell(SC_COL_NAME)) text_item("name")->Set(name->c_str());
  if (auto name = cell(SC_COL_TRUENAME)) text_item("true_name")->Set(name->c_str());
  if (auto voice = cell(SC_COL_VOICE)) {
    const std::vector<std::string> f = SplitCommaList(*voice);
    // The voice cell is "file,volume"; the volume goes to page_setting rather than the text node.
    if (!f[0].empty()) text_item("voice")->Set(f[0].c_str());
    if (f.size() > 1 && !f[1].empty()) target->GetLong("page_setting/voice_setting/volume")->Set(Num(f[1]));
  }
  if (auto comment = cell(SC_COL_COMMENT)) text_item("comment")->Set(comment->c_str());

  // Records the label and line of the row that built this page.
  IGCDBNode* exec_ptr = target->GetNode("exec_ptr");
  exec_ptr->GetString("label")->Set(level.label.full.c_str());
  exec_ptr->GetLong("lineno")->Set(level.line);
  return S_OK;
}

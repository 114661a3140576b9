/*
 * Checks a scenario page without playing it and reports each problem through ReportError.
 * CheckPage borrows the given player as player_ for the length of the check and validates every
 * effect line with check_only set, so nothing is carried out. It lays out the name and text in the
 * text window to test their fit and looks up the page's bg, cg and stand ids in the player's
 * table. When the system flag asks for it, it also opens each voice file. It always returns 0;
 * faults show only as reports.
 */
#include <string>

#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "stage/page_effects.h"
#include "stage/sc_director.h"
#include "storage/open_stream.h"

namespace {

// The parts of a list joined by the full-width at sign, split on whole characters.
std::vector<std::string> SplitAt(const std::string& list) {
  // Starting from one empty part, an empty list gives one empty part, each separator opens a new
  // part, and "a＠" gives "a" and "".
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < list.size();) {
    const unsigned char c = static_cast<unsigned char>(list[i]);
    if (platform::IsSjisLead(c) && i + 1 < list.size()) {
      if (list.compare(i, 2, "\x81\x97") == 0)
        parts.emplace_back();
      else
        parts.back().append(list, i, 2);
      i += 2;
    } else {
      parts.back().push_back(list[i++]);
    }
  }
  return parts;
}

// Only a string item counts; any other type at that path, or a null node, is taken as missing.
bool IsText(IGCDBNode* node, const std::string& path) {
  IGCDBData* item = node ? node->FindData(path.c_str()) : nullptr;
  return item && item->GetType() == CDB_TYPE_STRING;
}

}  // namespace

HRESULT VeskScDirector::CheckPage(IGScPlayer* player, IGCDBNode* page, IGStream*) {
  // A page carrying a sequence command is skipped whole, before player_ is swapped.
  if (!page || !ReadDbString(page, "sequence/command").empty()) return 0;
  // No return lies between here and the restore at the end, so the director's own player always
  // comes back.
  ref_ptr<IGScPlayer> saved = player_;
  player_ = ref_ptr<IGScPlayer>(player);

  page->GetNode("effect/line");
  for (const ref_ptr<IGCDBNode>& line : EffectLines(page)) CheckEffects(line.GetRaw(), page, true);

  if (VeskScTextWindow* window = GetTextWindow()) {
    const std::string name = ReadDbString(page, "text/name"), text = ReadDbString(page, "text/text");
    window->SetSpeaker(name.c_str(), ReadDbString(page, "text/true_name").c_str());
    window->SetText(text.c_str());
    if (!window->NameFits()) ReportError(SJ("名前がはみ出している:%s"), name.c_str());
    if (!window->TextFits()) ReportError(SJ("テキストがはみ出している:%s"), text.c_str());
    // Cleared so that the checked text does not stay in the window.
    window->ClearText();
  }

  IGCDBNode* table = player ? player->GetTableDB() : nullptr;
  IGCDBNode* plane = page->GetNode("plane");
  // A number of 0 means no bg or cg; any other number passes only with a string filename in the
  // table.
  const std::int32_t bg = ReadDbLong(plane, "bg/no"), cg = ReadDbLong(plane, "cg/no");
  if (bg != 0 && !IsText(table, "bg/" + std::to_string(bg) + "/filename")) ReportError(SJ("未定義のＢＧが使用されている:%d"), bg);
  if (cg != 0 && !IsText(table, "cg/" + std::to_string(cg) + "/filename")) ReportError(SJ("未定義のＣＧが使用されている:%d"), cg);

  for (int slot = 0; slot < 10; ++slot) {
    const std::string key = "stand/" + std::to_string(slot) + "/";
    const std::string id = ReadDbString(plane, (key + "name").c_str());
    if (id.empty()) continue;
    const std::string row = "stand/" + id;
    if (!IsText(table, row + "/stx")) {
      // A stand named "n" passes without a table row and without a report.
      if (id != "n") ReportError(SJ("未定義のキャラＩＤが使用されている:%s"), id.c_str());
      continue;
    }
    // Reaching here means IsText found the stx row, so table is not null.
    std::string cloth = ReadDbString(plane, (key + "cloth").c_str());
    const std::int32_t face = ReadDbLong(plane, (key + "face").c_str());
    if (!cloth.empty()) {
      // The cloth "default" stands for the row's default_cloth when the table has one; otherwise
      // it is looked up literally.
      if (cloth == "default" && IsText(table, row + "/default_cloth")) cloth = ReadDbString(table, (row + "/default_cloth").c_str());
      if (!table->FindNode((row + "/face_map/" + cloth).c_str()))
        ReportError(SJ("未定義の服装ＩＤが使用されている:%s"), cloth.c_str());
      else if (!FindDbLong(table, (row + "/face_map/" + cloth + "/" + std::to_string(face)).c_str()))
        ReportError(SJ("未定義の表情番号が使用されている:%d"), face);
      continue;
    }
    // With no cloth given, the face passes if the face map of any cloth holds it.
    IGCDBNode* map = table->FindNode((row + "/face_map").c_str());
    if (!map) {
      ReportError(SJ("テーブルデータが異常:%s"), id.c_str());
      continue;
    }
    bool found = false;
    CDBEnum* c = map->BeginNodes();
    while (IGCDBNode* each = map->NextNode(c)) found = found || FindDbLong(each, std::to_string(face).c_str());
    map->EndNodes(c);
    if (!found) ReportError(SJ("未定義の表情番号が使用されている:%d"), face);
  }

  const std::string voice = ReadDbString(page, "text/voice");
  // Each ＠-separated part is opened as "voice/<part>"; an empty voice is not checked.
  if (player && ReadDbLong(player->GetSystemDB(), "check_avg/behavior/check_fileexist") == 1 && !voice.empty()) {
    for (const std::string& part : SplitAt(voice))
      if (!OpenStream(("voice/" + part).c_str())) ReportError(SJ("ボイスファイルが存在しない:%s"), part.c_str());
  }
  player_ = saved;
  return 0;
}

/*
 * Checks and carries out the effect lines of a page. CheckEffects collects a line's string
 * parameters, truncated to kMaxEffectParam, and checks them against the command's rule. The rule
 * sets what is required, fills defaults and checks numbers and lists. Unless the call is
 * check-only, CarryOut then acts on the command. Some commands register a continual entry with the
 * player, and CreateEffect later turns it into a sound, shake or distortion effect. Others write
 * page_setting values, block for a wait or shake, or call a macro. EffectLines gives the order of
 * lines, and small parsers split parameter strings, lists and macro arguments.
 */
#include "stage/page_effects.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <tuple>

#include "core/diagnostics.h"
#include "core/shortcuts.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "sound/se_mng.h"
#include "stage/effect_distortion.h"
#include "stage/effect_param.h"
#include "stage/effect_shake.h"
#include "stage/effect_sound.h"
#include "stage/sc_director.h"

namespace {

// TEXT is not checked. NUMBER must start with a sign or a digit. LIST must parse with
// ParseParamList into at most three elements.
enum PARAM_KIND { TEXT, NUMBER, LIST };

// A missing required parameter aborts the check. A missing optional one is inserted with its
// fallback, so CarryOut and the helpers can read it without testing.
struct ParamRule {
  const char* name;
  PARAM_KIND kind;
  bool required;
  const char* fallback;  // the default text; null: none
};

struct CommandRule {
  const char* command;
  std::vector<ParamRule> params;
};

// Built once. Every optional entry has a fallback, so after the check each listed parameter is in
// the table.
const std::vector<CommandRule>& Commands() {
  static const std::vector<CommandRule> rules = {
      {"stop", {{"id", TEXT, true, nullptr}}},
      {"continue", {{"id", TEXT, true, nullptr}}},
      {"se_stop", {{"id", TEXT, true, nullptr}, {"fadeout", NUMBER, false, "1500"}}},
      {"se",
       {{"file", TEXT, true, nullptr},
        {"vol", NUMBER, false, "0"},
        {"id", TEXT, false, ""},
        {"fadein", NUMBER, false, "0"},
        {"fadeout", NUMBER, false, "700"}}},
      {"se_loop",
       {{"file", TEXT, true, nullptr},
        {"vol", NUMBER, false, "0"},
        {"fadein", NUMBER, false, "0"},
        {"fadeout", NUMBER, false, "700"},
        {"id", TEXT, false, "env_se"}}},
      {"se_auto_mute", {{"target_id", TEXT, true, nullptr}, {"true_name", TEXT, true, nullptr}, {"id", TEXT, false, "se_auto_mute"}}},
      {"shake",
       {{"id", TEXT, false, ""},
        {"target", TEXT, false, "sc"},
        {"time", LIST, false, ""},
        {"x", LIST, false, ""},
        {"y", LIST, false, ""},
        {"edge", NUMBER, false, "0"}}},
      {"yugami",
       {{"id", TEXT, true, nullptr},
        {"lx", NUMBER, false, "100"},
        {"ly", NUMBER, false, "100"},
        {"rad_rate", NUMBER, false, "100"},
        {"spd_rate", NUMBER, false, "100"},
        {"fadein_time", NUMBER, false, "0"},
        {"fadeout_time", NUMBER, false, "0"}}},
      // A move without a time is immediate.
      {"st_move", {{"id", TEXT, false, ""}, {"char", TEXT, true, nullptr}, {"pos", TEXT, true, nullptr}, {"time", NUMBER, false, "0"}}},
      {"wait_st_move", {{"skip", TEXT, false, "true"}}},
      {"s_fade",
       {{"time", NUMBER, false, "700"},
        {"type", TEXT, false, "cross"},
        {"param", TEXT, false, ""},
        {"nw", TEXT, false, "false"},
        {"wa", TEXT, false, "false"}}},
      {"st_fade", {{"type", TEXT, false, "scene"}}},
      {"text_effect", {{"type", TEXT, false, "fade"}, {"time", NUMBER, false, "150"}}},
      {"text_speed", {{"time", NUMBER, true, nullptr}}},
      {"wait", {{"time", NUMBER, true, nullptr}, {"skip", TEXT, false, "true"}, {"level", TEXT, false, "pause"}}},
      {"m_fade", {{"fadein", NUMBER, false, "0"}, {"fadeout", NUMBER, false, "700"}, {"voltime", NUMBER, false, "0"}}},
      {"voice_volume", {{"vol", NUMBER, false, "0"}}},
      {"hide", {}},
      {"macro", {{"label", TEXT, true, nullptr}, {"param", TEXT, false, ""}}},
  };
  return rules;
}

// Linear search by exact name. An unknown command gets null and passes with neither check nor
// action.
const CommandRule* FindCommand(const std::string& command) {
  for (const CommandRule& rule : Commands())
    if (command == rule.command) return &rule;
  return nullptr;
}

// Only the first character is tested: "12ab" and "-" pass, while "" and " 1" fail.
bool IsNumberText(const std::string& text) {
  return !text.empty() && (text[0] == '-' || text[0] == '+' || (text[0] >= '0' && text[0] <= '9'));
}

// The skip mode at which a wait gives up.
std::int32_t SkipThreshold(const EffectParamTable& p) {
  // Both callers, wait and wait_st_move, have a fallback for skip, so at() finds it. A skip other
  // than "true" gives 5, level "text" gives 1, and anything else gives 2.
  if (p.at("skip") != "true") return 5;
  auto level = p.find("level");
  return level != p.end() && level->second == "text" ? 1 : 2;
}

// Wait until the time passes or the player skips at the threshold; one frame at least.
void WaitFor(VeskScDirector* director, std::int32_t ms, std::int32_t threshold) {
  // The frame yielded before the loop makes even a zero wait last one frame.
  YieldFrame();
  VeskTimeCounter counter;
  counter.Set(0, 0);
  IGScPlayer* player = director->GetPlayer();
  // Compared unsigned: a negative time waits for the skip alone.
  while (static_cast<std::uint32_t>(counter.GetTime()) < static_cast<std::uint32_t>(ms)) {
    if (player && player->GetSkipMode() >= threshold) break;
    if (ms >= 0) counter.NoteChangeAt(ms);
    YieldFrame();
  }
}

HRESULT SceneFade(VeskScDirector* director, EffectParamTable& p, IGCDBNode* line, IGCDBNode* page) {
  EffectParamTable extra;
  // The "param" text holds extra fade settings as "name=value&…". They are parsed before the page
  // is touched, so a malformed one leaves the page unchanged.
  if (ParseEffectParams(director, p["param"], &extra) != 0) {
    g_WarningBox.Printf("%s(%s:%s)", SJ("パラメータ解析エラー"), ReadDbString(line, "param/name").c_str(), p["param"].c_str());
    return E_FAIL;
  }
  if (!page) return 0;
  page->GetString("page_setting/scene_fade/type")->Set(p["type"].c_str());
  page->GetLong("page_setting/scene_fade/time")->Set(ParamNumber(p["time"]));
  page->GetLong("page_setting/scene_fade/reload")->Set(1);
  // nonwait is 0 only when wa is "true" and nw is not; every other combination gives 1.
  page->GetLong("page_setting/scene_fade/nonwait")->Set(p["nw"] == "true" ? 1 : p["wa"] == "true" ? 0 : 1);
  for (const auto& [name, value] : extra)
    page->GetString(("page_setting/scene_fade/param/" + name).c_str())->Set(value.c_str());
  return 0;
}

// A shake without an id runs inline and holds the page until it detaches from the root. Without a
// root sprite it returns at once and nothing shakes.
void BlockingShake(VeskScDirector* director, const std::string& command, IGCDBNode* line, IGCDBNode* page) {
  ref_ptr<Effect_ShakeLayer> shake(new Effect_ShakeLayer());
  shake->SetOwner(command.c_str(), director);
  shake->Setup(line, page);
  VeskSprite* root = director->GetRootSprite();
  if (!root) return;
  root->AddChild(shake.get(), 0);
  // The page goes on the frame the shake ends, however still its last swings were.
  while (shake->HasParent()) StepFrame();
}

// Gives an empty node for null, so the restore in Macro works even when nothing was there.
ref_ptr<IGCDBNode> CopyOf(IGCDBNode* node) {
  ref_ptr<IGCDBNode> copy(new VeskCDBNode());
  if (node) copy->CopyFrom(node);
  return copy;
}

// Runs the macro's label against the previous page's state and exposes both pages under
// macro_ref/page. Afterwards, whatever the macro left becomes the previous page. The current page
// and the earlier macro_ref are put back, macro_ref as an empty node if there was none.
void Macro(VeskScDirector* director, EffectParamTable& p) {
  IGScPlayer* player = director->GetPlayer();
  if (!player) return;
  IGCDBNode* local = player->GetLocalDB();
  ref_ptr<IGCDBNode> savedRef = CopyOf(local->FindNode("macro_ref"));
  local->GetNode("macro_ref/page/prior")->CopyFrom(player->GetPrevPageNode());
  local->GetNode("macro_ref/page/next")->CopyFrom(player->GetPageNode());
  ref_ptr<IGCDBNode> savedPage = CopyOf(player->GetPageNode());
  player->GetPageNode()->CopyFrom(player->GetPrevPageNode());
  // SplitMacroArguments always returns nine entries, so indexing 0 to 8 stays in range.
  const std::vector<std::string> a = SplitMacroArguments(p["param"]);
  player->Call(nullptr, p["label"].c_str(), a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str(), a[4].c_str(),
               a[5].c_str(), a[6].c_str(), a[7].c_str(), a[8].c_str());
  player->GetPrevPageNode()->CopyFrom(player->GetPageNode());
  player->GetPageNode()->CopyFrom(savedPage.get());
  local->RemoveNode("macro_ref");
  local->GetNode("macro_ref")->CopyFrom(savedRef.get());
}

// The sound effect reads its volume and fades from the stored line, so the defaults of the
// command's table must be written there, or a loop without "fadeout" would stop dead.
void StoreSoundDefaults(IGCDBNode* line, EffectParamTable& p) {
  IGCDBNode* params = line ? line->GetNode("param") : nullptr;
  if (!params) return;
  // Writes back the values after fallbacks, truncated as read; for example, a loop without fadeout
  // gets "700".
  for (const char* name : {"vol", "fadein", "fadeout"}) params->GetString(name)->Set(p[name].c_str());
}

HRESULT CarryOut(VeskScDirector* director, const std::string& command, EffectParamTable& p, IGCDBNode* line,
                 IGCDBNode* page) {
  IGScPlayer* player = director->GetPlayer();
  IGSeMng* se = GetSeMng();
  VeskStandMng* stands = director->GetStandMng();
  auto setLong = [page](const char* path, std::int32_t v) {
    if (page) page->GetLong(path)->Set(v);
  };
  if (command == "stop") {
    // stop and continue act on the player's continual entries by id; with no player, nothing
    // happens.
    if (player) player->RemoveContinualEffect(p["id"].c_str());
  } else if (command == "continue") {
    if (player) player->MarkContinualEffect(p["id"].c_str());
  } else if (command == "se_stop") {
    const std::string& id = p["id"];
    if (!id.empty()) {
      auto it = director->GetEffects().find(id);
      // The new fade-out time is set on the live sound before its entry goes. When Setup then sees
      // no entry, the fade-out uses that time. An empty id does nothing.
      if (it != director->GetEffects().end() && it->second.effect &&
          (it->second.effect->GetCommand() == "se" || it->second.effect->GetCommand() == "se_loop"))
        static_cast<Effect_Se*>(it->second.effect.get())->SetFadeOutTime(ParamNumber(p["fadeout"]));
      if (player) player->RemoveContinualEffect(id.c_str());
    }
  } else if (command == "se") {
    if (!p["id"].empty()) {
      StoreSoundDefaults(line, p);
      if (player) player->AddContinualEffect(p["id"].c_str(), line);
    } else if (director->GetSkipLevel() < 3 && se) {
      std::int32_t id = -1;
      if (se->PlayStream(("se/" + p["file"]).c_str(), 0, &id) == 0 && id != -1) se->SetPlayVolume(id, ParamNumber(p["vol"]));
    }
  } else if (command == "se_loop" || command == "se_auto_mute") {
    if (command == "se_loop") StoreSoundDefaults(line, p);
    if (player) player->AddContinualEffect(p["id"].c_str(), line);
  } else if (command == "shake") {
    if (!p["id"].empty()) {
      if (player) player->AddContinualEffect(p["id"].c_str(), line);
    } else {
      BlockingShake(director, command, line, page);
    }
  } else if (command == "yugami") {
    IGCDBNode* params = line->GetNode("param");
    for (const char* name : {"lx", "ly", "rad_rate", "spd_rate", "fadein_time", "fadeout_time"}) {
      std::string value = p[name];
      // lx and ly below kMinCell are raised to it, and all six values are written into the line as
      // text for the effect to read.
      if ((std::strcmp(name, "lx") == 0 || std::strcmp(name, "ly") == 0) &&
          ParamNumber(value) < VeskEffectDistortion::DistortionPulugin::kMinCell)
        value = std::to_string(VeskEffectDistortion::DistortionPulugin::kMinCell);
      params->GetString(name)->Set(value.c_str());
    }
    if (player) player->AddContinualEffect(p["id"].c_str(), line);
  } else if (command == "st_move") {
    if (stands) stands->SetMove(p["char"].c_str(), p["pos"].c_str(), p["time"].c_str(), 2, 0);
  } else if (command == "wait_st_move") {
    if (stands) stands->SetMoveWaitLevel(SkipThreshold(p));
  } else if (command == "s_fade") {
    return SceneFade(director, p, line, page);
  } else if (command == "st_fade") {
    if (stands) stands->SetMode(p["type"].c_str());
  } else if (command == "text_effect") {
    if (page) page->GetString("page_setting/text_effect/name")->Set(p["type"].c_str());
    setLong("page_setting/text_effect/time", ParamNumber(p["time"]));
  } else if (command == "text_speed") {
    setLong("page_setting/text_speed/time", ParamNumber(p["time"]));
  } else if (command == "wait") {
    WaitFor(director, ParamNumber(p["time"]), SkipThreshold(p));
  } else if (command == "m_fade") {
    setLong("page_setting/music_fade/fadein_time", ParamNumber(p["fadein"]));
    setLong("page_setting/music_fade/fadeout_time", ParamNumber(p["fadeout"]));
    setLong("page_setting/music_fade/volchange_time", ParamNumber(p["voltime"]));
  } else if (command == "voice_volume") {
    setLong("page_setting/voice_setting/volume", ParamNumber(p["vol"]));
  } else if (command == "hide") {
    setLong("page_setting/window/hide", 1);
  } else if (command == "macro") {
    Macro(director, p);
  }
  return 0;
}

}  // namespace

// Splits "a=1&b=2" into a → "1" and b → "2". A value runs to the next '&', so "a=b=c" gives a →
// "b=c". A later duplicate wins, and empty text yields nothing.
HRESULT ParseEffectParams(VeskScDirector* reporter, const std::string& text, EffectParamTable* out) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t eq = text.find('=', at);
    // A segment with no '=' fails. Pairs parsed before it stay in out.
    if (eq == std::string::npos) {
      if (reporter) reporter->ReportError("%s", SJ("パラメータ解析エラー"));
      return E_FAIL;
    }
    const std::string name = text.substr(at, eq - at);
    const std::size_t amp = text.find('&', eq + 1);
    if (amp == std::string::npos) {
      (*out)[name] = text.substr(eq + 1);
      at = text.size();
    } else {
      (*out)[name] = text.substr(eq + 1, amp - eq - 1);
      at = amp + 1;
    }
  }
  return 0;
}

// Each element starts after skipped white space. A quoted element ends at its closing quote; an
// unquoted one runs to the comma, trailing spaces included. For example, ' "a b"x, 3' gives "a b"
// and "3", "1," gives "1" and "", and empty text gives one empty element. An unclosed quote fails,
// leaving the elements already parsed.
HRESULT ParseParamList(VeskScDirector* reporter, const std::string& text, std::vector<std::string>* out) {
  out->clear();
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    std::string element;
    if (at < text.size() && text[at] == '"') {
      const std::size_t close = text.find('"', at + 1);
      if (close == std::string::npos) {
        if (reporter) reporter->ReportError("%s", SJ("書式エラー"));
        return E_FAIL;
      }
      element = text.substr(at + 1, close - at - 1);
      at = close + 1;
      // What follows the closing quote up to the comma belongs to no element.
      const std::size_t comma = text.find(',', at);
      at = comma == std::string::npos ? text.size() : comma;
    } else {
      const std::size_t comma = text.find(',', at);
      const std::size_t end = comma == std::string::npos ? text.size() : comma;
      element = text.substr(at, end - at);
      at = end;
    }
    out->push_back(element);
    if (at >= text.size()) return 0;
    ++at;  // the comma
  }
}

// Always returns nine entries, empty where absent, each cut to kMaxEffectParam. The first eight
// are split on commas and stop at the first empty field, so "a,,b" yields only "a". The ninth is
// read only after eight commas, as one word: "1,2,3,4,5,6,7,8, nine ten" gives "nine".
std::vector<std::string> SplitMacroArguments(const std::string& text) {
  std::vector<std::string> args(9);
  std::size_t at = 0;
  for (int i = 0; i < 9; ++i) {
    std::string field;
    if (i < 8) {
      const std::size_t comma = text.find(',', at);
      field = text.substr(at, (comma == std::string::npos ? text.size() : comma) - at);
      if (field.empty()) break;
      args[i] = field.substr(0, kMaxEffectParam);
      if (comma == std::string::npos) break;
      at = comma + 1;
    } else {
      // The last field skips leading white space and ends at the next.
      while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
      std::size_t end = at;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
      args[i] = text.substr(at, end - at).substr(0, kMaxEffectParam);
    }
  }
  return args;
}

std::vector<ref_ptr<IGCDBNode>> EffectLines(IGCDBNode* page) {
  struct Keyed {
    bool named;  // not a plain decimal: after the numbered lines, by name
    unsigned long long number;
    std::string name;
    ref_ptr<IGCDBNode> line;
  };
  std::vector<Keyed> keyed;
  IGCDBNode* lines = page ? page->FindNode("effect/line") : nullptr;
  if (lines) {
    CDBEnum* pos = lines->BeginNodes();
    while (IGCDBNode* line = lines->NextNode(pos)) {
      const std::string name = line->GetName();
      // At most 18 digits keeps stoull within range.
      const bool decimal = !name.empty() && name.size() <= 18 &&
                           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
      keyed.push_back({!decimal, decimal ? std::stoull(name) : 0, name, ref_ptr<IGCDBNode>(line)});
    }
    lines->EndNodes(pos);
  }
  // Numbered lines come first in numeric order, and equal numbers such as "01" and "1" fall back
  // to the name. Named lines follow in name order, so "10", "2", "x", "01" come out as "01", "2",
  // "10", "x".
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.named, a.number, a.name) < std::tie(b.named, b.number, b.name);
  });
  std::vector<ref_ptr<IGCDBNode>> out;
  for (Keyed& k : keyed) out.push_back(std::move(k.line));
  return out;
}

// Only these four commands keep a continual effect; any other command gets a null reference.
ref_ptr<VeskScEffect> VeskScDirector::CreateEffect(IGCDBNode* entry) {
  const std::string command = ReadDbString(entry, "command");
  if (command == "se" || command == "se_loop") return ref_ptr<VeskScEffect>(new Effect_Se());
  if (command == "se_auto_mute") return ref_ptr<VeskScEffect>(new SEAutoFader());
  if (command == "shake") return ref_ptr<VeskScEffect>(new Effect_ShakeLayer());
  if (command == "yugami") return ref_ptr<VeskScEffect>(new Effect_Yugami());
  return ref_ptr<VeskScEffect>();
}

HRESULT VeskScDirector::CheckEffects(IGCDBNode* line, IGCDBNode* page, bool check_only) {
  const std::string command = ReadDbString(line, "command");
  EffectParamTable p;
  // Only string items are taken, keyed by item name and cut to kMaxEffectParam.
  if (IGCDBNode* params = line ? line->FindNode("param") : nullptr) {
    CDBEnum* pos = params->BeginData();
    while (IGCDBData* item = params->NextData(pos)) {
      if (item->GetType() == CDB_TYPE_STRING)
        p[item->GetName()] = std::string(static_cast<IGCDBDataString*>(item)->Get()).substr(0, kMaxEffectParam);
    }
    params->EndData(pos);
  }
  if (command.empty()) return 0;
  const CommandRule* rule = FindCommand(command);
  if (!rule) return 0;

  // Parameters are walked in the rule's order, so only the first missing required one is reported
  // before the check returns E_FAIL.
  for (const ParamRule& param : rule->params) {
    auto it = p.find(param.name);
    if (it == p.end()) {
      if (param.required) {
        ReportError(SJ("パラメータ%sが指定されていません"), param.name);
        return E_FAIL;
      }
      if (!param.fallback) continue;
      it = p.emplace(param.name, param.fallback).first;
    }
    const std::string& text = it->second;
    // Number and list faults are reported, but the check goes on, and CarryOut still runs.
    if (param.kind == NUMBER && !IsNumberText(text)) {
      ReportError(SJ("パラメータは、数値である必要があります(%s=%s)"), command.c_str(), text.c_str());
    } else if (param.kind == LIST) {
      std::vector<std::string> list;
      if (ParseParamList(this, text, &list) != 0)
        ReportError(SJ("パラメータの書式が異常です(%s=%s)"), command.c_str(), text.c_str());
      else if (list.size() > 3)
        ReportError(SJ("パラメータの書式が異常です。要素が多すぎます(%s=%s)"), command.c_str(), text.c_str());
    }
  }
  if (command == "yugami") {
    // Cells smaller than the distortion's least size would be clamped there.
    for (const char* name : {"lx", "ly"}) {
      // The check only reports here; CarryOut raises these values to kMinCell.
      if (ParamNumber(p[name]) < VeskEffectDistortion::DistortionPulugin::kMinCell)
        ReportError(SJ("パラメータの書式が異常です(%s=%s)"), command.c_str(), p[name].c_str());
    }
  }
  if (check_only) return 0;
  return CarryOut(this, command, p, line, page);
}

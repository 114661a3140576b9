/*
 * Turns a JSON description and the layer pictures it names into a character picture file. PackStx
 * parses the description and checks keys, names, numbers and rectangles with helpers that throw
 * PackError, writing each accepted value under a path of one fresh state-database node. Layer
 * files are read once each through the caller's reader and kept in a map keyed by their Shift-JIS
 * member name, so they reach WriteStxFile in that map's key order. Any PackError or JSON exception
 * is caught at the single exit, where its text becomes error and false is returned.
 */
#include "stage/stx_packer.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <map>

#include "platform/sjis.h"
#include "stage/stx_file.h"
#include "storage/cdb_node.h"

namespace {

using Json = nlohmann::json;

// Carries the reason up to PackStx's catch. Only Refuse throws it, so a helper never returns after
// it refuses input.
struct PackError {
  std::string text;
};

[[noreturn]] void Refuse(const std::string& text) { throw PackError{text}; }

// Refuses a value that is not an object, and any key not listed in keys. Keys that are absent are
// not checked here, so callers test required keys themselves, as PackStx does for rect and layers.
void OnlyKeys(const Json& object, const std::string& where, std::initializer_list<const char*> keys) {
  if (!object.is_object()) Refuse(where + " is not an object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) Refuse("unknown key \"" + key + "\" in " + where);
  }
}

// A name used as one component of a state-database path.
std::string Name(const std::string& utf8, const std::string& where) {
  // An empty name, or one with a slash or backslash, would give an empty or extra path component,
  // so it is refused before conversion.
  if (utf8.empty() || utf8.find_first_of("/\\") != std::string::npos) Refuse("bad name \"" + utf8 + "\" in " + where);
  const std::string sjis = platform::ToSjis(utf8);
  // The round trip finds characters that Shift-JIS cannot hold. If converting back does not give
  // the same UTF-8, the name would be stored altered, so it is refused.
  if (platform::ToUtf8(sjis) != utf8) Refuse("name not representable in Shift-JIS: " + utf8);
  return sjis;
}

// Accepts only digits with an optional leading minus, at most 10 characters, so stoll sees no
// overflow. For example, "12" gives 12, and "1-2" is refused by the second find because a minus
// appears after the first character. "9999999999" passes the text check but is then refused by the
// range check.
std::int32_t Number(const std::string& text, const std::string& where) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("-0123456789") != std::string::npos ||
      text.find('-', 1) != std::string::npos)
    Refuse("not a number: \"" + text + "\" in " + where);
  const long long v = std::stoll(text);
  if (v < INT32_MIN || v > INT32_MAX) Refuse("number out of range in " + where);
  return static_cast<std::int32_t>(v);
}

// Writes the four integers in order into the long array at path under node. Each must lie within
// plus or minus VeskStxFile::kMaxCoordinate. Values are set as they are checked, so a refusal can
// leave earlier entries in a node that PackStx then discards.
void Rect(const Json& value, const std::string& where, IGCDBNode* node, const char* path) {
  if (!value.is_array() || value.size() != 4) Refuse(where + " must be four integers");
  IGCDBDataLongArray* rect = node->GetLongArray(path);
  for (int i = 0; i < 4; ++i) {
    if (!value[i].is_number_integer()) Refuse(where + " must be four integers");
    const long long v = value[i].get<long long>();
    if (v > VeskStxFile::kMaxCoordinate || v < -VeskStxFile::kMaxCoordinate) Refuse(where + " is out of range");
    rect->Set(static_cast<std::int32_t>(v), i);
  }
}

// Fills the string array at path with the names in list order, index i taking value[i]. An empty
// list is refused, and each entry passes through Name, so it is Shift-JIS with no slash.
void Names(const Json& value, const std::string& where, IGCDBNode* node, const std::string& path) {
  if (!value.is_array() || value.empty()) Refuse(where + " must be a list of layer names");
  IGCDBDataStringArray* names = node->GetStringArray(path.c_str());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_string()) Refuse(where + " must be a list of layer names");
    names->Set(Name(value[i].get<std::string>(), where).c_str(), static_cast<std::int32_t>(i));
  }
}

// Gives the text after the last forward slash, or the whole path when there is none:
// "pic/body.png" gives "body.png". A backslash is not a separator here, so Name then refuses a
// member taken from such a path.
std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool PackStx(const std::string& description, const StxFileReader& read, IGStream* out, std::string& error) {
  try {
    // The third argument turns exceptions on, so a syntax error reaches the Json::exception catch
    // and is reported as "bad description: ...".
    const Json d = Json::parse(description, nullptr, true);
    OnlyKeys(d, "the description", {"rect", "set", "faces", "bases", "layers"});
    // Only these two keys are required; set, faces and bases are each skipped when absent.
    if (!d.contains("rect") || !d.contains("layers")) Refuse("the description needs \"rect\" and \"layers\"");
    // Every value lands in this one node, which is passed to WriteStxFile together with the
    // members at the end.
    ref_ptr<IGCDBNode> info = CreateCDBNode();
    if (!info) Refuse("no state-database class");
    Rect(d["rect"], "rect", info.get(), "StxInfo/rect");
    if (d.contains("set")) Rect(d["set"], "set", info.get(), "LayerInfo/%%set/0/rect");
    if (d.contains("faces")) {
      if (!d["faces"].is_object()) Refuse("faces is not an object");
      // Each face key must pass Number and each value must be an integer; "2": 0 gives
      // StxInfo/face/2 = 0. The key is rewritten through to_string, so "02" and "2" both map to
      // StxInfo/face/2, and whichever is written later wins.
      for (const auto& [face, base] : d["faces"].items()) {
        if (!base.is_number_integer()) Refuse("face " + face + " must name a base number");
        info->GetLong(("StxInfo/face/" + std::to_string(Number(face, "faces"))).c_str())
            ->Set(static_cast<std::int32_t>(base.get<long long>()));
      }
    }
    if (d.contains("bases")) {
      if (!d["bases"].is_object()) Refuse("bases is not an object");
      for (const auto& [base, parts] : d["bases"].items()) {
        const std::string where = "base " + base;
        const std::string prefix = "StxInfo/base/" + std::to_string(Number(base, "bases"));
        OnlyKeys(parts, where, {"cloth", "clothmask", "face"});
        for (const char* kind : {"cloth", "clothmask", "face"}) {
          if (!parts.contains(kind)) continue;
          if (!parts[kind].is_object()) Refuse(where + " " + kind + " is not an object");
          for (const auto& [id, names] : parts[kind].items()) {
            // Face ids are numbers and are normalised like face keys, while cloth and clothmask
            // ids are names. For example, base "0" with cloth "uniform": ["body_u"] fills
            // StxInfo/base/0/cloth/uniform with one entry.
            const std::string key = std::string(kind) == "face" ? std::to_string(Number(id, where)) : Name(id, where);
            Names(names, where + " " + kind + " " + id, info.get(), prefix + "/" + kind + "/" + key);
          }
        }
      }
    }
    if (!d["layers"].is_object()) Refuse("layers is not an object");
    // members maps each member name to its bytes. sources maps each member to the path that
    // produced it, so several layers may share one file, but two different paths with the same
    // last component are refused.
    std::map<std::string, std::vector<std::uint8_t>> members;
    std::map<std::string, std::string> sources;  // member: the path it came from
    for (const auto& [layer, entry] : d["layers"].items()) {
      const std::string where = "layer " + layer;
      OnlyKeys(entry, where, {"file", "rect", "option"});
      // The layer's rect, option and filename are all written relative to the node at
      // LayerInfo/<name>/0.
      IGCDBNode* node = info->GetNode(("LayerInfo/" + Name(layer, "layers") + "/0").c_str());
      if (entry.contains("rect")) Rect(entry["rect"], where + " rect", node, "rect");
      if (entry.contains("option")) {
        if (!entry["option"].is_string()) Refuse(where + " option is not a string");
        // The option is only converted, without Name's checks, so it may be empty or contain
        // slashes; it is stored as a value, not used as a path component.
        node->GetString("option")->Set(platform::ToSjis(entry["option"].get<std::string>()).c_str());
      }
      if (entry.contains("file")) {
        if (!entry["file"].is_string()) Refuse(where + " file is not a string");
        const std::string path = entry["file"].get<std::string>();
        const std::string member = Name(LastComponent(path), where + " file");
        // pic/body.png followed by a/body.png both give member body.png and are refused. Two
        // layers that both name pic/body.png share one member instead.
        if (sources.count(member) && sources[member] != path) Refuse("two files named " + LastComponent(path));
        sources[member] = path;
        // A file is read only the first time its member name is seen, and a failed read refuses
        // the whole pack.
        if (!members.count(member)) {
          std::vector<std::uint8_t> bytes;
          if (!read(path, bytes)) Refuse("cannot read " + path);
          members.emplace(member, std::move(bytes));
        }
        // The layer keeps only the member name, not the path it was read from.
        node->GetString("filename")->Set(member.c_str());
      }
    }
    std::vector<StxMember> list;
    // Members reach WriteStxFile in the map's key order. Their bytes are moved out here, so
    // members is not read again after this.
    for (auto& [name, bytes] : members) list.push_back(StxMember{name, std::move(bytes)});
    // Only a negative result from WriteStxFile counts as failure.
    if (WriteStxFile(out, info.get(), list) < 0) Refuse("cannot write the character picture file");
    return true;
  } catch (const PackError& e) {
    error = e.text;
  } catch (const Json::exception& e) {
    error = std::string("bad description: ") + e.what();
  }
  return false;
}

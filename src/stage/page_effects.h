// The effect lines of a page: small commands the scenario writes into the page ("effect/line"),
// each a "command" and a "param" node of named texts. The director checks a line's parameters,
// fills in defaults and carries it out (VeskScDirector::CheckEffects); the script check runs the
// same checks without carrying anything out.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "storage/cdb_node.h"

class VeskScDirector;

using EffectParamTable = std::map<std::string, std::string>;

// Parameter texts are cut to this many bytes.
inline constexpr std::size_t kMaxEffectParam = 1023;

// "name=value&name=value" into the table (a later name replaces an earlier one; nothing is
// trimmed; a value may hold "="). A part without "=" is reported through the director (may be
// null) and gives E_FAIL, the entries before it kept. An empty text gives an empty table.
HRESULT ParseEffectParams(VeskScDirector* reporter, const std::string& text, EffectParamTable* out);
// A comma list into its elements: white space before an element is skipped; a double-quoted
// element keeps its commas. An empty text gives one empty element, a trailing comma a last
// empty one. An unclosed quote is reported and gives E_FAIL.
HRESULT ParseParamList(VeskScDirector* reporter, const std::string& text, std::vector<std::string>* out);
// The nine arguments of a macro call from "a,b,...": eight comma-delimited fields, then a last
// one that ends at white space; an empty field ends the list. Each is cut to kMaxEffectParam.
std::vector<std::string> SplitMacroArguments(const std::string& text);
// The page's effect lines, held (a line may change the page while it runs), in the order the
// scenario wrote them: the interpreter names them 0, 1, 2 ... and the database hands its
// children out in no set order, so a wait written before a sound must not run after it.
std::vector<ref_ptr<IGCDBNode>> EffectLines(IGCDBNode* page);

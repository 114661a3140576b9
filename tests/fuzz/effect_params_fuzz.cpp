// The texts of effect lines on arbitrary bytes: the parameter form, comma lists, number lists and
// macro arguments. Nothing may overrun; macro arguments never exceed their cut.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "stage/effect_shake.h"
#include "stage/page_effects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  EffectParamTable table;
  ParseEffectParams(nullptr, text, &table);
  std::vector<std::string> list;
  if (ParseParamList(nullptr, text, &list) == 0 && list.empty()) std::abort();
  std::int32_t values[3];
  ScanIntList(text, values, 3);
  const std::vector<std::string> args = SplitMacroArguments(text);
  if (args.size() != 9) std::abort();
  for (const std::string& a : args)
    if (a.size() > kMaxEffectParam) std::abort();
  return 0;
}

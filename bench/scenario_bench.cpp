// The scenario player end to end: a generated scenario of about 20,000 rows (text pages with a
// background, a stand and a voice, flag arithmetic, conditions, calls) run with a director that
// answers every page at once, beside parsing the same table text from CSV. Both report rows per
// second, so the run's cost per row reads against the parse's.
#include <benchmark/benchmark.h>

#include <string>

#include "core/diagnostics.h"
#include "platform/backend.h"
#include "platform/sjis.h"
#include "scenario/scenario.h"
#include "storage/csv_read.h"
#include "storage/mem_stream.h"

namespace {

class NullDirector : public VeskUnknown<IGScDirector> {
 public:
  HRESULT Init(IGScPlayer*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT WriteSaveInfo(IGCDBNode*) override { return S_OK; }
  VESK_SC_SEQ_RESULT PlayTextPage() override { return SC_SEQ_CONTINUE; }
  HRESULT ShowChapterTitle(const char*) override { return S_OK; }
  VESK_SC_SEQ_RESULT PlayMenuPage(IGCDBNode*) override { return SC_SEQ_CONTINUE; }
  HRESULT CheckPage(IGScPlayer*, IGCDBNode*, IGStream*) override { return S_OK; }
  VESK_SC_SEQ_RESULT ExecCommand(IGCDBNode*) override { return SC_SEQ_CONTINUE; }
  HRESULT RunHistory(IGCDBNode*, std::int32_t) override { return S_OK; }
  void OnConfigChanged() override {}
};

struct Scenario {
  std::string text;  // Shift-JIS, CR LF
  std::int64_t rows = 0;
};

// Blocks of ten rows: a page, a flag step, a condition line of five rows, a call and its return
// label; the called label shows a page and returns.
const Scenario& Generated() {
  static const Scenario scenario = [] {
    Scenario s;
    std::string utf8 = "%line%,%seq%,%bg%,%st0_name%,%st0_face%,%st0_pos%,%voice%,%name%,%text%\n1,@A,,,,,,,\n";
    int line = 2;
    s.rows = 2;
    for (int block = 0; block < 2000; ++block) {
      utf8 += std::to_string(line++) + ",," + std::to_string(block % 10) + ",\"花子,制服\"," + std::to_string(block % 4) +
              ",\"100,0\",v" + std::to_string(10000 + block) + ",花子,今日は良い天気ですね。" + std::to_string(block) + "\n";
      utf8 += std::to_string(line++) + ",\"$fadd a,1\",,,,,,,\n";
      utf8 += std::to_string(line++) + ",\"$cmp a,>,5\",,,,,,,\n↓,$true,,,,,,,\n↓,,,,,,,花子,大きい\n↓,$false,,,,,,,\n↓,,,,,,,,小さい\n";
      utf8 += std::to_string(line++) + ",\"$gosub S,r" + std::to_string(block) + "\",,,,,,,\n";
      utf8 += std::to_string(line++) + ",*r" + std::to_string(block) + ",,,,,,,\n";
      s.rows += 9;
    }
    utf8 += std::to_string(line++) + ",$exit,,,,,,,\n";
    utf8 += std::to_string(line++) + ",&S,,,,,,,\n";
    utf8 += std::to_string(line++) + ",,,,,,,太郎,呼ばれた\n";
    utf8 += std::to_string(line++) + ",$return,,,,,,,\n";
    s.rows += 4 + 2000 * 3;  // the called label's rows run once per call
    for (char c : platform::ToSjis(utf8)) {
      if (c == '\n') s.text += '\r';
      s.text += c;
    }
    return s;
  }();
  return scenario;
}

void BM_ParseScenarioCsv(benchmark::State& state) {
  const Scenario& s = Generated();
  for (auto _ : state) {
    VeskCsvRead table;
    table.ParseText(s.text.c_str(), false);
    table.ParseText(s.text.c_str(), true);
    benchmark::DoNotOptimize(table.RowCount());
  }
  state.SetItemsProcessed(state.iterations() * s.rows);
}
BENCHMARK(BM_ParseScenarioCsv)->Unit(benchmark::kMillisecond);

void BM_RunScenario(benchmark::State& state) {
  platform::UseHeadless();
  g_WarningBox.enabled = false;
  const Scenario& s = Generated();
  ref_ptr<IGCDBNode> system(new VeskCDBNode());
  ref_ptr<VeskScenario> player(new VeskScenario());
  player->Initialize(system.get(), false);
  ref_ptr<IGStream> stream(new VeskMemStream());
  stream->Write(s.text.data(), static_cast<std::uint32_t>(s.text.size()));
  stream->Seek(0);
  player->AppendFile(stream.get(), "bench");
  ref_ptr<NullDirector> director(new NullDirector());
  for (auto _ : state) {
    state.PauseTiming();
    player->Restart(nullptr);
    player->DefineFlag("a", true, 0, true);
    player->Go("A");
    state.ResumeTiming();
    player->Run(director.get());
  }
  state.SetItemsProcessed(state.iterations() * s.rows);
}
BENCHMARK(BM_RunScenario)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

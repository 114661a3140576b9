/*
 * Implements the resource tracker over an ordered map from id to state, a watch set and a live
 * counter. OnCreate and OnRelease update the state and the counter even when they complain, so the
 * counter can drop below zero. The destructor walks the ordered map, so live ids come out in
 * ascending order.
 */
#include "core/if_debug.h"

#include <cstdio>
#include <string>

#include "core/dev_trace.h"
#include "core/diagnostics.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/sjis.h"

namespace {

// Recoverable complaints: shown and execution goes on.
void Complain(const char* sjis_text) { g_WarningBox.Printf("%s", sjis_text); }

}  // namespace

VeskIfDebug::~VeskIfDebug() {
  if (live_ > 1) {
    std::string dump;
    int sent = 0;
    for (const auto& [id, state] : states_) {
      if (state != LIVE) continue;
      if (sent == 0) dump += "DWORD breakpoint[]={\n";
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%08x,", static_cast<unsigned>(id));
      dump += buf;
      // After every tenth id a newline is added, so eleven ids give a second line holding one id.
      if (++sent % 10 == 0) dump += "\n";
    }
    if (sent > 0) dump += "0 };\n";
    platform::DebugOutput(dump.c_str());
    char text[48];
    std::snprintf(text, sizeof text, "InterfaceResource Left:( %d )", static_cast<int>(live_));
    platform::ShowMessageBox(BoxOwner(), text, SJ("異常"), platform::MB_OK);
  }
}

void VeskIfDebug::OnCreate(std::uint32_t id) {
  if (watch_.count(id)) DevTrace(SJ("リソースリークポイント"));
  // operator[] inserts state 0 for a new id, which is neither LIVE nor RELEASED, so a first
  // release of an unknown id is complained about.
  int& state = states_[id];
  if (state == LIVE) Complain(SJ("リソース取り扱い異常（生成時）"));
  state = LIVE;
  ++live_;
}

void VeskIfDebug::OnRelease(std::uint32_t id) {
  int& state = states_[id];
  if (state != LIVE) Complain(SJ("リソース取り扱い異常（開放時）"));
  state = RELEASED;
  --live_;
}

void VeskIfDebug::SetWatchIds(const std::uint32_t* ids) {
  watch_.clear();
  if (!ids) return;
  for (; *ids != 0; ++ids) watch_.insert(*ids);
}

// Feeds arbitrary bytes to the debugging link as a sender could: first as what arrives on a
// connection (the frame decoder, cut at every chunk size the input picks), then the decoded or
// raw bytes as the copy-data text and the command reader. Nothing may crash, and what is taken
// must hold together.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/debug_link.h"
#include "scenario/debug_link_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  platform::DebugLinkFrame frame;
  const std::size_t chunk = size ? 1 + data[0] % 17 : 1;
  for (std::size_t at = 0; at < size && frame.GetState() == platform::DebugLinkFrame::INCOMPLETE; at += chunk)
    frame.Add(data + at, std::min(chunk, size - at));
  const auto state = frame.Close();
  if (state == platform::DebugLinkFrame::COMPLETE && frame.Message().size() > platform::kDebugLinkMaxMessage) std::abort();
  if (state == platform::DebugLinkFrame::BAD && frame.Error().empty()) std::abort();

  for (const std::string* text : {&bytes, &frame.Message()}) {
    std::string taken;
    if (!TakeLinkTransmission(text->data(), text->size(), &taken)) continue;
    if (taken.compare(0, sizeof kLinkBeginMarker - 1, kLinkBeginMarker) != 0) std::abort();
    const ScLinkCommand command = ParseLinkCommand(taken);
    // Collected rows end where a line "end" starts, so after a line break.
    const std::string& rows = command.rows;
    if (command.kind == SC_LINK_EXEC_THIS && !rows.empty() && rows.compare(rows.size() - std::min<std::size_t>(2, rows.size()), 2, "\r\n") != 0)
      std::abort();
    if (command.kind != SC_LINK_EXEC_THIS && !command.rows.empty()) std::abort();
    // Whatever row was sent, the start row is a row index, reached without overflow.
    if (command.kind == SC_LINK_EXEC_FROM && command.TableRow() < 0) std::abort();
  }
  return 0;
}

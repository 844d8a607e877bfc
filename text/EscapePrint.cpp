#include "text/FormatEngine.h"
#include "text/StagedOutput.h"

namespace ssio {
namespace {

bool KeptInUrl(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~' || c == '/';
}

}  // namespace

// Width is ignored. The input is clipped to the room left before escaping
// (an escape is never shorter than its byte), so a long text costs no more
// than the room.
void PrintEscaped(FormatSink& sink, const FormatSpec& spec, const char* text, bool urlOnly) {
  if (text == nullptr) {
    // The marker itself, not its escaped form: it must read as a marker.
    DeliverNarrow(sink, "<NULL>", 6);
    return;
  }
  const uint32_t room = RoomLeft(sink);
  uint32_t length = 0;
  if (spec.precision >= 0) {
    length = static_cast<uint32_t>(spec.precision) < room ? static_cast<uint32_t>(spec.precision) : room;
  } else {
    while (length < room && text[length] != 0) ++length;
  }
  static const char kHex[] = "0123456789abcdef";
  StagedOutput out(sink);
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (urlOnly && KeptInUrl(c)) {
      out.Put(static_cast<char>(c));
    } else {
      const char escape[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
      out.Put(escape, 3);
    }
    if (out.Produced() >= sink.limit) break;
  }
}

}  // namespace ssio

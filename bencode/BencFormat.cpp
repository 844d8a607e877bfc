/*
 * Renders a bencode dictionary as text in a temporary buffer and hands it to the formatter's sink
 * as one NUL-terminated string.
 */
#include "bencode/BencFormat.h"

#include "bencode/BencDump.h"
#include "bencode/BencEntity.h"
#include "text/FormatEngine.h"
#include "text/FormatSink.h"

namespace ssio {

void PrintBencValue(FormatSink& sink, const void* entity) {
  if (!entity) return;
  const BencEntity& value = *static_cast<const BencEntity*>(entity);
  if (!value.IsDictionary()) {
    PrintPlainNarrowText(sink, "invalid");
    return;
  }
  GrowableBuffer text;
  if (text.Reserve(4096, 1)) text.length = 0;
  AppendBencDump(value, text);
  const char nul = 0;
  // The length before the NUL: only if it then grows by exactly one is the text terminated.
  const uint32_t length = text.length;
  text.Append(&nul, 1, 1);
  // Out of memory: nothing to print rather than an unterminated text.
  if (!text.data || text.length != length + 1) return;
  PrintPlainNarrowText(sink, static_cast<const char*>(text.data));
}

}  // namespace ssio

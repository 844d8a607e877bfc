/*
 * Hands a bencode value to whichever printer the shared atomic pointer currently holds.
 */
#include <atomic>

#include "text/FormatEngine.h"

namespace ssio {
namespace {

std::atomic<BencValuePrinter> g_printer{nullptr};

}  // namespace

BencValuePrinter RegisterBencValuePrinter(BencValuePrinter printer) {
  // Relaxed order publishes only the pointer, not other data the printer may use.
  return g_printer.exchange(printer, std::memory_order_relaxed);
}

void PrintBencConversion(FormatSink& sink, const void* entity) {
  if (entity == nullptr) return;
  // Loaded once, so a concurrent exchange cannot come between null test and call.
  const BencValuePrinter printer = g_printer.load(std::memory_order_relaxed);
  if (printer == nullptr) {
    PrintPlainNarrowText(sink, "invalid");
    return;
  }
  printer(sink, entity);
}

}  // namespace ssio

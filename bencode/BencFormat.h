#pragma once
// The formatter's %D conversion: a BencEntity* printed as its dump. The
// parser registers it with the formatter (text/FormatEngine.h), so text
// never calls into bencode by name.
namespace ssio {

struct FormatSink;

// Null prints nothing; a dictionary prints its DumpText as %s prints text
// (width and precision ignored); any other kind prints "invalid".
void PrintBencValue(FormatSink& sink, const void* entity);

}  // namespace ssio

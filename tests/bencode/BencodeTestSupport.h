#pragma once
// Helpers shared by the bencode tests.
#include <functional>
#include <string>

#include "bencode/BencEntity.h"

namespace ssio::test {

// Parses the whole text; the returned pointer as an offset into it, or -1
// for a null result.
long long ParseText(const std::string& text, BencEntity& out);

// The value written back as canonical bencode (keys in dictionary order,
// integers in plain decimal), so a parse result reads as one short text.
std::string Encode(const BencEntity& value);

// Runs work on a fresh thread whose stack reserve is 256 KiB, as on a busy
// shell thread; returns once it has finished.
void RunOnSmallStack(const std::function<void()>& work);

}  // namespace ssio::test

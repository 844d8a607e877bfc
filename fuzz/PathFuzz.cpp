// Feeds arbitrary UTF-16 text (pairs of bytes, little-endian) to the path
// parser, renders it, parses the rendering again and renders once more.
//
// A rendering is stable: parsing it again gives the same text, except for
// the few renderings that begin with two backslashes and read differently
// the second time ("\" from a bare UNC marker, "\\?\UNC\x" whose rest is
// too short for the long UNC form, "\\?\X:y" whose character after the
// prefix is skipped). Those settle after one more round. Everything else
// must come back unchanged, and equal components must compare equal. The
// same text is read by the form reader, which must stay inside it, and so
// must the end of its root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fs/PathForm.h"
#include "fs/PathVector.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));

  ssio::PathVector first(text);
  std::wstring once = first.ToString();
  for (size_t i = 0; i < first.size(); ++i) Check(!first[i].empty());

  ssio::PathVector second(once);
  std::wstring twice = second.ToString();
  if (twice != once) Check(once.size() >= 1 && once[0] == L'\\');
  else if (once.compare(0, 2, L"\\\\") != 0) Check(second.Equals(first));

  ssio::PathVector third(twice);
  Check(third.ToString() == twice);
  Check(third.Equals(ssio::PathVector(twice)));

  // Assigning over a filled vector replaces it, or (for an empty text and
  // the unparsed long forms) keeps it: either way it renders one of the two.
  ssio::PathVector reused(L"C:\\keep");
  reused.Assign(text);
  std::wstring again = reused.ToString();
  Check(again == once || again == L"C:\\keep");

  // The form reader stays inside the text, and what it names lies in it.
  const ssio::PathForm form = ssio::ParsePathForm(text.data(), text.size());
  Check(form.restStart <= text.size());
  Check(form.serverStart + form.serverLength <= text.size());
  Check(form.shareLength == 0 || form.shareStart + form.shareLength <= text.size());
  Check(form.shareLength == 0 || form.shareStart > form.serverStart);
  Check(ssio::PathRootEnd(form, text.size()) <= text.size());
  return 0;
}

#include "overlay/RootCandidates.h"

namespace ssio {
namespace {

// The end of the component that starts at from: the next backslash or the
// end of the text.
size_t ComponentEnd(const wchar_t* path, size_t length, size_t from) {
  while (from < length && path[from] != L'\\') ++from;
  return from;
}

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// \\?\ or \\.\ (the device form, which Windows also takes for drives and
// shares).
bool HasLongPrefix(const wchar_t* path, size_t length) {
  return length >= 4 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') &&
         path[3] == L'\\';
}

// "UNC\" after the long prefix; the object manager finds UNC in any case.
bool HasUncAfterLongPrefix(const wchar_t* path, size_t length) {
  return length >= 8 && (path[4] | 0x20) == L'u' && (path[5] | 0x20) == L'n' && (path[6] | 0x20) == L'c' &&
         path[7] == L'\\';
}

}  // namespace

size_t VolumeRootLength(const wchar_t* path, size_t length) {
  if (HasLongPrefix(path, length)) {
    if (HasUncAfterLongPrefix(path, length)) {
      size_t server = ComponentEnd(path, length, 8);
      return server < length ? ComponentEnd(path, length, server + 1) : length;
    }
    // \\?\C:, \\?\Volume{...} and the like: one component names the volume.
    return ComponentEnd(path, length, 4);
  }
  if (length >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    size_t server = ComponentEnd(path, length, 2);
    return server < length ? ComponentEnd(path, length, server + 1) : length;
  }
  if (length >= 2 && IsLetter(path[0]) && path[1] == L':') return 2;
  return 0;
}

RootCandidates::RootCandidates(const wchar_t* path, size_t length)
    : m_path(path), m_floor(VolumeRootLength(path, length)), m_length(length) {
  if (m_floor == 0) m_floor = 1;
  if (!m_folder.Assign(path, length)) {
    m_outOfMemory = true;
    m_length = 0;
  }
}

bool RootCandidates::Next() {
  // A candidate shorter than the volume root would lie above it.
  if (m_length <= m_floor) return false;
  size_t cut = m_length;
  while (cut > 0 && m_path[cut - 1] != L'\\') --cut;
  if (cut == 0 || cut - 1 < m_floor) {
    m_length = 0;
    return false;
  }
  // Later candidates are shorter, so what is overwritten here is never
  // needed again; the scan above reads the untouched original.
  m_length = cut - 1;
  m_folder.CutRoot(m_length);
  return true;
}

}  // namespace ssio

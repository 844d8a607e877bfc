#include "overlay/RootCandidates.h"

#include "fs/PathForm.h"

namespace ssio {

RootCandidates::RootCandidates(const wchar_t* path, size_t length)
    : m_path(path), m_floor(PathRootEnd(ParsePathForm(path, length), length)), m_length(length) {
  if (m_floor == 0) m_floor = 1;
  if (!m_folder.Assign(path, length)) {
    m_outOfMemory = true;
    m_length = 0;
  }
}

bool RootCandidates::Next() {
  // A candidate shorter than the volume root would lie above it.
  if (m_length <= m_floor) return false;
  // Cut at backslashes only, as the sync client names its roots; the form
  // reader alone decides where the volume root ends, whatever the spelling.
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

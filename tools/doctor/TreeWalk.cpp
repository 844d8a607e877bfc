// The items of why --tree, listed as a tree view lists them.
#include <algorithm>

#include "doctor/ShareWatch.h"
#include "doctor/Why.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {

namespace {

// One folder's entries in name order, each marked whether to descend into
// it, reversed so that the caller pops the next one from the back.
struct TreeEntry {
  std::wstring path;
  bool descend;
  DWORD attributes;
};

std::vector<TreeEntry> ListFolderNow(const std::wstring& folder) {
  std::vector<TreeEntry> entries;
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) return entries;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // Wine keeps a named stream F:s as a file of that name and lists it;
    // NTFS does not, so Explorer never asks about one.
    if (name.find(L':') != std::wstring::npos) continue;
    bool descend = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                   !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    entries.push_back({folder + L"\\" + name, descend, found.dwFileAttributes});
  } while (FindNextFileW(find.Get(), &found));
  std::sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) {
    return lstrcmpiW(a.path.c_str(), b.path.c_str()) > 0;
  });
  return entries;
}

// Within the listing limit on a share; a share that does not answer lists
// nothing, and the folder's own item then names it.
std::vector<TreeEntry> ListFolder(const std::wstring& folder) {
  std::wstring share;
  auto entries = Shares().Ask(folder, kListLimitMs, [folder] { return ListFolderNow(folder); }, share);
  return entries ? std::move(*entries) : std::vector<TreeEntry>();
}

}  // namespace

std::vector<std::wstring> CollectTree(const std::wstring& folder, size_t limit, size_t& total,
                                      std::vector<DWORD>* attributes) {
  std::vector<std::wstring> items;
  total = 1;
  if (limit > 0) {
    items.push_back(folder);
    DWORD found = INVALID_FILE_ATTRIBUTES, error = 0;
    std::wstring share;
    BoundedAttributes(folder, found, error, share);
    if (attributes != nullptr) attributes->push_back(found);
  }
  // An explicit stack of listings, so a deep tree costs no recursion.
  std::vector<std::vector<TreeEntry>> frames;
  frames.push_back(ListFolder(folder));
  while (!frames.empty()) {
    if (frames.back().empty()) {
      frames.pop_back();
      continue;
    }
    TreeEntry next = std::move(frames.back().back());
    frames.back().pop_back();
    ++total;
    // Past the limit the walk stops: total then says only "more".
    if (items.size() >= limit) break;
    items.push_back(next.path);
    if (attributes != nullptr) attributes->push_back(next.attributes);
    if (next.descend) frames.push_back(ListFolder(next.path));
  }
  return items;
}

}  // namespace ssio::doctor

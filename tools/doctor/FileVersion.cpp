/*
 * Reads a file's version and maker out of its version resource. FileVersionText and FileMakerOf
 * both go through WithVersionResource, which maps the file and hands the raw bytes to
 * VersionFromResource or MakerFromResource. The first checks a fixed layout; the second walks a
 * tree of nodes with ReadNode and EachChild. Lengths in the block are checked against the room
 * there is before they are used, and a block that is absent or malformed yields empty strings.
 */
#include "doctor/FileVersion.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "win/UniqueHandle.h"

namespace ssio::doctor {

std::wstring VersionFromResource(const void* block, size_t size) {
  // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO\0",
  // padding to a 32-bit boundary, then VS_FIXEDFILEINFO.
  static const wchar_t kKey[] = L"VS_VERSION_INFO";
  const size_t keyOffset = 3 * sizeof(WORD);
  // The key starts at byte 6 and takes 32 bytes with its zero, ending at 38; rounding up to a
  // multiple of 4 puts the value at 40.
  const size_t valueOffset = (keyOffset + sizeof kKey + 3) & ~size_t(3);
  if (block == nullptr || size < valueOffset + sizeof(VS_FIXEDFILEINFO)) return std::wstring();
  const BYTE* bytes = static_cast<const BYTE*>(block);
  WORD length = 0, valueLength = 0;
  std::memcpy(&length, bytes, sizeof length);
  std::memcpy(&valueLength, bytes + sizeof(WORD), sizeof valueLength);
  if (length > size || length < valueOffset + sizeof(VS_FIXEDFILEINFO) || valueLength < sizeof(VS_FIXEDFILEINFO))
    return std::wstring();
  if (std::memcmp(bytes + keyOffset, kKey, sizeof kKey) != 0) return std::wstring();
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, bytes + valueOffset, sizeof fixed);
  if (fixed.dwSignature != 0xFEEF04BD) return std::wstring();
  // Each half holds two 16-bit parts: 0x00020004 and 0x00030000 give "2.4.3". The fourth part is
  // left out.
  return std::to_wstring(HIWORD(fixed.dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed.dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(fixed.dwFileVersionLS));
}

namespace {

// One node of the resource's tree: wLength, wValueLength, wType, a key
// ending in a zero, padding to 32 bits, the value, padding, the children.
struct Node {
  const BYTE* begin = nullptr;
  size_t length = 0;
  std::wstring key;
  const BYTE* value = nullptr;
  size_t valueBytes = 0;
  const BYTE* children = nullptr;
};

size_t Align4(size_t offset) { return (offset + 3) & ~size_t(3); }

bool ReadNode(const BYTE* at, size_t room, Node& node) {
  if (room < 6) return false;
  WORD length = 0, valueLength = 0, type = 0;
  std::memcpy(&length, at, 2);
  std::memcpy(&valueLength, at + 2, 2);
  std::memcpy(&type, at + 4, 2);
  if (length < 6 || length > room) return false;
  node.begin = at;
  node.length = length;
  node.key.clear();
  size_t offset = 6;
  for (;; offset += 2) {
    // A key that reaches the node's end without its zero makes the node invalid.
    if (offset + 2 > length) return false;
    wchar_t c = wchar_t(at[offset] | (at[offset + 1] << 8));
    if (c == 0) break;
    node.key += c;
  }
  offset = Align4(offset + 2);
  // Text values count words, binary ones bytes.
  node.valueBytes = type == 1 ? size_t(valueLength) * 2 : valueLength;
  // A value that claims more than the node holds is cut to what is left, or to nothing, so
  // TextValue stays inside the node.
  if (offset + node.valueBytes > length) node.valueBytes = offset < length ? length - offset : 0;
  node.value = at + std::min<size_t>(offset, length);
  node.children = at + std::min<size_t>(Align4(offset + node.valueBytes), length);
  return true;
}

template <class Visit>
void EachChild(const Node& parent, Visit visit) {
  const BYTE* end = parent.begin + parent.length;
  // ReadNode accepts no length under 6, so each turn moves forward. Rounding up may carry at past
  // end, which ends the loop.
  for (const BYTE* at = parent.children; at + 6 <= end;) {
    Node child;
    if (!ReadNode(at, size_t(end - at), child)) return;
    visit(child);
    at += Align4(child.length);
  }
}

std::wstring TextValue(const Node& node) {
  std::wstring text;
  // Testing i + 1 leaves out the odd last byte of a value.
  for (size_t i = 0; i + 1 < node.valueBytes; i += 2) {
    wchar_t c = wchar_t(node.value[i] | (node.value[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

// The version resource's bytes, through a data mapping of the file.
template <class Use>
auto WithVersionResource(const std::wstring& path, Use use) -> decltype(use(nullptr, 0)) {
  UniqueModule module(
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) return use(nullptr, 0);
  HRSRC found = FindResourceW(module.Get(), MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16) /* RT_VERSION */);
  if (found == nullptr) return use(nullptr, 0);
  HGLOBAL loaded = LoadResource(module.Get(), found);
  const void* block = loaded != nullptr ? LockResource(loaded) : nullptr;
  return use(block, block != nullptr ? size_t(SizeofResource(module.Get(), found)) : 0);
}

}  // namespace

FileMaker MakerFromResource(const void* block, size_t size) {
  FileMaker maker;
  Node root;
  if (block == nullptr || !ReadNode(static_cast<const BYTE*>(block), size, root) || root.key != L"VS_VERSION_INFO")
    return maker;
  EachChild(root, [&](const Node& info) {
    if (info.key != L"StringFileInfo") return;
    EachChild(info, [&](const Node& table) {
      EachChild(table, [&](const Node& entry) {
        // A resource may have several string tables; the first one with a non-empty value wins,
        // separately for company and product.
        if (entry.key == L"CompanyName" && maker.company.empty()) maker.company = TextValue(entry);
        if (entry.key == L"ProductName" && maker.product.empty()) maker.product = TextValue(entry);
      });
    });
  });
  return maker;
}

std::wstring FileVersionText(const std::wstring& path) {
  return WithVersionResource(path, [](const void* block, size_t size) { return VersionFromResource(block, size); });
}

FileMaker FileMakerOf(const std::wstring& path) {
  return WithVersionResource(path, [](const void* block, size_t size) { return MakerFromResource(block, size); });
}

}  // namespace ssio::doctor

// Any bytes through BencEntity::Parse, then everything a reader does with
// the result: the probe's lookups, the dump, moves and release.
//
// Checked besides the sanitizers: a success points inside the input and is
// a list or dictionary; the bytes after it do not matter (parsing only up
// to it gives the same value, one byte less fails); a failure leaves the
// target none; every key of a dictionary is found again by Lookup when it
// holds no NUL; the dictionary tree keeps its order and AVL balance; the
// dump is printable ASCII and ends as its container does, and %D prints it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bencode/BencContainers.h"
#include "bencode/BencEntity.h"
#include "text/strfmt.h"

namespace {

using ssio::BencEntity;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckDump(const BencEntity& value, const std::string& dump) {
  for (char c : dump) Check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7F);
  if (value.IsList()) Check(dump.size() >= 4 && dump.compare(0, 2, "[ ") == 0 && dump.compare(dump.size() - 2, 2, " ]") == 0);
  if (value.IsDictionary()) Check(dump.size() >= 4 && dump.compare(0, 2, "{ ") == 0 && dump.compare(dump.size() - 2, 2, " }") == 0);
}

// The dictionary's tree: order, parent links, AVL balance, count.
int TreeHeight(const ssio::BencDictionaryNode* node, const ssio::BencDictionaryNode* parent, size_t& count) {
  if (!node) return 0;
  Check(node->parent == parent);
  if (node->left) Check(ssio::CompareBencKeys(node->left->key, node->key) < 0);
  if (node->right) Check(ssio::CompareBencKeys(node->key, node->right->key) < 0);
  int left = TreeHeight(node->left, node, count);
  int right = TreeHeight(node->right, node, count);
  Check(node->balance == right - left && node->balance >= -1 && node->balance <= 1);
  ++count;
  return 1 + (left > right ? left : right);
}

void CheckLookups(const BencEntity& value) {
  // What the sync-folder probe reads.
  (void)value.GetInt("type");
  (void)value.GetInt("mode");
  (void)value.GetWString("owner");
  (void)value.ToWString();
  const ssio::BencDictionary* dictionary = value.Dictionary();
  if (!dictionary) {
    Check(value.Lookup("") == nullptr && value.GetInt("a") == 0 && value.GetWString("a").empty());
    if (const ssio::BencList* list = value.List()) {
      Check(list->count <= list->capacity);
      for (uint32_t i = 0; i < list->count; ++i) (void)list->elements[i].ToWString();
    }
    return;
  }
  size_t nodes = 0;
  TreeHeight(dictionary->root, nullptr, nodes);
  Check(nodes == dictionary->count);
  const ssio::BencDictionaryNode* previous = nullptr;
  for (const ssio::BencDictionaryNode& node : *dictionary) {
    if (previous) Check(ssio::CompareBencKeys(previous->key, node.key) < 0);
    previous = &node;
    const ssio::BencString& key = node.key;
    Check(!key.external && key.data[key.length] == 0);
    std::string name(reinterpret_cast<const char*>(key.data), key.length);
    if (name.find('\0') == std::string::npos) {
      Check(value.Lookup(name.c_str()) == &node.value);
      (void)value.GetWString(name.c_str());
      if (node.value.IsInteger()) {
        Check(value.GetInt(name.c_str()) == static_cast<int32_t>(static_cast<uint32_t>(node.value.Integer())));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BencEntity value;
  const uint8_t* end = BencEntity::Parse(data, value, data + size);
  if (!end) {
    Check(value.IsNone() && value.DumpText().empty());
    return 0;
  }
  Check(end > data && end <= data + size);
  Check(value.IsList() || value.IsDictionary());

  const std::string dump = value.DumpText();
  CheckDump(value, dump);
  CheckLookups(value);
  // The formatter's %D prints the same text, cut at its buffer.
  char formatted[256];
  ssio::FormatToBuffer(formatted, sizeof formatted, "%D", &value);
  Check(formatted == (value.IsDictionary() ? dump.substr(0, sizeof formatted - 1) : std::string("invalid")));

  // Only the bytes up to the result count: parse them alone, in a block of
  // their own so a read past them is caught.
  std::vector<uint8_t> exact(data, end);
  BencEntity again;
  Check(BencEntity::Parse(exact.data(), again, exact.data() + exact.size()) == exact.data() + exact.size());
  Check(again.DumpText() == dump);
  BencEntity shorter;
  Check(BencEntity::Parse(exact.data(), shorter, exact.data() + exact.size() - 1) == nullptr && shorter.IsNone());

  // Moves and release.
  BencEntity moved(std::move(value));
  Check(value.IsNone() && value.DumpText().empty());
  again = std::move(moved);
  Check(moved.IsNone() && again.DumpText() == dump);
  again.Reset();
  Check(again.IsNone());
  return 0;
}

#ifdef SSIO_FUZZ_REPLAY_MAIN
// Replays inputs without libFuzzer: bencode-parse-fuzz-replay file...
#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) return 2;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  return 0;
}
#endif

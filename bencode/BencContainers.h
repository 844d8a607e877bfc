#pragma once
// The records behind list and dictionary entities.
#include <cstddef>
#include <cstdint>

#include "bencode/BencAlloc.h"
#include "bencode/BencEntity.h"
#include "bencode/BencString.h"

namespace ssio {

// Threads records awaiting release into a chain, so releasing a value of
// any depth needs neither recursion nor memory (BencEntity::Reset).
struct BencReleaseLink {
  void* record = nullptr;
  uint8_t kind = BencEntity::kNone;
};

struct BencList : BencHeapObject<BencList> {
  // Element storage grows by doubling from this many slots and is trimmed
  // back to the count (not below this) when the list closes.
  static constexpr uint32_t kMinSlots = 16;

  BencList() noexcept = default;
  ~BencList() { BencDeleteArray(elements, capacity); }
  BencList(const BencList&) = delete;
  BencList& operator=(const BencList&) = delete;

  // A new none element at the end; null when out of memory (the list is
  // left as it was).
  BencEntity* Append() noexcept;
  // Drops unused slots beyond max(count, kMinSlots); keeps them if the
  // smaller block cannot be had.
  void Trim() noexcept;

  BencEntity* elements = nullptr;
  uint32_t capacity = 0;
  uint32_t count = 0;
  BencReleaseLink releaseNext;
};

struct BencDictionaryNode : BencHeapObject<BencDictionaryNode> {
  BencString key;
  BencEntity value;
  BencDictionaryNode* left = nullptr;
  BencDictionaryNode* right = nullptr;
  BencDictionaryNode* parent = nullptr;
  int8_t balance = 0;  // height of the right subtree minus that of the left
};

// An AVL tree keyed by the key order (BencString.h), so a dictionary of n
// keys costs log n per insertion and lookup. Our own tree rather than
// std::map because its nodes must come from malloc (BencAlloc.h).
struct BencDictionary : BencHeapObject<BencDictionary> {
  class Iterator {
   public:
    explicit Iterator(const BencDictionaryNode* node) : m_node(node) {}
    const BencDictionaryNode& operator*() const { return *m_node; }
    const BencDictionaryNode* operator->() const { return m_node; }
    Iterator& operator++() {
      m_node = BencDictionary::Next(m_node);
      return *this;
    }
    bool operator==(const Iterator& other) const { return m_node == other.m_node; }
    bool operator!=(const Iterator& other) const { return m_node != other.m_node; }

   private:
    const BencDictionaryNode* m_node;
  };

  BencDictionary() noexcept = default;
  ~BencDictionary();
  BencDictionary(const BencDictionary&) = delete;
  BencDictionary& operator=(const BencDictionary&) = delete;

  // The node holding an equal key, or null.
  const BencDictionaryNode* Find(const BencString& key) const noexcept;
  // Adds key with a none value and returns its node; null when an equal
  // key is present (*duplicate set) or when out of memory. key is taken
  // only on success.
  BencDictionaryNode* Insert(BencString& key, bool* duplicate) noexcept;
  // The same, for an owned copy of key whose bytes share the node's block
  // (one allocation per entry); key itself is not taken.
  BencDictionaryNode* InsertCopy(const BencString& key, bool* duplicate) noexcept;

  // In key order.
  const BencDictionaryNode* First() const noexcept;
  static const BencDictionaryNode* Next(const BencDictionaryNode* node) noexcept;
  BencDictionaryNode* First() noexcept {
    return const_cast<BencDictionaryNode*>(static_cast<const BencDictionary*>(this)->First());
  }
  static BencDictionaryNode* Next(BencDictionaryNode* node) noexcept {
    return const_cast<BencDictionaryNode*>(Next(static_cast<const BencDictionaryNode*>(node)));
  }
  Iterator begin() const { return Iterator(First()); }
  Iterator end() const { return Iterator(nullptr); }

  BencDictionaryNode* root = nullptr;
  size_t count = 0;
  BencReleaseLink releaseNext;

 private:
  // Where key belongs (*parent set), or null for an equal key.
  BencDictionaryNode** FindLink(const BencString& key, BencDictionaryNode** parent) noexcept;
  void Link(BencDictionaryNode* node, BencDictionaryNode* parent, BencDictionaryNode** link) noexcept;
  void RotateLeft(BencDictionaryNode* x) noexcept;
  void RotateRight(BencDictionaryNode* x) noexcept;
  void Rebalance(BencDictionaryNode* node) noexcept;
};

}  // namespace ssio

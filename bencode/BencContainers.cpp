/*
 * Keeps list elements in one malloc block that grows by doubling, and dictionary entries in an AVL
 * tree of malloc nodes. Both dictionary insertions take the same path: FindLink descends to the
 * empty child pointer where the key belongs, a node is allocated, and Link hooks it in, updates
 * balances upward and lets Rebalance restore at most one subtree. Parent pointers let First and
 * Next walk the entries in key order without a stack. A failed allocation leaves the container as
 * it was.
 */
#include "bencode/BencContainers.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ssio {
namespace {

// Moves the elements into a block of newCapacity slots; false when out of
// memory.
bool Relocate(BencList& list, uint32_t newCapacity) noexcept {
  if (static_cast<uint64_t>(newCapacity) > SIZE_MAX / sizeof(BencEntity)) return false;
  BencEntity* block = static_cast<BencEntity*>(std::malloc(newCapacity * sizeof(BencEntity)));
  if (!block) return false;
  for (uint32_t i = 0; i < list.count; ++i) new (block + i) BencEntity(std::move(list.elements[i]));
  // Slots past count must hold constructed none entities too, because BencDeleteArray destroys
  // capacity elements, not count.
  for (uint32_t i = list.count; i < newCapacity; ++i) new (block + i) BencEntity();
  BencDeleteArray(list.elements, list.capacity);
  list.elements = block;
  list.capacity = newCapacity;
  return true;
}

}  // namespace

BencEntity* BencList::Append() noexcept {
  if (count == capacity) {
    // Beyond this, doubling would wrap in 32 bits.
    if (capacity > UINT32_MAX / 2) return nullptr;
    if (!Relocate(*this, capacity ? capacity * 2 : kMinSlots)) return nullptr;
  }
  // The slot is already a none entity, so counting it is enough. The pointer holds only until a
  // later Append or Trim relocates the block.
  return &elements[count++];
}

void BencList::Trim() noexcept {
  if (count == 0) return;
  // 20 elements in 32 slots shrink to 20; 5 elements in 16 slots stay put.
  uint32_t target = count < kMinSlots ? kMinSlots : count;
  if (capacity > target) Relocate(*this, target);
}

// Without recursion: rotating each left child up turns the tree into a
// right-leaning chain that is freed node by node.
BencDictionary::~BencDictionary() {
  // Root 2 over 1 and 3 becomes the chain 1, 2, 3. Parent pointers and balances go stale here,
  // which is harmless because only left and right are read.
  BencDictionaryNode* node = root;
  while (node) {
    if (BencDictionaryNode* left = node->left) {
      node->left = left->right;
      left->right = node;
      node = left;
    } else {
      BencDictionaryNode* right = node->right;
      delete node;
      node = right;
    }
  }
}

const BencDictionaryNode* BencDictionary::Find(const BencString& key) const noexcept {
  const BencDictionaryNode* node = root;
  while (node) {
    int order = CompareBencKeys(key, node->key);
    if (order == 0) return node;
    node = order < 0 ? node->left : node->right;
  }
  return nullptr;
}

BencDictionaryNode** BencDictionary::FindLink(const BencString& key, BencDictionaryNode** parent) noexcept {
  *parent = nullptr;
  BencDictionaryNode** link = &root;
  while (*link) {
    int order = CompareBencKeys(key, (*link)->key);
    if (order == 0) return nullptr;
    *parent = *link;
    // link is the address of a pointer, root or a child field, so Link can hook the node in with
    // one store and no case for an empty tree.
    link = order < 0 ? &(*parent)->left : &(*parent)->right;
  }
  return link;
}

BencDictionaryNode* BencDictionary::Insert(BencString& key, bool* duplicate) noexcept {
  BencDictionaryNode* parent = nullptr;
  BencDictionaryNode** link = FindLink(key, &parent);
  *duplicate = link == nullptr;
  if (!link) return nullptr;
  BencDictionaryNode* node = new BencDictionaryNode;
  if (!node) return nullptr;
  // Moved only after both early returns, so a failed call leaves the caller's key intact.
  node->key = std::move(key);
  Link(node, parent, link);
  return node;
}

BencDictionaryNode* BencDictionary::InsertCopy(const BencString& key, bool* duplicate) noexcept {
  BencDictionaryNode* parent = nullptr;
  BencDictionaryNode** link = FindLink(key, &parent);
  *duplicate = link == nullptr;
  if (!link) return nullptr;
  const uint32_t capacity = OwnedCapacity(key.length);
  // The second test keeps the block size below from wrapping.
  if (capacity == 0 || static_cast<size_t>(capacity) > SIZE_MAX - sizeof(BencDictionaryNode)) return nullptr;
  void* block = std::malloc(sizeof(BencDictionaryNode) + capacity);
  if (!block) return nullptr;
  // Freed as one block by the node's operator delete; the key knows its
  // bytes are not its own to free.
  BencDictionaryNode* node = ::new (block) BencDictionaryNode;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(node + 1);
  // An empty key may have null data, which memcpy must not be given even for zero bytes.
  if (key.length) std::memcpy(bytes, key.data, key.length);
  bytes[key.length] = 0;
  node->key.AdoptInPlace(bytes, capacity, key.length);
  Link(node, parent, link);
  return node;
}

void BencDictionary::Link(BencDictionaryNode* node, BencDictionaryNode* parent,
                          BencDictionaryNode** link) noexcept {
  node->parent = parent;
  *link = node;
  ++count;

  // Walk up while the subtree grew taller; one rotation restores the height
  // it had before the insertion.
  BencDictionaryNode* child = node;
  for (BencDictionaryNode* p = parent; p; child = p, p = p->parent) {
    p->balance += child == p->left ? -1 : 1;
    // The insertion filled the shorter side, so this subtree is no taller and the ancestors'
    // balances still hold. At 1 or -1 it did grow, and the walk goes on.
    if (p->balance == 0) break;
    if (p->balance == 2 || p->balance == -2) {
      Rebalance(p);
      break;
    }
  }
}

// y's left subtree holds the keys between x and y, so it becomes x's right subtree and key order
// is kept. Balances are left to Rebalance.
void BencDictionary::RotateLeft(BencDictionaryNode* x) noexcept {
  BencDictionaryNode* y = x->right;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  y->parent = x->parent;
  if (!x->parent) {
    root = y;
  } else if (x == x->parent->left) {
    x->parent->left = y;
  } else {
    x->parent->right = y;
  }
  y->left = x;
  x->parent = y;
}

void BencDictionary::RotateRight(BencDictionaryNode* x) noexcept {
  BencDictionaryNode* y = x->left;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  y->parent = x->parent;
  if (!x->parent) {
    root = y;
  } else if (x == x->parent->right) {
    x->parent->right = y;
  } else {
    x->parent->left = y;
  }
  y->right = x;
  x->parent = y;
}

// node is off balance by 2 after an insertion below it.
void BencDictionary::Rebalance(BencDictionaryNode* node) noexcept {
  if (node->balance < 0) {
    BencDictionaryNode* left = node->left;
    // Outer case: inserting 3, 2, 1 leaves 3 at -2 and 2 at -1, and one rotation puts 2 on top.
    if (left->balance < 0) {
      RotateRight(node);
      node->balance = 0;
      left->balance = 0;
    } else {
      // Inner case: inserting 3, 1, 2 makes 2 the pivot. The first rotation turns this into the
      // outer case, the second lifts 2 above 1 and 3.
      BencDictionaryNode* pivot = left->right;
      RotateLeft(left);
      RotateRight(node);
      // The pivot's left subtree went to left and its right one to node. Whichever received the
      // shorter one now leans away from it; a pivot at 0 leaves both even.
      node->balance = pivot->balance < 0 ? 1 : 0;
      left->balance = pivot->balance > 0 ? -1 : 0;
      pivot->balance = 0;
    }
  } else {
    BencDictionaryNode* right = node->right;
    if (right->balance > 0) {
      RotateLeft(node);
      node->balance = 0;
      right->balance = 0;
    } else {
      // Mirror of the inner case above, as when inserting 1, 3, 2.
      BencDictionaryNode* pivot = right->left;
      RotateRight(right);
      RotateLeft(node);
      node->balance = pivot->balance > 0 ? -1 : 0;
      right->balance = pivot->balance < 0 ? 1 : 0;
      pivot->balance = 0;
    }
  }
}

const BencDictionaryNode* BencDictionary::First() const noexcept {
  const BencDictionaryNode* node = root;
  while (node && node->left) node = node->left;
  return node;
}

const BencDictionaryNode* BencDictionary::Next(const BencDictionaryNode* node) noexcept {
  if (node->right) {
    node = node->right;
    while (node->left) node = node->left;
    return node;
  }
  while (node->parent && node == node->parent->right) node = node->parent;
  // Reached by climbing out of right subtrees: the parent entered from its left is the next key,
  // and null means node was the last.
  return node->parent;
}

}  // namespace ssio

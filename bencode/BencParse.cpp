#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "bencode/BencAllocRegime.h"
#include "bencode/BencContainers.h"
#include "bencode/BencEntity.h"
#include "bencode/BencEntityAccess.h"
#include "bencode/BencFormat.h"
#include "bencode/BencParser.h"
#include "text/FormatEngine.h"

namespace ssio {
namespace {

// strtoll over a counted text: leading white space, one optional sign,
// decimal digits up to the first other byte; saturates at the 64-bit range;
// 0 without digits.
int64_t IntegerFromText(const uint8_t* text, int32_t length) {
  int32_t i = 0;
  while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    unsigned digit = text[i] - '0';
    if (overflow || magnitude > (limit - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (overflow) return negative ? INT64_MIN : INT64_MAX;
  if (negative) return magnitude == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

// Makes a none entity from a value token; false for a token that is no
// value, or when out of memory.
bool MakeEntity(BencEntity& target, int token, const uint8_t* data, int32_t length,
                BencEntity::AllocateMemRegime& regime) {
  target.Reset();
  switch (token) {
    case kBencTokenInteger:
      // No regime keeps integer text; a text-keeping one would need a kind
      // of its own.
      if (regime.KeepIntegerText()) return false;
      BencEntityAccess::SetInteger(target, IntegerFromText(data, length));
      return true;
    case kBencTokenString: {
      BencString* s = regime.MakeValue(data, static_cast<uint32_t>(length));
      if (!s) return false;
      BencEntityAccess::AdoptString(target, s);
      return true;
    }
    case kBencTokenList: {
      BencList* list = new BencList;
      if (!list) return false;
      BencEntityAccess::AdoptList(target, list);
      return true;
    }
    case kBencTokenDictionary: {
      BencDictionary* dictionary = new BencDictionary;
      if (!dictionary) return false;
      BencEntityAccess::AdoptDictionary(target, dictionary);
      return true;
    }
    default:
      return false;
  }
}

enum class FillResult { kFailed, kClosed, kOpened };

bool IsContainerToken(int token) { return token == kBencTokenList || token == kBencTokenDictionary; }

// Adds elements until the list closes or a nested container opens (*opened).
FillResult FillList(BencList& list, BencParser& parser, BencEntity::AllocateMemRegime& regime,
                    BencEntity** opened) {
  for (;;) {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int token = parser.NextToken(data, length);
    if (token == kBencTokenEnd) {
      list.Trim();
      return FillResult::kClosed;
    }
    if (token == kBencTokenEndOfInput || token == kBencTokenError) return FillResult::kFailed;
    BencEntity* element = list.Append();
    if (!element || !MakeEntity(*element, token, data, length, regime)) return FillResult::kFailed;
    if (IsContainerToken(token)) {
      *opened = element;
      return FillResult::kOpened;
    }
  }
}

// Adds entries until the dictionary closes or a nested container opens.
FillResult FillDictionary(BencDictionary& dictionary, BencParser& parser,
                          BencEntity::AllocateMemRegime& regime, BencEntity** opened) {
  for (;;) {
    const uint8_t* keyData = nullptr;
    int32_t keyLength = 0;
    int token = parser.NextToken(keyData, keyLength);
    if (token == kBencTokenEnd) return FillResult::kClosed;
    if (token != kBencTokenString) return FillResult::kFailed;

    const uint8_t* data = nullptr;
    int32_t length = 0;
    token = parser.NextToken(data, length);
    if (token == kBencTokenEnd || token == kBencTokenEndOfInput || token == kBencTokenError) {
      return FillResult::kFailed;
    }

    // The key's place is found with the input's bytes, and its node gets
    // the record MakeKey would make (an owned copy, NUL after it, capacity
    // length + 1 and at least 16) with the bytes in the node's own block:
    // one allocation per entry instead of a record, its bytes and a node.
    const BencString probe = BencString::External(keyData, static_cast<uint32_t>(keyLength));
    bool duplicate = false;
    BencDictionaryNode* node = dictionary.InsertCopy(probe, &duplicate);
    if (!node) return FillResult::kFailed;
    BencEntity& value = node->value;
    if (!MakeEntity(value, token, data, length, regime)) return FillResult::kFailed;
    if (IsContainerToken(token)) {
      *opened = &value;
      return FillResult::kOpened;
    }
  }
}

// The open containers, innermost last. Its slots point at entities inside
// their parents, which stay put: a parent gets no new element while a
// child is open, and map nodes never move. A record nests a level or two:
// the first slots are on the stack, deeper values move them to the heap.
class OpenStack {
 public:
  static constexpr size_t kInitialSlots = 16;

  OpenStack() = default;
  ~OpenStack() {
    if (m_slots != m_inline) std::free(m_slots);
  }
  OpenStack(const OpenStack&) = delete;
  OpenStack& operator=(const OpenStack&) = delete;

  bool Push(BencEntity* entity) noexcept {
    if (m_count == m_capacity && !Grow()) return false;
    m_slots[m_count++] = entity;
    return true;
  }
  void Pop() noexcept { --m_count; }
  bool Empty() const noexcept { return m_count == 0; }
  BencEntity* Top() const noexcept { return m_slots[m_count - 1]; }

 private:
  bool Grow() noexcept {
    const size_t capacity = m_capacity * 2;
    if (capacity > SIZE_MAX / sizeof(BencEntity*)) return false;
    void* slots = m_slots == m_inline ? std::malloc(capacity * sizeof(BencEntity*))
                                      : std::realloc(m_slots, capacity * sizeof(BencEntity*));
    if (!slots) return false;
    if (m_slots == m_inline) std::memcpy(slots, m_inline, sizeof m_inline);
    m_slots = static_cast<BencEntity**>(slots);
    m_capacity = capacity;
    return true;
  }

  BencEntity* m_inline[kInitialSlots];
  BencEntity** m_slots = m_inline;
  size_t m_capacity = kInitialSlots;
  size_t m_count = 0;
};

// Every dictionary comes from this parser, so wherever it is linked the
// formatter's %D learns to print one, before any code of the program runs.
struct BencValuePrinterRegistration {
  BencValuePrinterRegistration() { RegisterBencValuePrinter(PrintBencValue); }
};
const BencValuePrinterRegistration g_registration;

bool ParseInto(BencEntity& out, BencParser& parser, BencEntity::AllocateMemRegime& regime) {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int token = parser.NextToken(data, length);
  if (!IsContainerToken(token)) return false;
  if (!MakeEntity(out, token, data, length, regime)) return false;
  OpenStack open;
  if (!open.Push(&out)) return false;
  while (!open.Empty()) {
    BencEntity* top = open.Top();
    BencEntity* opened = nullptr;
    FillResult result;
    if (BencList* list = BencEntityAccess::MutableList(*top)) {
      result = FillList(*list, parser, regime, &opened);
    } else {
      result = FillDictionary(*BencEntityAccess::MutableDictionary(*top), parser, regime, &opened);
    }
    if (result == FillResult::kFailed) return false;
    if (result == FillResult::kClosed) {
      open.Pop();
    } else if (!open.Push(opened)) {
      return false;
    }
  }
  return true;
}

}  // namespace

const uint8_t* BencEntity::Parse(const uint8_t* begin, BencEntity& out, const uint8_t* end) {
  out.Reset();
  if (!begin || !end) return nullptr;
  BencParser parser(begin, end);
  AllocateMemRegime regime;
  // Out of memory fails the parse like malformed input (BencAlloc.h): the
  // caller runs inside Explorer and must get a quiet "no".
  if (!ParseInto(out, parser, regime)) {
    out.Reset();
    return nullptr;
  }
  return parser.Position();
}

}  // namespace ssio

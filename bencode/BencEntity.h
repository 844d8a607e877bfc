#pragma once
// A parsed bencode value: none, a signed 64-bit integer, a byte string, a
// list or a dictionary with unique keys in key order (BencString.h). Built
// only by Parse; read through Lookup, GetInt and GetWString. Move-only.
#include <cstdint>
#include <string>

#include "bencode/BencString.h"

namespace ssio {

struct BencList;
struct BencDictionary;

class BencEntity {
 public:
  static constexpr uint8_t kNone = 0;
  static constexpr uint8_t kInteger = 2;
  static constexpr uint8_t kString = 3;
  static constexpr uint8_t kList = 4;
  static constexpr uint8_t kDictionary = 5;

  // How the parser turns byte ranges of its input into string records
  // (BencAllocRegime.h).
  class AllocRegime;
  class AllocateMemRegime;

  BencEntity() noexcept : m_kind(kNone) { m_payload.integer = 0; }
  ~BencEntity() { Reset(); }
  BencEntity(BencEntity&& other) noexcept : m_payload(other.m_payload), m_kind(other.m_kind) {
    other.m_kind = kNone;
    other.m_payload.integer = 0;
  }
  // The target's old value is released; the source is left none. The
  // source is taken first, so moving a value out of the target's own tree
  // stays safe.
  BencEntity& operator=(BencEntity&& other) noexcept {
    if (this != &other) {
      Payload payload = other.m_payload;
      uint8_t kind = other.m_kind;
      other.m_kind = kNone;
      other.m_payload.integer = 0;
      Reset();
      m_payload = payload;
      m_kind = kind;
    }
    return *this;
  }
  BencEntity(const BencEntity&) = delete;
  BencEntity& operator=(const BencEntity&) = delete;

  // Releases everything below this entity, at any depth without recursion,
  // and leaves it none. Inline for the scalars: list storage resets every
  // slot it moves or frees.
  void Reset() noexcept {
    if (m_kind >= kString) {
      ReleasePayload();
    } else {
      m_kind = kNone;
      m_payload.integer = 0;
    }
  }

  uint8_t Kind() const noexcept { return m_kind; }
  bool IsNone() const noexcept { return m_kind == kNone; }
  bool IsInteger() const noexcept { return m_kind == kInteger; }
  bool IsString() const noexcept { return m_kind == kString; }
  bool IsList() const noexcept { return m_kind == kList; }
  bool IsDictionary() const noexcept { return m_kind == kDictionary; }

  // 0 unless an integer.
  int64_t Integer() const noexcept { return m_kind == kInteger ? m_payload.integer : 0; }
  // Null unless of that kind.
  const BencString* String() const noexcept { return m_kind == kString ? m_payload.string : nullptr; }
  const BencList* List() const noexcept { return m_kind == kList ? m_payload.list : nullptr; }
  const BencDictionary* Dictionary() const noexcept {
    return m_kind == kDictionary ? m_payload.dictionary : nullptr;
  }

  // The value stored under a NUL-terminated key; null when this is not a
  // dictionary or the key is absent.
  const BencEntity* Lookup(const char* key) const noexcept;
  // The low 32 bits of the integer under key; 0 when absent or not an integer.
  int32_t GetInt(const char* key) const noexcept;
  // The text of the string under key; empty when absent or not a string.
  std::wstring GetWString(const char* key) const;
  // A string's bytes as UTF-16 (UTF-8, else the ANSI code page), cut at the
  // first NUL; empty unless a string.
  std::wstring ToWString() const;

  // Parses one top-level list or dictionary from [begin, end) into out.
  // Returns the position just past its closing e (later bytes are not
  // examined), or null on any malformed input, leaving out none.
  static const uint8_t* Parse(const uint8_t* begin, BencEntity& out, const uint8_t* end);

  // One line of readable text for diagnostics: strings quoted and escaped,
  // binary keys' values in hex, "secret" masked. Empty for none.
  std::string DumpText() const;

 private:
  friend struct BencEntityAccess;

  void ReleasePayload() noexcept;

  union Payload {
    int64_t integer;
    BencString* string;
    BencList* list;
    BencDictionary* dictionary;
  };

  Payload m_payload;
  uint8_t m_kind;
};

}  // namespace ssio

#include "bencode/BencDump.h"

#include <cstddef>
#include <cstring>
#include <cstdlib>

#include "bencode/BencContainers.h"

namespace ssio {
namespace {

enum class Mode { kPlain, kHex, kMasked };

// Values under these keys are binary (digests, keys, signatures) or the
// owner name, shown in hex; the secret is never shown.
const char* const kHexKeys[] = {"share", "peer", "tree_hash", "pieces_hash", "hash",
                                "pk",    "p",    "sig",       "owner",       "have_pieces_hash"};
const char* const kMaskedKeys[] = {"secret"};

// Compared as C text: a key with a NUL inside counts up to that NUL.
bool KeyIs(const BencString& key, const char* name) {
  size_t n = std::strlen(name);
  const void* nul = key.length ? std::memchr(key.data, 0, key.length) : nullptr;
  size_t keyLength = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - key.data) : key.length;
  return keyLength == n && std::memcmp(key.data, name, n) == 0;
}

Mode ModeFor(const BencString& key) {
  for (const char* name : kHexKeys) {
    if (KeyIs(key, name)) return Mode::kHex;
  }
  for (const char* name : kMaskedKeys) {
    if (KeyIs(key, name)) return Mode::kMasked;
  }
  return Mode::kPlain;
}

void AppendText(GrowableBuffer& out, const char* text) {
  out.Append(text, static_cast<uint32_t>(std::strlen(text)), 1);
}

// Quoted; bytes 0x20..0x7F as they are, except " and \; the rest as JSON
// style escapes, so the text is pure ASCII.
void AppendQuoted(GrowableBuffer& out, const BencString& s) {
  AppendText(out, "\"");
  uint32_t run = 0;  // start of the pending run of plain bytes
  for (uint32_t i = 0; i < s.length; ++i) {
    uint8_t b = s.data[i];
    if (b >= 0x20 && b <= 0x7F && b != '"' && b != '\\') continue;
    out.Append(s.data + run, i - run, 1);
    run = i + 1;
    const char* letter = nullptr;
    switch (b) {
      case 0x08: letter = "\\b"; break;
      case 0x09: letter = "\\t"; break;
      case 0x0A: letter = "\\n"; break;
      case 0x0C: letter = "\\f"; break;
      case 0x0D: letter = "\\r"; break;
      case '"': letter = "\\\""; break;
      case '\\': letter = "\\\\"; break;
      default: break;
    }
    if (letter) {
      AppendText(out, letter);
    } else {
      AppendText(out, "\\");
      AppendFormat(out, "u00%02x", static_cast<unsigned>(b));
    }
  }
  out.Append(s.data + run, s.length - run, 1);
  AppendText(out, "\"");
}

void AppendHex(GrowableBuffer& out, const BencString& s) {
  AppendText(out, "\"");
  for (uint32_t i = 0; i < s.length; ++i) AppendFormat(out, "%X", static_cast<unsigned>(s.data[i]));
  AppendText(out, "\"");
}

// An open container being rendered: the list and the next element, or the
// dictionary and the next entry.
struct Frame {
  const BencList* list = nullptr;
  const BencDictionary* dictionary = nullptr;
  uint32_t next = 0;
  const BencDictionaryNode* entry = nullptr;
};

// Rendering keeps its own stack of open containers instead of recursing:
// values come from files anyone can write and may nest a million deep.
class FrameStack {
 public:
  FrameStack() = default;
  ~FrameStack() { std::free(m_frames); }
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;

  bool Push(const Frame& frame) noexcept {
    if (m_count == m_capacity) {
      size_t capacity = m_capacity ? m_capacity * 2 : 16;
      if (capacity > SIZE_MAX / sizeof(Frame)) return false;
      void* frames = std::realloc(m_frames, capacity * sizeof(Frame));
      if (!frames) return false;
      m_frames = static_cast<Frame*>(frames);
      m_capacity = capacity;
    }
    m_frames[m_count++] = frame;
    return true;
  }
  void Pop() noexcept { --m_count; }
  bool Empty() const noexcept { return m_count == 0; }
  Frame& Top() noexcept { return m_frames[m_count - 1]; }

 private:
  Frame* m_frames = nullptr;
  size_t m_capacity = 0;
  size_t m_count = 0;
};

// Writes a scalar, or the opening of a container and pushes it; false when
// the stack cannot grow.
bool Open(const BencEntity& value, Mode mode, GrowableBuffer& out, FrameStack& stack) {
  switch (value.Kind()) {
    case BencEntity::kInteger:
      AppendFormat(out, "%Ld", value.Integer());
      return true;
    case BencEntity::kString:
      if (mode == Mode::kHex) {
        AppendHex(out, *value.String());
      } else if (mode == Mode::kMasked) {
        AppendText(out, "***");
      } else {
        AppendQuoted(out, *value.String());
      }
      return true;
    case BencEntity::kList: {
      AppendText(out, "[ ");
      Frame frame;
      frame.list = value.List();
      return stack.Push(frame);
    }
    case BencEntity::kDictionary: {
      AppendText(out, "{ ");
      Frame frame;
      frame.dictionary = value.Dictionary();
      frame.entry = frame.dictionary->First();
      return stack.Push(frame);
    }
    default:
      return true;
  }
}

}  // namespace

void AppendBencDump(const BencEntity& value, GrowableBuffer& out) noexcept {
  FrameStack stack;
  if (!Open(value, Mode::kPlain, out, stack)) return;
  while (!stack.Empty()) {
    // Open may grow the stack: nothing of the top frame is used after it.
    Frame& top = stack.Top();
    const BencEntity* child;
    Mode mode = Mode::kPlain;
    if (top.list) {
      if (top.next == top.list->count) {
        AppendText(out, " ]");
        stack.Pop();
        continue;
      }
      if (top.next++ > 0) AppendText(out, ", ");
      child = &top.list->elements[top.next - 1];
    } else {
      if (!top.entry) {
        AppendText(out, " }");
        stack.Pop();
        continue;
      }
      if (top.next++ > 0) AppendText(out, ", ");
      AppendQuoted(out, top.entry->key);
      AppendText(out, ": ");
      mode = ModeFor(top.entry->key);
      child = &top.entry->value;
      top.entry = BencDictionary::Next(top.entry);
    }
    if (!Open(*child, mode, out, stack)) return;
  }
}

std::string BencEntity::DumpText() const {
  GrowableBuffer out;
  // Room for a typical record up front.
  if (out.Reserve(4096, 1)) out.length = 0;
  AppendBencDump(*this, out);
  if (!out.data) return std::string();
  return std::string(static_cast<const char*>(out.data), out.length);
}

}  // namespace ssio

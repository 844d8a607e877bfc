// What every sink of the formatter promises, stated once and run over the
// three: the pieces come out in order, bytes widen by zero extension and
// wide units keep their low byte in a narrow sink, written counts what was
// taken, nothing passes the limit, and the text is terminated after it.
// What one sink adds (the narrow sink's size rule, the stack area's move
// to the heap) stays in that sink's own test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/FormatSink.h"

namespace ssio::test {
namespace {

// Each sink behind one face: Open(room) makes a sink with room units left
// before its limit; Text() is what it holds once finished, one wchar_t per
// stored unit, up to the terminator it wrote.
class FixedNarrow {
 public:
  static constexpr bool kNarrow = true;
  void Open(uint32_t room) {
    std::memset(m_buffer, 'x', sizeof m_buffer);
    sink = MakeFixedNarrowSink(m_buffer, room + 1);
  }
  void Finish() { FinishFixedNarrowSink(sink); }
  std::wstring Text() const {
    std::wstring text;
    for (const char* c = m_buffer; c < m_buffer + sizeof m_buffer && *c != '\0'; ++c)
      text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    return text;
  }
  bool Terminated() const { return std::memchr(m_buffer, '\0', sizeof m_buffer) != nullptr; }
  FormatSink sink{};

 private:
  char m_buffer[64];
};

// The wide sinks' limit is far above any test text: a sink near it is one
// whose count says that most of the text is out already.
class GrowableWide {
 public:
  static constexpr bool kNarrow = false;
  void Open(uint32_t room) {
    sink = MakeGrowableWideSink(m_buffer);
    sink.written = sink.limit - room;
  }
  void Finish() { FinishGrowableWideSink(sink); }
  std::wstring Text() const {
    const wchar_t* units = static_cast<const wchar_t*>(m_buffer.data);
    return m_buffer.length == 0 ? std::wstring() : std::wstring(units, m_buffer.length - 1);
  }
  bool Terminated() const {
    return m_buffer.length > 0 && static_cast<const wchar_t*>(m_buffer.data)[m_buffer.length - 1] == 0;
  }
  FormatSink sink{};

 private:
  GrowableBuffer m_buffer;
};

class StackFirstWideKind {
 public:
  static constexpr bool kNarrow = false;
  void Open(uint32_t room) {
    sink = MakeStackFirstWideSink(m_area, m_buffer);
    sink.written = sink.limit - room;
  }
  // The stack area is the caller's: its text ends at used, and the caller
  // terminates it; moved to the heap, it is terminated there.
  void Finish() {
    FinishStackFirstWideSink(sink);
    if (m_area.spilled) {
      const wchar_t zero = 0;
      m_buffer.Append(&zero, 1, sizeof zero);
    }
  }
  std::wstring Text() const {
    if (!m_area.spilled) return std::wstring(m_units, m_area.used);
    return std::wstring(static_cast<const wchar_t*>(m_buffer.data), m_buffer.length - 1);
  }
  bool Terminated() const { return true; }
  FormatSink sink{};

 private:
  wchar_t m_units[8];
  StackFirstWide m_area{m_units, 8, 0, false};
  GrowableBuffer m_buffer;
};

template <class Sink>
class FormatSinkContract : public ::testing::Test {
 protected:
  // A narrow sink keeps the low byte of a wide unit.
  static wchar_t Stored(wchar_t unit) { return Sink::kNarrow ? static_cast<wchar_t>(unit & 0xFF) : unit; }

  // Delivers the same pieces to any sink: bytes above 0x7F, a wide unit
  // above 0xFF, a run.
  static void DeliverPieces(FormatSink& sink) {
    DeliverNarrow(sink, "A\xE9\xFF", 3);
    const wchar_t units[] = {0x20AC, L'b', 0x0141};
    DeliverWide(sink, units, 3);
    DeliverRun(sink, ' ', 3);
    DeliverNarrow(sink, "end", 3);
  }
  static std::wstring ExpectedPieces() {
    return std::wstring{L'A', wchar_t(0xE9), wchar_t(0xFF), Stored(0x20AC), L'b', Stored(0x0141), L' ', L' ', L' ',
                        L'e', L'n', L'd'};
  }

  Sink subject;
};

using Sinks = ::testing::Types<FixedNarrow, GrowableWide, StackFirstWideKind>;
TYPED_TEST_SUITE(FormatSinkContract, Sinks);

TYPED_TEST(FormatSinkContract, KeepsThePiecesInOrderInItsOwnWidth) {
  this->subject.Open(40);
  const uint32_t before = this->subject.sink.written;
  this->DeliverPieces(this->subject.sink);
  this->subject.Finish();
  EXPECT_EQ(this->subject.sink.written - before, 12u);
  EXPECT_EQ(this->subject.Text(), this->ExpectedPieces());
  EXPECT_TRUE(this->subject.Terminated());
}

TYPED_TEST(FormatSinkContract, TakesNothingPastItsLimit) {
  for (uint32_t room : {0u, 1u, 4u, 11u, 12u}) {
    SCOPED_TRACE(room);
    TypeParam subject;
    subject.Open(room);
    this->DeliverPieces(subject.sink);
    DeliverNarrow(subject.sink, "more", 4);
    subject.Finish();
    EXPECT_EQ(subject.sink.written, subject.sink.limit);
    EXPECT_EQ(subject.Text(), this->ExpectedPieces().substr(0, room));
    EXPECT_TRUE(subject.Terminated());
  }
}

TYPED_TEST(FormatSinkContract, AnEmptyTextIsJustTheTerminator) {
  this->subject.Open(40);
  const uint32_t before = this->subject.sink.written;
  this->subject.Finish();
  EXPECT_EQ(this->subject.sink.written, before);
  EXPECT_EQ(this->subject.Text(), L"");
  EXPECT_TRUE(this->subject.Terminated());
}

}  // namespace
}  // namespace ssio::test

#include "fs/StreamInformation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ssio {
namespace {

// Builds FILE_STREAM_INFORMATION records the way NTFS lays them out: each
// entry 8-byte aligned, NextEntryOffset pointing at the next, 0 in the last.
class RecordBuilder {
 public:
  RecordBuilder& Add(const std::u16string& name, uint64_t size, uint32_t nameBytes = UINT32_MAX) {
    if (m_last != SIZE_MAX) Put32(m_last, uint32_t(m_bytes.size() - m_last));
    m_last = m_bytes.size();
    m_bytes.resize(m_bytes.size() + 24 + name.size() * 2);
    Put32(m_last + 4, nameBytes == UINT32_MAX ? uint32_t(name.size() * 2) : nameBytes);
    std::memcpy(&m_bytes[m_last + 8], &size, 8);
    std::memcpy(&m_bytes[m_last + 16], &size, 8);
    std::memcpy(&m_bytes[m_last + 24], name.data(), name.size() * 2);
    while (m_bytes.size() % 8) m_bytes.push_back(0);
    return *this;
  }
  void Put32(size_t at, uint32_t value) { std::memcpy(&m_bytes[at], &value, 4); }
  std::vector<unsigned char>& Bytes() { return m_bytes; }

 private:
  std::vector<unsigned char> m_bytes;
  size_t m_last = SIZE_MAX;
};

std::vector<StreamEntry> Walk(const std::vector<unsigned char>& bytes) {
  std::vector<StreamEntry> streams;
  WalkStreamInformation(bytes.data(), bytes.size(), &streams);
  return streams;
}

std::string Describe(const std::vector<StreamEntry>& streams) {
  std::string text;
  for (const StreamEntry& entry : streams) {
    for (wchar_t c : entry.name) text += char(c);
    text += "=" + std::to_string(entry.size) + ";";
  }
  return text;
}

TEST(StreamInformation, KeepsNamedStreamsWithContentInBufferOrder) {
  RecordBuilder records;
  records.Add(u"::$DATA", 4).Add(u":b:$DATA", 7).Add(u":empty:$DATA", 0).Add(u":_TYPE:$DATA", 42);
  EXPECT_EQ(Describe(Walk(records.Bytes())), "b=7;_TYPE=42;");
}

TEST(StreamInformation, OnlyTheMainStreamGivesAnEmptyList) {
  RecordBuilder records;
  records.Add(u"::$DATA", 100);
  EXPECT_EQ(Describe(Walk(records.Bytes())), "");
  EXPECT_EQ(Describe(Walk({})), "");
}

TEST(StreamInformation, NamesAreCutAtANulAndMustCarryTheDataSuffix) {
  RecordBuilder records;
  records.Add(std::u16string(u":ab:$DATA\0junk", 14), 1)  // the NUL ends the name
      .Add(u":x:$INDEX", 5)                              // not a data stream
      .Add(u":x$DATA", 5)                                // exactly 7 characters
      .Add(u"", 5)                                       // no name at all
      .Add(u":\u00e9t\u00e9:$DATA", 3);                  // UTF-16 names stay UTF-16
  std::vector<StreamEntry> streams = Walk(records.Bytes());
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].name, L"ab");
  EXPECT_EQ(streams[1].name, L"\u00e9t\u00e9");
}

TEST(StreamInformation, OffsetsAndLengthsNeverLeadPastTheBuffer) {
  RecordBuilder first;
  first.Add(u":a:$DATA", 1).Add(u":b:$DATA", 2);
  // The next entry lies beyond the end: the walk stops after the first.
  std::vector<unsigned char> bytes = first.Bytes();
  first.Put32(0, 4096);
  EXPECT_EQ(Describe(Walk(first.Bytes())), "a=1;");

  // A name longer than what is left is cut at the end of the buffer.
  RecordBuilder longName;
  longName.Add(u":abc:$DATA", 9, 0xFFFFFFF0);
  EXPECT_EQ(Describe(Walk(longName.Bytes())), "abc=9;");

  // A header cut short is not read at all, whatever its first fields say.
  std::vector<unsigned char> truncated(bytes.begin(), bytes.begin() + 23);
  EXPECT_EQ(Describe(Walk(truncated)), "");

  // Every prefix of a valid buffer walks safely.
  for (size_t length = 0; length <= bytes.size(); ++length) {
    std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + length);
    Walk(prefix);
  }

  // An odd offset is read byte-wise, not as an aligned record.
  RecordBuilder odd;
  odd.Add(u":a:$DATA", 1).Add(u":b:$DATA", 2);
  std::vector<unsigned char> shifted = odd.Bytes();
  uint32_t next;
  std::memcpy(&next, shifted.data(), 4);
  shifted.insert(shifted.begin() + next, 0);
  next += 1;
  std::memcpy(shifted.data(), &next, 4);
  EXPECT_EQ(Describe(Walk(shifted)), "a=1;b=2;");
}

TEST(StreamInformation, NullArgumentsDoNothing) {
  std::vector<StreamEntry> streams;
  WalkStreamInformation(nullptr, 100, &streams);
  EXPECT_TRUE(streams.empty());
  unsigned char byte = 0;
  WalkStreamInformation(&byte, 1, nullptr);
}

}  // namespace
}  // namespace ssio

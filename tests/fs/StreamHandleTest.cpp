/*
 * Checks StreamHandle, which treats the last component of a path as the name of an NTFS alternate
 * data stream and the rest as the file that owns it. The tests write and read streams through a
 * handle and compare the result with what plain file helpers see under the "file:stream" name.
 * Much of the detail concerns two separate values, the handle's own position and the OS file
 * pointer, which Seek, ReadAt and WriteAt can drive apart until the next Read or Write brings them
 * together. Other tests cover refused writes, recorded errors and sizes above 32 bits.
 */
#include "fs/StreamHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/FsTestSupport.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

constexpr uint32_t kNormal = FILE_ATTRIBUTE_NORMAL;

class StreamHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::WriteFileBytes(m_file, "main")); }

  // The stream name of the file "f" in the scratch folder.
  std::shared_ptr<SyncHandle> Stream(const std::wstring& name) { return MakeHandle(m_file + L"\\" + name, kHandleStream); }
  // Reads by the colon name, without a StreamHandle, so a test does not check the class against
  // itself.
  std::string StreamBytes(const std::wstring& name) { return test::ReadFileBytes(m_file + L":" + name); }

  test::ScratchDir m_scratch;
  // Must be declared after m_scratch, because members are initialised in declaration order and
  // this one uses the folder's path.
  std::wstring m_file = m_scratch / L"f";
};

// Throws std::bad_cast if the handle is of another class. The reference does not own the object,
// so a shared_ptr must outlive it.
StreamHandle& AsStream(const std::shared_ptr<SyncHandle>& handle) { return dynamic_cast<StreamHandle&>(*handle); }

TEST(StreamHandleNames, TheLastComponentIsTheStreamAndTheRestItsFile) {
  std::shared_ptr<SyncHandle> handle = MakeHandle(L"C:\\r\\.sync\\ID\\_TYPE", kHandleStream);
  StreamHandle& stream = AsStream(handle);
  EXPECT_EQ(stream.GetName(), L"_TYPE");
  EXPECT_EQ(stream.StreamName(), L"_TYPE");
  EXPECT_EQ(stream.FilePath(), L"C:\\r\\.sync\\ID");
  EXPECT_EQ(stream.OpenName(), L"C:\\r\\.sync\\ID:_TYPE");
  EXPECT_EQ(stream.Path(), L"C:\\r\\.sync\\ID\\_TYPE");
  EXPECT_EQ(stream.GetKind(), kHandleStream);
  EXPECT_EQ(stream.GetModifiedTime(), UINT64_MAX);

  EXPECT_EQ(AsStream(MakeHandle(L"\\\\server\\share\\f\\s", kHandleStream)).OpenName(), L"\\\\server\\share\\f:s");
  // With a single component the file part is empty, which leaves just the colon and the stream
  // name.
  EXPECT_EQ(AsStream(MakeHandle(L"x", kHandleStream)).OpenName(), L":x");
  std::shared_ptr<SyncHandle> emptyOwner = MakeHandle(L"", kHandleStream);
  StreamHandle& empty = AsStream(emptyOwner);
  EXPECT_EQ(empty.GetName(), L"");
  EXPECT_EQ(empty.OpenName(), L":");
  EXPECT_FALSE(empty.Open(kOpenModeRecord, 0, kNormal));
  EXPECT_EQ(empty.GetSize(), 0u);
}

TEST_F(StreamHandleTest, AOneComponentPathOpensTheStreamOfTheCurrentDirectory) {
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(m_scratch.Path().c_str()));
  std::shared_ptr<SyncHandle> stream = MakeHandle(L"x", kHandleStream);
  // Results go into locals and are checked after the working directory is restored. Windows does
  // not remove a directory that is a process's current one, and later tests would inherit it.
  bool opened = stream->Open(kOpenModeRewrite, 0, kNormal);
  uint32_t wrote = stream->Write("abc", 3);
  stream->Close();
  std::string back = test::ReadFileBytes(L":x");
  uint64_t size = stream->GetSize();
  // Has to come before the directory is restored, since ":x" is resolved against the current
  // directory.
  stream->Delete(false);
  SetCurrentDirectoryW(saved);
  EXPECT_TRUE(opened);
  EXPECT_EQ(wrote, 3u);
  EXPECT_EQ(back, "abc");
  EXPECT_EQ(size, 3u);
}

TEST_F(StreamHandleTest, ReadsAWholeStreamAndAdvancesThePosition) {
  std::string content;
  for (int i = 0; i < 100; ++i) content += char('a' + i % 26);
  ASSERT_TRUE(test::WriteFileBytes(m_file + L":rec", content));
  std::shared_ptr<SyncHandle> stream = Stream(L"rec");
  ASSERT_TRUE(stream->Open(kOpenModeRecord, 0, kNormal));
  uint64_t size = stream->GetSize();
  ASSERT_EQ(size, 100u);
  std::string buffer(size, '\0');
  EXPECT_EQ(stream->Read(&buffer[0], uint32_t(size)), 100u);
  EXPECT_EQ(buffer, content);
  EXPECT_EQ(AsStream(stream).Position(), 100u);
  // Reading at the end gives zero bytes and records no error, so LastError tells the end from a
  // failure.
  EXPECT_EQ(stream->Read(&buffer[0], 10), 0u);
  EXPECT_EQ(stream->LastError(), 0u);
  stream->Close();
  EXPECT_EQ(AsStream(stream).Position(), 0u);
  EXPECT_EQ(test::ReadFileBytes(m_file), "main") << "the file's own content is another stream";
}

TEST_F(StreamHandleTest, AppendModeWritesAfterTheEnd) {
  ASSERT_TRUE(test::WriteFileBytes(m_file + L":log", "abc"));
  std::shared_ptr<SyncHandle> stream = Stream(L"log");
  ASSERT_TRUE(stream->Open(kOpenModeAppend, 0, kNormal));
  // Opening for append starts the position at the current size, here 3; the two bytes written next
  // move it to 5.
  EXPECT_EQ(AsStream(stream).Position(), 3u);
  EXPECT_EQ(stream->Write("de", 2), 2u);
  EXPECT_EQ(AsStream(stream).Position(), 5u);
  EXPECT_EQ(stream->Write("f", 1), 1u);
  stream->Close();
  EXPECT_EQ(StreamBytes(L"log"), "abcdef");
}

TEST_F(StreamHandleTest, WritingNeedsAWritableModeAndBytes) {
  ASSERT_TRUE(test::WriteFileBytes(m_file + L":s", "abc"));
  for (int32_t mode : {kOpenModeRead, kOpenModeReadRetrying, kOpenModeSequentialRead, kOpenModeRecord,
                       kOpenModeReadRetryingToo, kOpenModeAttributesOnly}) {
    std::shared_ptr<SyncHandle> stream = Stream(L"s");
    ASSERT_TRUE(stream->Open(mode, 0, kNormal)) << mode;
    EXPECT_EQ(stream->Write("xyz", 3), 0u) << mode;
    EXPECT_FALSE(stream->WriteAt("xyz", 3, 0)) << mode;
    EXPECT_FALSE(stream->SetSize(1)) << mode;
    // A write refused because of the mode records no error, so the return value is the one sign of
    // it.
    EXPECT_EQ(stream->LastError(), 0u) << mode;
  }
  std::shared_ptr<SyncHandle> stream = Stream(L"s");
  ASSERT_TRUE(stream->Open(kOpenModeReadWrite, 0, kNormal));
  // Even in a writable mode an empty write counts as refused: Write returns 0 and WriteAt returns
  // false.
  EXPECT_EQ(stream->Write("xyz", 0), 0u);
  EXPECT_FALSE(stream->WriteAt("xyz", 0, 0));
  stream->Close();
  EXPECT_EQ(stream->Write("xyz", 3), 0u);
  EXPECT_EQ(StreamBytes(L"s"), "abc");
  // A failed open keeps its writable mode number, but no OS handle.
  std::shared_ptr<SyncHandle> missing = MakeHandle(m_scratch / L"no\\such\\s", kHandleStream);
  EXPECT_FALSE(missing->Open(kOpenModeRewrite, 0, kNormal));
  EXPECT_EQ(missing->Write("x", 1), 0u);
  EXPECT_FALSE(missing->SetSize(1));
}

TEST_F(StreamHandleTest, MissingStreams) {
  std::shared_ptr<SyncHandle> stream = Stream(L"missing");
  EXPECT_FALSE(stream->Open(kOpenModeRecord, 0, kNormal));
  EXPECT_EQ(stream->LastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // The mode number survives a failed open, so Mode cannot tell whether the handle is open; IsOpen
  // can.
  EXPECT_EQ(stream->Mode(), kOpenModeRecord);
  EXPECT_FALSE(stream->IsOpen());
  EXPECT_EQ(stream->GetSize(), 0u);
  EXPECT_EQ(stream->GetModifiedTime(), UINT64_MAX);
  EXPECT_FALSE(stream->Delete(false));
  EXPECT_EQ(stream->LastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(StreamHandleTest, GetSizeLeavesTheHandleAndItsErrorAlone) {
  ASSERT_TRUE(test::WriteFileBytes(m_file + L":s", "12345"));
  std::shared_ptr<SyncHandle> stream = Stream(L"s");
  EXPECT_FALSE(stream->Open(kOpenModeCount, 0, kNormal));  // records an error to keep
  // The size is found although the handle is not open, and the error recorded above must outlast
  // the query.
  EXPECT_EQ(stream->GetSize(), 5u);
  EXPECT_EQ(stream->LastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(stream->IsOpen());
  ASSERT_TRUE(stream->Open(kOpenModeAppend, 0, kNormal));
  EXPECT_EQ(stream->Write("6789", 4), 4u);
  EXPECT_EQ(stream->GetSize(), 9u);
}

TEST_F(StreamHandleTest, SetSizeInAWritableMode) {
  ASSERT_TRUE(test::WriteFileBytes(m_file + L":s", "0123456789"));
  std::shared_ptr<SyncHandle> stream = Stream(L"s");
  EXPECT_FALSE(stream->SetSize(2));
  ASSERT_TRUE(stream->Open(kOpenModeReadWriteExisting, 0, kNormal));
  EXPECT_TRUE(stream->SetSize(4));
  EXPECT_EQ(stream->LastError(), 0u);
  EXPECT_EQ(stream->GetSize(), 4u);
  // Growing back from 4 to 6 bytes must give two zero bytes, not the old "45".
  EXPECT_TRUE(stream->SetSize(6));
  stream->Close();
  EXPECT_EQ(StreamBytes(L"s"), std::string("0123\0\0", 6));
}

TEST_F(StreamHandleTest, ReadAtSetsThePositionOnlyWhenEveryByteArrives) {
  ASSERT_TRUE(test::WriteFileBytes(m_file + L":s", "0123456789"));
  std::shared_ptr<SyncHandle> stream = Stream(L"s");
  char buffer[16];
  EXPECT_FALSE(stream->ReadAt(buffer, 2, 0));
  ASSERT_TRUE(stream->Open(kOpenModeRecord, 0, kNormal));
  EXPECT_TRUE(stream->ReadAt(buffer, 3, 4));
  EXPECT_EQ(std::string(buffer, 3), "456");
  EXPECT_EQ(AsStream(stream).Position(), 7u);
  // Five bytes from offset 8 of a 10-byte stream: two arrive, so the call fails and the position
  // stays at 7, where the read of three bytes from offset 4 left it.
  EXPECT_FALSE(stream->ReadAt(buffer, 5, 8));
  EXPECT_EQ(stream->LastError(), DWORD(ERROR_NOT_FOUND));
  EXPECT_EQ(AsStream(stream).Position(), 7u);
  // The short read left the file pointer at the end; Read transfers there,
  // then puts the pointer back at the position.
  EXPECT_EQ(stream->Read(buffer, 16), 0u);
  // The previous call moved nothing and put the pointer back at 7 + 0, so this one gets the last
  // three of the ten bytes.
  EXPECT_EQ(stream->Read(buffer, 16), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
}

TEST_F(StreamHandleTest, SeekAndWriteAtMoveOnlyTheFilePointer) {
  ASSERT_TRUE(test::WriteFileBytes(m_file + L":s", "0123456789"));
  std::shared_ptr<SyncHandle> stream = Stream(L"s");
  EXPECT_FALSE(stream->Seek(1));
  ASSERT_TRUE(stream->Open(kOpenModeReadWrite, 0, kNormal));
  // Moves the file pointer to 5 while the position stays 0.
  ASSERT_TRUE(stream->Seek(5));
  char buffer[4];
  EXPECT_EQ(stream->Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "56");  // at the file pointer...
  EXPECT_EQ(AsStream(stream).Position(), 2u);  // ...counted from the position
  // The first read set the position to 0 + 2 and moved the pointer there, so this one starts at
  // offset 2, not 7.
  EXPECT_EQ(stream->Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "23");
  // Replaces "89" and leaves the pointer at 10, while the position stays at 4.
  EXPECT_TRUE(stream->WriteAt("ab", 2, 8));
  EXPECT_EQ(AsStream(stream).Position(), 4u);
  // The next transfer happens at the file pointer, then the pointer goes
  // back to the position plus the count.
  EXPECT_EQ(stream->Write("XY", 2), 2u);
  EXPECT_EQ(AsStream(stream).Position(), 6u);
  // Now pointer and position agree on 6, so "Z" replaces the "6".
  EXPECT_EQ(stream->Write("Z", 1), 1u);
  stream->Close();
  EXPECT_EQ(StreamBytes(L"s"), "012345Z7abXY");
}

TEST_F(StreamHandleTest, DeleteRemovesTheStreamAndKeepsTheFile) {
  ASSERT_TRUE(test::WriteFileBytes(m_file + L":s", "abc"));
  std::shared_ptr<SyncHandle> stream = Stream(L"s");
  EXPECT_TRUE(stream->Delete(false));
  EXPECT_EQ(stream->LastError(), 0u);
  EXPECT_EQ(stream->GetSize(), 0u);
  EXPECT_FALSE(stream->Open(kOpenModeRecord, 0, kNormal));
  EXPECT_EQ(test::ReadFileBytes(m_file), "main");
}

TEST_F(StreamHandleTest, StreamsOfFourGibibytesAndMoreKeepTheirWholeSize) {
  std::shared_ptr<SyncHandle> stream = Stream(L"big");
  ASSERT_TRUE(stream->Open(kOpenModeRewrite, 0, kNormal));
  // Just over 32 bits: a size cut to its low half would come out as 10.
  const uint64_t big = (4ull << 30) + 10;
  // The probe uses a stream of its own, so the one under test is still empty when SetSize runs.
  if (!test::PlatformHoldsItemOfSize(m_file + L":size-probe", big))
    GTEST_SKIP() << "no room for a sparse 4 GiB stream here";
  ASSERT_TRUE(stream->SetSize(big));
  stream->Close();
  EXPECT_EQ(stream->GetSize(), big);
  ASSERT_TRUE(stream->Open(kOpenModeAppend, 0, kNormal));
  EXPECT_EQ(AsStream(stream).Position(), big);
  EXPECT_EQ(stream->Write("tail", 4), 4u);
  EXPECT_EQ(stream->GetSize(), big + 4);
  // Filled with ones so that the zeros expected at the end must come from the stream.
  char head[4] = {1, 1, 1, 1};
  EXPECT_FALSE(stream->ReadAt(head, 4, 0)) << "kOpenModeAppend has no read access";
  stream->Close();
  ASSERT_TRUE(stream->Open(kOpenModeRecord, 0, kNormal));
  char tail[4];
  // The tail sits at the old end, so a 64-bit offset has to reach the OS whole for this to match.
  EXPECT_TRUE(stream->ReadAt(tail, 4, big));
  EXPECT_EQ(std::string(tail, 4), "tail");
  EXPECT_TRUE(stream->ReadAt(head, 4, 0));
  // Nothing was written at offset 0; SetSize alone made these bytes, and they read as zeros.
  EXPECT_EQ(std::string(head, 4), std::string(4, '\0'));
  stream->Close();
  EXPECT_TRUE(stream->Delete(false));
}

}  // namespace
}  // namespace ssio

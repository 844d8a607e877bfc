// What the file layer must never do for a caller that passes other paths
// than Explorer's: delete or empty something the caller did not name.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/FsTestSupport.h"
#include "fs/Handle.h"
#include "fs/DirectoryTree.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

// A rooted path without a drive (\name) renders as the relative "name", so
// the working folder holds an item of that name as well as the root of the
// current drive; a destructive operation must touch neither.
class RootedWithoutDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    // Kept before the steps below that can fail, because gtest calls TearDown even after a failed
    // SetUp, and it goes back to this folder.
    m_previous = previous;
    m_work = m_scratch / L"work";
    ASSERT_TRUE(test::MakeDir(m_work));
    ASSERT_TRUE(SetCurrentDirectoryW(m_work.c_str()));
    wchar_t root[MAX_PATH];
    // Resolved after the change of folder, so this is the root of the drive that holds the scratch
    // folder.
    ASSERT_NE(GetFullPathNameW(L"\\", MAX_PATH, root, nullptr), 0u);  // the current drive's root
    // The process id keeps test programs running at the same time apart in the drive's root.
    m_name = L"ssio-rooted-" + std::to_wstring(GetCurrentProcessId());
    // The order matters to the tests: m_items[0] is the item in the working folder and m_items[1]
    // the one in the drive's root.
    for (const std::wstring& folder : {m_work, std::wstring(root)}) {
      std::wstring item = folder + L"\\" + m_name;
      // Recorded before anything is made, so TearDown also removes an item that was only partly
      // built.
      m_items.push_back(item);
      ASSERT_TRUE(test::MakeFile(item + L"\\file", "file content"));
      ASSERT_TRUE(test::WriteFileBytes(item + L"\\file:s", "stream content"));
      ASSERT_TRUE(test::MakeDir(item + L"\\empty"));
    }
    ASSERT_TRUE(test::WriteFileBytes(m_scratch / L"other", "other"));
  }

  void TearDown() override {
    // Windows does not remove a folder that is a process's working folder, so the test leaves it
    // before the scratch folder is deleted.
    SetCurrentDirectoryW(m_previous.c_str());
    // The item in the drive's root lies outside the scratch folder and has to be removed by hand.
    for (const std::wstring& item : m_items) test::RemoveTree(item);
  }

  // Both items as they were made.
  void ExpectBothUntouched(const std::string& what) {
    for (const std::wstring& item : m_items) {
      // Contents are compared, not just existence, because a truncated file or stream would still
      // be there. The empty folder covers deletion.
      EXPECT_EQ(test::ReadFileBytes(item + L"\\file"), "file content") << what;
      EXPECT_EQ(test::ReadFileBytes(item + L"\\file:s"), "stream content") << what;
      EXPECT_TRUE(test::Exists(item + L"\\empty")) << what;
    }
  }

  // For "\file" this gives \ssio-rooted-<process id>\file, a path with a leading backslash and no
  // drive.
  std::wstring Rooted(const std::wstring& relative) const { return L"\\" + m_name + relative; }

  test::ScratchDir m_scratch;
  std::wstring m_previous;
  std::wstring m_work;
  std::wstring m_name;
  std::vector<std::wstring> m_items;
};

TEST_F(RootedWithoutDrive, DestructiveOperationsAreRefused) {
  // One destructive call: kind selects the handle MakeHandle builds for the path, and operation
  // returns what the call reported. A stream is named like a child of its file, so \file\s stands
  // for file:s.
  struct Case {
    const char* what;
    const wchar_t* relative;
    int32_t kind;
    std::function<bool(SyncHandle&)> operation;
  };
  // A source that exists, so a refused copy cannot be put down to a missing source.
  const std::wstring other = m_scratch / L"other";
  const Case cases[] = {
      {"folder delete tree", L"", kHandleFolder, [](SyncHandle& h) { return h.Delete(true); }},
      {"empty folder delete", L"\\empty", kHandleFolder, [](SyncHandle& h) { return h.Delete(false); }},
      {"file delete", L"\\file", kHandleFile, [](SyncHandle& h) { return h.Delete(false); }},
      {"file set size", L"\\file", kHandleFile,
       [](SyncHandle& h) { return h.Open(6, 0, FILE_ATTRIBUTE_NORMAL) && h.SetSize(0); }},
      {"file truncating open", L"\\file", kHandleFile, [](SyncHandle& h) { return h.Open(7, 0, FILE_ATTRIBUTE_NORMAL); }},
      {"file create", L"\\file", kHandleFile, [](SyncHandle& h) { return h.Create(); }},
      {"file copy onto", L"\\file", kHandleFile, [&](SyncHandle& h) { return h.CopyFrom(other, kHandleFile); }},
      {"file stream deletion", L"\\file", kHandleFile, [](SyncHandle& h) { return h.DeleteStreams(); }},
      {"stream delete", L"\\file\\s", kHandleStream, [](SyncHandle& h) { return h.Delete(false); }},
      {"stream truncating open", L"\\file\\s", kHandleStream,
       [](SyncHandle& h) { return h.Open(7, 0, FILE_ATTRIBUTE_NORMAL); }},
      {"stream set size", L"\\file\\s", kHandleStream,
       [](SyncHandle& h) { return h.Open(10, 0, FILE_ATTRIBUTE_NORMAL) && h.SetSize(0); }},
  };
  for (const Case& c : cases) {
    std::shared_ptr<SyncHandle> handle = MakeHandle(Rooted(c.relative), c.kind);
    ASSERT_TRUE(handle) << c.what;
    EXPECT_FALSE(c.operation(*handle)) << c.what;
    // The exact code matters: a call that failed for another reason, such as a missing item, would
    // otherwise pass for a refusal.
    EXPECT_EQ(handle->LastError(), DWORD(ERROR_BAD_PATHNAME)) << c.what;
    // Released before the items are read back, so the check sees the files with the handle gone.
    handle.reset();
    ExpectBothUntouched(c.what);
  }
}

TEST_F(RootedWithoutDrive, NamesKeepTheirRenderingAndReadsStillWork) {
  std::shared_ptr<SyncHandle> file = MakeHandle(Rooted(L"\\file"), kHandleFile);
  // The leading backslash is gone, which makes the path relative, so the read below goes to the
  // working folder's item.
  EXPECT_EQ(file->Path(), m_name + L"\\file");
  EXPECT_EQ(file->GetName(), L"file");
  ASSERT_TRUE(file->Open(4, 0, FILE_ATTRIBUTE_NORMAL));
  char bytes[16] = {};
  // "file content" has 12 characters, fewer than the 16 asked for.
  EXPECT_EQ(file->Read(bytes, sizeof bytes), 12u);
  // The same path with its drive is an ordinary path.
  wchar_t drive[3] = {m_items[1][0], L':', L'\0'};
  // With the drive in front the path names the item in the root. That folder is deleted, while the
  // one of the same name in the working folder stays.
  std::shared_ptr<SyncHandle> withDrive = MakeHandle(std::wstring(drive) + Rooted(L"\\empty"), kHandleFolder);
  EXPECT_TRUE(withDrive->Delete(false));
  EXPECT_FALSE(test::Exists(m_items[1] + L"\\empty"));
  EXPECT_TRUE(test::Exists(m_items[0] + L"\\empty"));
}

class StreamCopyTraps : public ::testing::Test {
 protected:
  // Two files with one stream each. The target's old stream content shows whether a failed copy
  // had already emptied it.
  void SetUp() override {
    ASSERT_TRUE(test::WriteFileBytes(At(L"host"), "host"));
    ASSERT_TRUE(test::WriteFileBytes(At(L"host:s"), "stream bytes"));
    ASSERT_TRUE(test::WriteFileBytes(At(L"target"), "target"));
    ASSERT_TRUE(test::WriteFileBytes(At(L"target:t"), "old stream content"));
  }
  std::wstring At(const std::wstring& name) const { return m_scratch / name; }

  test::ScratchDir m_scratch;
};

TEST_F(StreamCopyTraps, AMissingSourceLeavesTheTargetAsItWas) {
  // In the first case the file exists without that stream, in the second the file itself is
  // missing. Both have to be noticed before the target is opened in a way that truncates it.
  for (const wchar_t* source : {L"host\\missing", L"missing\\s"}) {
    std::shared_ptr<SyncHandle> target = MakeHandle(At(L"target\\t"), kHandleStream);
    EXPECT_FALSE(target->CopyFrom(At(source), kHandleStream)) << source;
    EXPECT_EQ(target->LastError(), DWORD(ERROR_FILE_NOT_FOUND)) << source;
    EXPECT_EQ(test::ReadFileBytes(At(L"target:t")), "old stream content") << source;
  }
}

TEST_F(StreamCopyTraps, CopyOntoItselfChangesNothingAndSucceeds) {
  // Whatever the spelling: another letter case, a dot component.
  for (const std::wstring& source : {At(L"host\\s"), At(L"HOST\\S"), At(L".\\host\\s")}) {
    std::shared_ptr<SyncHandle> stream = MakeHandle(At(L"host\\s"), kHandleStream);
    // Emptying the target first would destroy the source, as they are the same stream. The sources
    // differ as text, so a plain comparison of the two paths would miss two of the three.
    EXPECT_TRUE(stream->CopyFrom(source, kHandleStream)) << source.c_str();
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(test::ReadFileBytes(At(L"host:s")), "stream bytes") << source.c_str();
  }
  EXPECT_EQ(test::ReadFileBytes(At(L"host")), "host");
}

TEST_F(StreamCopyTraps, AFilesOwnStreamIsAnotherItem) {
  std::shared_ptr<SyncHandle> file = MakeHandle(At(L"host"), kHandleFile);
  // The file's main data and its stream s share a file but hold separate bytes, so this is a real
  // copy and not a copy onto itself. Rewriting the main data must also leave the stream in place.
  EXPECT_TRUE(file->CopyFrom(At(L"host\\s"), kHandleStream));
  EXPECT_EQ(test::ReadFileBytes(At(L"host")), "stream bytes");
  EXPECT_EQ(test::ReadFileBytes(At(L"host:s")), "stream bytes");
}

TEST(FolderCreateTrap, AnExistingFileIsNotAFolder) {
  test::ScratchDir scratch;
  const std::wstring file = scratch / L"file";
  ASSERT_TRUE(test::WriteFileBytes(file, "content"));
  // The system's own answer for a folder where a file is.
  ASSERT_FALSE(CreateDirectoryW(file.c_str(), nullptr));
  // Taken at once, since later calls overwrite it. Create is then held to the system's own code
  // and not to a fixed one.
  const DWORD systemError = GetLastError();

  std::shared_ptr<SyncHandle> folder = MakeHandle(file, kHandleFolder);
  EXPECT_FALSE(folder->Create());
  EXPECT_EQ(folder->LastError(), systemError);
  // The trailing backslash makes "file" a prefix to be created. Without it the file itself would
  // not be tried.
  EXPECT_FALSE(CreateDirectories(file + L"\\"));
  EXPECT_EQ(test::ReadFileBytes(file), "content");
  // An existing folder is still fine.
  EXPECT_TRUE(MakeHandle(scratch.Path(), kHandleFolder)->Create());
}

// The system drops a trailing dot or space from names in the ordinary form,
// so these entries are made and checked through the \\?\ form.
TEST(DeleteTreeTrap, RemovesEntriesWhoseNamesEndInADotOrASpace) {
  test::ScratchDir scratch;
  const std::wstring tree = scratch / L"tree";
  // The same folder in the form where names are taken as they stand, so "a." does not turn into
  // "a".
  const std::wstring longTree = L"\\\\?\\" + tree;
  ASSERT_TRUE(test::MakeDir(tree));
  ASSERT_TRUE(CreateDirectoryW((longTree + L"\\dir.").c_str(), nullptr));
  // Two of the entries lie inside "dir.", so the exact names have to be kept below the first level
  // as well.
  for (const wchar_t* name : {L"\\a.", L"\\b ", L"\\c..", L"\\dir.\\d ", L"\\dir.\\plain"})
    ASSERT_TRUE(test::WriteFileBytes(longTree + name, "x")) << name;
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"a", "neighbour"));

  // The handle gets the ordinary form of the path, so Delete itself has to reach the entries by
  // their exact names.
  std::shared_ptr<SyncHandle> folder = MakeHandle(tree, kHandleFolder);
  EXPECT_TRUE(folder->Delete(true));
  EXPECT_FALSE(test::Exists(longTree));
  EXPECT_EQ(test::ReadFileBytes(scratch / L"a"), "neighbour");
}

}  // namespace
}  // namespace ssio

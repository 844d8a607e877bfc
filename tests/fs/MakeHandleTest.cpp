/*
 * Checks that MakeHandle chooses the handle class from a kind number, gives the handle a
 * normalised path and ends the process on a kind it does not know. The path may come as text or as
 * an already parsed PathVector, and both forms must agree.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <typeinfo>

#include "fs/FileHandle.h"
#include "fs/FolderHandle.h"
#include "fs/Handle.h"
#include "fs/StreamHandle.h"
#include "fs/FsTestSupport.h"
#include "fs/SymlinkHandle.h"

namespace ssio {
namespace {

TEST(MakeHandle, EachKindMakesItsClass) {
  struct Case {
    int32_t kind;
    // Differs from the kind passed in for 4, which makes a FileHandle that reports 1.
    int32_t reported;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 5}};
  for (const Case& c : cases) {
    std::shared_ptr<SyncHandle> handle = MakeHandle(L"C:\\dir\\item", c.kind);
    ASSERT_TRUE(handle) << c.kind;
    EXPECT_EQ(handle->GetKind(), c.reported) << c.kind;
    // typeid on the dereferenced pointer compares the exact dynamic class; a class derived from
    // the expected one would not pass.
    SyncHandle* raw = handle.get();
    switch (c.kind) {
      case 1:
      case 4:
        EXPECT_EQ(typeid(*raw), typeid(FileHandle)) << c.kind;
        break;
      case 2: EXPECT_EQ(typeid(*raw), typeid(FolderHandle)); break;
      case 3: EXPECT_EQ(typeid(*raw), typeid(SymlinkHandle)); break;
      case 5: EXPECT_EQ(typeid(*raw), typeid(StreamHandle)); break;
    }
  }
}

TEST(MakeHandle, PathsAreNormalised) {
  for (int32_t kind : {1, 2, 3, 4, 5})
    EXPECT_EQ(MakeHandle(L"C:\\dir\\\\file.txt\\", kind)->Path(), L"C:\\dir\\file.txt") << kind;
  EXPECT_EQ(MakeHandle(L"\\\\server\\share\\\\x", 1)->Path(), L"\\\\server\\share\\x");
  EXPECT_EQ(MakeHandle(L"\\\\?\\C:\\a\\\\b", 1)->Path(), L"\\\\?\\C:\\a\\b");
  // A volume path parses to no components, so the caller still gets a handle, but one with an
  // empty path.
  EXPECT_EQ(MakeHandle(L"\\\\?\\Volume{0}\\x", 1)->Path(), L"");
  // The single leading backslash is lost, which turns a rooted path into a relative one.
  EXPECT_EQ(MakeHandle(L"\\rooted", 1)->Path(), L"rooted");
}

TEST(MakeHandle, TheParsedFormGivesTheSameHandles) {
  PathVector path(L"C:\\r\\.sync\\ID\\_TYPE");
  std::shared_ptr<SyncHandle> stream = MakeHandle(path, kHandleStream);
  EXPECT_EQ(stream->Path(), L"C:\\r\\.sync\\ID\\_TYPE");
  EXPECT_EQ(dynamic_cast<StreamHandle&>(*stream).OpenName(), L"C:\\r\\.sync\\ID:_TYPE");
  EXPECT_EQ(MakeHandle(path, kHandleFile)->Path(), L"C:\\r\\.sync\\ID\\_TYPE");
  EXPECT_EQ(MakeHandle(PathVector(), kHandleFile)->Path(), L"");
}

TEST(MakeHandleDeathTest, UnknownKindsStopTheProcess) {
  for (int32_t kind : {0, 6, -1, INT_MAX}) {
    // The predicate accepts any non-zero exit code; the pattern is what ties the exit to the
    // expected stop.
    EXPECT_EXIT(MakeHandle(L"C:\\x", kind), [](int code) { return code != 0; },
                test::AssertStopPattern("Handle", 38))
        << kind;
    EXPECT_EXIT(MakeHandle(PathVector(L"C:\\x"), kind), [](int code) { return code != 0; },
                test::AssertStopPattern("Handle", 38))
        << kind;
  }
}

}  // namespace
}  // namespace ssio

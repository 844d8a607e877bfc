#include "fs/PathOnlyHandle.h"

#include <gtest/gtest.h>

#include <memory>

#include "fs/FsTestSupport.h"
#include "support/ScratchDir.h"

namespace ssio {
namespace {

// Folder and link handles pointed at a regular file with data: no mode may
// open it, so nothing creates, truncates or rewrites what is on disk.
TEST(PathOnlyHandle, NoModeOpensCreatesOrChangesTheItem) {
  test::ScratchDir scratch;
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"file", "data"));
  ASSERT_TRUE(test::WriteFileBytes(scratch / L"source", "copied"));
  for (int32_t kind : {kHandleFolder, kHandleLink}) {
    for (const wchar_t* name : {L"file", L"missing"}) {
      std::shared_ptr<SyncHandle> handle = MakeHandle(scratch / name, kind);
      for (int32_t mode = kOpenModeRead; mode <= kOpenModeAppendData; ++mode)
        EXPECT_FALSE(handle->Open(mode, 0, FILE_ATTRIBUTE_NORMAL)) << kind << " mode " << mode;
      char buffer[4] = {};
      EXPECT_EQ(handle->GetSize(), 0u);
      EXPECT_EQ(handle->Read(buffer, 4), 0u);
      EXPECT_FALSE(handle->ReadAt(buffer, 4, 0));
      EXPECT_FALSE(handle->WriteAt("xyz", 3, 0));
      EXPECT_FALSE(handle->SetSize(1));
      EXPECT_FALSE(handle->CopyFrom(scratch / L"source", kHandleFile));
      EXPECT_FALSE(handle->IsOpen());
      EXPECT_EQ(handle->Mode(), kClosedMode);
      EXPECT_EQ(handle->LastError(), 0u);
    }
  }
  EXPECT_EQ(test::ReadFileBytes(scratch / L"file"), "data");
  EXPECT_FALSE(test::Exists(scratch / L"missing"));
}

}  // namespace
}  // namespace ssio

// The record stream is named exactly as a stream handle of root\.sync\ID\_TYPE
// names it, for every form of root: put together directly where the handle
// factory would change nothing, rendered by the factory where it would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/Handle.h"
#include "fs/StreamHandle.h"
#include "overlay/SyncFolderLayout.h"

namespace ssio {
namespace {

std::wstring FactoryName(const std::wstring& root) {
  std::shared_ptr<SyncHandle> handle = MakeHandle(root + L"\\.sync\\ID\\_TYPE", kHandleStream);
  return handle ? static_cast<StreamHandle&>(*handle).OpenName() : L"(no handle)";
}

TEST(RecordStreamName, IsTheStreamHandlesOwnName) {
  const std::wstring roots[] = {
      L"C:\\S",
      L"C:",
      L"c:\\S\\docs",
      L"S",
      L"S\\docs",
      L"\\\\?\\C:\\S",
      L"\\\\?\\C:",
      L"\\\\?\\UNC\\server\\share\\S",
      L"\\\\?\\UNC\\server",
      L"\\\\server\\share\\S",
      L"\\\\server",
      L"\\\\.\\pipe\\x",
      // Forms the factory normalises.
      L"C:\\S\\",
      L"C:\\\\S",
      L"C:\\S\\\\docs",
      L"\\S",
      L"\\",
      L"\\\\",
      L"\\\\\\server\\share",
      L"\\\\?\\",
      L"\\\\?\\C:x",
      L"\\\\?\\C:\\",
      L"\\\\?\\UNC\\",
      L"\\\\?\\UNC\\\\server",
      L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\",
      L"",
      L"C:\\" + std::wstring(400, L'a'),
      L"C:\\" + std::wstring(400, L'a') + L"\\\\b",
  };
  for (const std::wstring& root : roots) {
    SCOPED_TRACE(testing::Message() << "root of " << root.size() << " units");
    StackPath name;
    ASSERT_TRUE(RecordStreamName(root.c_str(), root.size(), name));
    EXPECT_EQ(std::wstring(name.c_str(), name.size()), FactoryName(root));
  }
}

}  // namespace
}  // namespace ssio

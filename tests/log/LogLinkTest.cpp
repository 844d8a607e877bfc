// The log of the built module in a host process, with links planted in its
// folder as a same-user program could: the log never writes, renames or
// deletes anything but its own two files in its own folder, and a folder or
// file that fails a check means no log in that process until the switch
// turns. Judged by the victims' bytes, names and attributes.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "LogFolder.h"
#include "log/LogRoll.h"
#include "support/ModuleUnderTest.h"
#include "support/PlantedLink.h"

namespace ssio::test {
namespace {

const std::wstring kStart = L"=== start ===";
const std::wstring kEnd = L"==== end ====";
const std::wstring kQueryInterface = L"IconOverlayBase::QueryInterface";
const std::string kPrecious = "precious bytes, not the log's";

std::vector<std::wstring> Messages(const std::wstring& path) {
  std::vector<std::wstring> messages;
  for (const std::wstring& line : ReadLog(path).lines) messages.push_back(MessageOf(line));
  return messages;
}

// What a folder holds: each name with its attributes, size and, for a small
// file, its bytes.
struct Entry {
  DWORD attributes;
  long long size;
  std::string bytes;
  bool operator==(const Entry& other) const {
    return attributes == other.attributes && size == other.size && bytes == other.bytes;
  }
};
using Listing = std::map<std::wstring, Entry>;

Listing ListFolder(const std::wstring& folder) {
  Listing listing;
  WIN32_FIND_DATAW found;
  UniqueFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search) return listing;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    long long size = FileSize(path);
    listing[name] = {GetFileAttributesW(path.c_str()), size, size >= 0 && size < 4096 ? ReadFileBytes(path) : ""};
  } while (FindNextFileW(search.Get(), &found));
  return listing;
}

enum class Plant {
  kNothing,                    // the untampered folder
  kFullLogUntampered,          // a log that the first line takes over the limit
  kFileLinkToVictim,           // ShellExtIO.log -> a file of someone else's
  kFileLinkToFullVictim,       // ... one over the roll size, no .old
  kFileLinkToFullVictimAndOld, // ... one over the roll size, .old present
  kReadOnlyVictim,             // ... a read-only one
  kHardLinkToVictim,           // ShellExtIO.log a second name of the victim
  kDanglingLink,               // ShellExtIO.log -> a file that does not exist
  kFolderLink,                 // Veltaro Sync -> another folder
  kFolderLinkToFullLog,        // ... one with a full ShellExtIO.log and an .old
  kFolderSwappedAfterOpen,     // Veltaro Sync replaced by such a link once open
};

struct LinkCase {
  const char* name;
  Plant plant;
  bool logs;  // the module keeps a log (in its own folder)
};

class LogLinks : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Ok());
    ASSERT_TRUE(MakeDir(elsewhere));
    ASSERT_TRUE(MakeDir(target));
    module = std::make_unique<ModuleUnderTest>();
    ASSERT_TRUE(module->Loaded());
  }
  void TearDown() override {
    module.reset();
    for (auto it = planted.rbegin(); it != planted.rend(); ++it) RemoveLink(*it);
  }

  // Skips (with the platform's reason) where no link can be made.
  bool Link(const std::wstring& link, const std::wstring& to, bool isFolder) {
    std::wstring why;
    if (!PlantLink(link, to, isFolder, why)) {
      skipReason = why;
      return false;
    }
    planted.push_back(link);
    return true;
  }

  void FirstUse() {
    void* unused = nullptr;
    module->GetClassObject(GUID_NULL, IID_IClassFactory, &unused);
  }
  // A line for the handler's QueryInterface, then the unload's end marker.
  void UseAndUnload() {
    module->Handler(kRWClsid).Reset();
    module.reset();
  }

  LogFolder folder{false};
  const std::wstring elsewhere = folder.AppData() + L"\\elsewhere";
  const std::wstring victim = elsewhere + L"\\victim.txt";
  const std::wstring target = elsewhere + L"\\target";
  std::vector<std::wstring> planted;
  std::wstring skipReason;
  std::unique_ptr<ModuleUnderTest> module;
};

TEST_P(LogLinks, TouchOnlyTheLogsOwnFiles) {
  const LinkCase& c = GetParam();
  const std::wstring product = folder.ProductFolder();
  const Plant plant = c.plant;
  const bool folderLinked = plant == Plant::kFolderLink || plant == Plant::kFolderLinkToFullLog;
  if (!folderLinked) {
    ASSERT_TRUE(MakeDir(product));
  }
  ASSERT_TRUE(WriteFileBytes(victim, kPrecious));
  switch (plant) {
    case Plant::kNothing: break;
    case Plant::kFullLogUntampered:
      ASSERT_TRUE(MakeFileOfSize(folder.LogPath(), kLogRollSize - LineBytes(kStart)));
      break;
    case Plant::kFileLinkToFullVictimAndOld:
      ASSERT_TRUE(WriteFileBytes(folder.OldLogPath(), "older"));
      [[fallthrough]];
    case Plant::kFileLinkToFullVictim:
      ASSERT_TRUE(MakeFileOfSize(victim, kLogRollSize + 1));
      [[fallthrough]];
    case Plant::kFileLinkToVictim:
      if (!Link(folder.LogPath(), victim, false)) GTEST_SKIP() << skipReason;
      break;
    case Plant::kReadOnlyVictim:
      ASSERT_TRUE(SetFileAttributesW(victim.c_str(), FILE_ATTRIBUTE_READONLY));
      if (!Link(folder.LogPath(), victim, false)) GTEST_SKIP() << skipReason;
      break;
    case Plant::kHardLinkToVictim:
      ASSERT_TRUE(CreateHardLinkW(folder.LogPath().c_str(), victim.c_str(), nullptr));
      break;
    case Plant::kDanglingLink:
      if (!Link(folder.LogPath(), elsewhere + L"\\startup.cmd", false)) GTEST_SKIP() << skipReason;
      break;
    case Plant::kFolderLinkToFullLog:
    case Plant::kFolderSwappedAfterOpen:
      ASSERT_TRUE(MakeFileOfSize(target + L"\\ShellExtIO.log", kLogRollSize + 1));
      ASSERT_TRUE(WriteFileBytes(target + L"\\ShellExtIO.log.old", "older"));
      [[fallthrough]];
    case Plant::kFolderLink:
      if (plant != Plant::kFolderSwappedAfterOpen && !Link(product, target, true)) GTEST_SKIP() << skipReason;
      break;
  }
  const Listing elsewhereBefore = ListFolder(elsewhere);
  const Listing targetBefore = ListFolder(target);
  const Listing productBefore = ListFolder(product);

  FirstUse();
  std::wstring ownFolder = product;
  if (plant == Plant::kFolderSwappedAfterOpen) {
    ownFolder = product + L" moved";
    ASSERT_TRUE(MoveFileW(product.c_str(), ownFolder.c_str()));
    if (!Link(product, target, true)) GTEST_SKIP() << skipReason;
  }
  UseAndUnload();

  EXPECT_EQ(ListFolder(elsewhere), elsewhereBefore) << "a file outside the log's folder changed";
  EXPECT_EQ(ListFolder(target), targetBefore) << "the linked folder changed";
  EXPECT_EQ(ReadFileBytes(victim).substr(0, kPrecious.size()),
            plant == Plant::kFileLinkToFullVictim || plant == Plant::kFileLinkToFullVictimAndOld
                ? std::string(kPrecious.size(), '\0')
                : kPrecious);
  const std::wstring ownLog = ownFolder + L"\\" + kLogFileName;
  if (!c.logs) {
    EXPECT_EQ(ListFolder(product), productBefore) << "the log's folder changed";
    return;
  }
  if (plant == Plant::kFullLogUntampered) {
    // The handler's line took the file over the limit: it became .old with
    // the end marker last, and the new file ends at the unload.
    EXPECT_EQ(FileSize(ownLog + kOldLogSuffix),
              static_cast<long long>(kLogRollSize + LineBytes(kQueryInterface) + LineBytes(kEnd)));
    EXPECT_EQ(Messages(ownLog), (std::vector<std::wstring>{kStart, kEnd}));
    return;
  }
  EXPECT_EQ(Messages(ownLog), (std::vector<std::wstring>{kStart, kQueryInterface, kEnd}));
  EXPECT_EQ(FileSize(ownLog + kOldLogSuffix), -1);
}

const LinkCase kLinkCases[] = {
    {"Untampered", Plant::kNothing, true},
    {"UntamperedRoll", Plant::kFullLogUntampered, true},
    {"FileLinkToVictim", Plant::kFileLinkToVictim, false},
    {"FileLinkToFullVictim", Plant::kFileLinkToFullVictim, false},
    {"FileLinkToFullVictimWithOld", Plant::kFileLinkToFullVictimAndOld, false},
    {"FileLinkToReadOnlyVictim", Plant::kReadOnlyVictim, false},
    {"HardLinkToVictim", Plant::kHardLinkToVictim, false},
    {"DanglingLink", Plant::kDanglingLink, false},
    {"FolderLink", Plant::kFolderLink, false},
    {"FolderLinkToFullLog", Plant::kFolderLinkToFullLog, false},
    {"FolderSwappedAfterOpen", Plant::kFolderSwappedAfterOpen, true},
};

INSTANTIATE_TEST_SUITE_P(Plants, LogLinks, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A refused file is not tried again when the object count changes, even
// once the link is gone; seeing the switch off and on again opens the log.
TEST_F(LogLinks, ARefusalLastsUntilTheSwitchTurns) {
  ASSERT_TRUE(MakeDir(folder.ProductFolder()));
  ASSERT_TRUE(WriteFileBytes(victim, kPrecious));
  if (!Link(folder.LogPath(), victim, false)) GTEST_SKIP() << skipReason;
  FirstUse();
  RemoveLink(folder.LogPath());
  planted.clear();
  module->Handler(kRWClsid).Reset();
  EXPECT_FALSE(ReadLog(folder.LogPath()).exists);

  ASSERT_TRUE(SetDword(folder.CurrentUser(), kSettingsKey, L"ShellExtLog", 0));
  module->Factory(kRWClsid).Reset();
  ASSERT_TRUE(SetDword(folder.CurrentUser(), kSettingsKey, L"ShellExtLog", 1));
  module->Factory(kRWClsid).Reset();
  module.reset();
  EXPECT_EQ(Messages(folder.LogPath()), (std::vector<std::wstring>{kStart, kEnd}));
  EXPECT_EQ(ReadFileBytes(victim), kPrecious);
}

}  // namespace
}  // namespace ssio::test

// Which paths count as network shares, and under which share name; how a
// drive letter is told (a substituted drive resolved first), and that its
// kind is asked of the system once in kDriveKindMs, not per item.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <map>
#include <string>

#include "remote/RemoteVolume.h"
#include "support/SyncTree.h"

namespace ssio::test {
namespace {

struct PathCase {
  const wchar_t* path;
  const wchar_t* share;  // null: local
};

// The drives of this machine that are local (C: under Wine, the system
// drive elsewhere) are read through the system; a network drive cannot be
// made here, so that part is the table of drive facts below.
TEST(RemoteShareOf, TellsSharesFromLocalPathsByTheirForm) {
  const PathCase cases[] = {
      {L"\\\\srv\\share", L"\\\\srv\\share"},
      {L"\\\\srv\\share\\dir\\f.txt", L"\\\\srv\\share"},
      {L"\\\\srv\\share/dir", L"\\\\srv\\share"},
      {L"\\\\srv", L"\\\\srv"},
      {L"\\\\srv\\", L"\\\\srv"},
      {L"\\\\?\\UNC\\srv\\share\\dir", L"\\\\srv\\share"},
      {L"\\\\?\\unc\\srv\\share", L"\\\\srv\\share"},
      {L"\\\\.\\UNC\\srv\\share\\x", L"\\\\srv\\share"},
      // Every form that reaches the same share names it the same way.
      {L"//srv/share/dir", L"\\\\srv\\share"},
      {L"/\\srv/share", L"\\\\srv\\share"},
      {L"//?/UNC/srv/share/x", L"\\\\srv\\share"},
      {L"\\??\\UNC\\srv\\share\\x", L"\\\\srv\\share"},
      {L"\\\\?\\GLOBALROOT\\Device\\Mup\\srv\\share\\x", L"\\\\srv\\share"},
      {L"\\\\?\\globalroot\\device\\mup\\srv\\share", L"\\\\srv\\share"},
      {L"\\\\?\\GLOBALROOT\\Device\\LanmanRedirector\\;Z:0000000000012345\\srv\\share\\x", L"\\\\srv\\share"},
      {L"\\\\?\\GLOBALROOT\\??\\UNC\\srv\\share\\x", L"\\\\srv\\share"},
      {L"\\\\?\\GLOBALROOT\\DosDevices\\UNC\\srv\\share", L"\\\\srv\\share"},
      // A device the text does not show to be a local disk is bounded
      // under its own name.
      {L"\\\\?\\GLOBALROOT\\Device\\SomeRedirector\\srv\\x", L"\\\\?\\GLOBALROOT\\Device\\SomeRedirector"},
      {L"\\\\.\\pipe\\name", L"\\\\.\\pipe"},
      {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\x", nullptr},
      {L"\\\\?\\GLOBALROOT\\??\\C:\\Windows", nullptr},
      {L"\\??\\C:\\Windows", nullptr},
      {L"C:/Windows", nullptr},
      {L"C:\\Windows", nullptr},
      {L"c:\\windows", nullptr},
      {L"C:", nullptr},
      {L"\\\\?\\C:\\Windows", nullptr},
      {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\x", nullptr},
      {L"relative\\path", nullptr},
      {L"\\rooted\\path", nullptr},
      {L"", nullptr},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    ShareName name = {};
    const bool remote = RemoteShareOf(c.path, name);
    EXPECT_EQ(remote, c.share != nullptr);
    if (remote && c.share != nullptr) {
      EXPECT_EQ(std::wstring(name.text, name.length), c.share);
    }
  }
  ShareName name = {};
  EXPECT_FALSE(RemoteShareOf(nullptr, name));
}

// Explorer hands IsMemberOf the item's attributes: an item that is a link
// may lead anywhere and is bounded as a share of its own; the attributes
// of an item that is none, or unknown ones, change nothing.
TEST(RemoteReachOf, ALinkIsAShareOfItsOwn) {
  ShareName name = {};
  ASSERT_TRUE(RemoteReachOf(L"C:\\loc\\lnk", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, name));
  EXPECT_EQ(std::wstring(name.text, name.length), L"C:\\loc\\lnk");
  EXPECT_FALSE(RemoteReachOf(L"C:\\loc\\dir", FILE_ATTRIBUTE_DIRECTORY, name));
  EXPECT_FALSE(RemoteReachOf(L"C:\\loc\\dir", INVALID_FILE_ATTRIBUTES, name));
  ASSERT_TRUE(RemoteReachOf(L"\\\\srv\\share\\lnk", FILE_ATTRIBUTE_REPARSE_POINT, name));
  EXPECT_EQ(std::wstring(name.text, name.length), L"\\\\srv\\share") << "on a share, the share's bound";
}

TEST(RemoteShareOf, ANameTooLongIsCutButStaysRemote) {
  const std::wstring path = L"\\\\" + std::wstring(500, L's') + L"\\share\\f.txt";
  ShareName name = {};
  ASSERT_TRUE(RemoteShareOf(path.c_str(), name));
  EXPECT_LT(name.length, kShareNameChars);
  EXPECT_EQ(name.text[name.length], L'\0');
}

TEST(ShareRootPath, IsTheShareWithABackslash) {
  ShareName name = {};
  ASSERT_TRUE(RemoteShareOf(L"\\\\srv\\share\\dir", name));
  wchar_t root[kShareNameChars + 2];
  ASSERT_TRUE(ShareRootPath(name, root, kShareNameChars + 2));
  EXPECT_STREQ(root, L"\\\\srv\\share\\");
  EXPECT_FALSE(ShareRootPath(name, root, name.length + 1)) << "no room for the terminator";
}

// What the system would say about each letter, and how often it was asked.
class TableDriveFacts final : public DriveFacts {
 public:
  std::map<wchar_t, std::wstring> targets;
  std::map<wchar_t, UINT> types;
  int asked = 0;

  bool Target(wchar_t letter, wchar_t* out, size_t outChars) override {
    ++asked;
    auto found = targets.find(letter);
    if (found == targets.end() || found->second.size() + 1 > outChars) return false;
    wmemcpy(out, found->second.c_str(), found->second.size() + 1);
    return true;
  }
  UINT Type(wchar_t letter) override {
    ++asked;
    auto found = types.find(letter);
    return found == types.end() ? UINT(DRIVE_NO_ROOT_DIR) : found->second;
  }
};

TEST(ClassifyDrive, ResolvesASubstitutedDriveBeforeItsType) {
  TableDriveFacts facts;
  facts.targets = {{L'C', L"\\Device\\HarddiskVolume1"},
                   {L'M', L"\\Device\\LanmanRedirector\\;M:0000000000012345\\srv\\share"},
                   {L'S', L"\\??\\C:\\Users\\me\\work"},
                   {L'T', L"\\??\\UNC\\srv\\share\\dir"},
                   {L'U', L"\\??\\M:\\projects"},
                   {L'V', L"\\??\\S:\\deeper"},
                   {L'W', L"\\??\\X:\\loop"},
                   {L'X', L"\\??\\W:\\loop"}};
  facts.types = {{L'C', DRIVE_FIXED}, {L'M', DRIVE_REMOTE}, {L'S', DRIVE_FIXED},
                 {L'T', DRIVE_FIXED}, {L'U', DRIVE_FIXED}, {L'V', DRIVE_FIXED}};
  const struct {
    wchar_t letter;
    DriveKind kind;
    const char* why;
  } cases[] = {
      {L'C', DriveKind::kLocal, "a disk"},
      {L'M', DriveKind::kRemote, "a mapped network drive"},
      {L'm', DriveKind::kRemote, "the letter in either case"},
      {L'S', DriveKind::kLocal, "substituted for a local folder"},
      {L'T', DriveKind::kRemote, "substituted for a UNC path, whatever its own type says"},
      {L'U', DriveKind::kRemote, "substituted for a folder on a network drive"},
      {L'V', DriveKind::kLocal, "substituted for a substituted local drive"},
      {L'W', DriveKind::kLocal, "a loop of substitutions ends at the type"},
      {L'Q', DriveKind::kLocal, "no such drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ClassifyDrive(c.letter, facts), c.kind);
  }
}

TEST(DriveKindCache, AsksTheSystemOnceInItsTime) {
  TableDriveFacts facts;
  facts.targets = {{L'M', L"\\Device\\Mup\\srv\\share"}};
  facts.types = {{L'M', DRIVE_REMOTE}};
  DriveKindCache cache(facts);
  EXPECT_EQ(cache.Kind(L'M', 1000), DriveKind::kRemote);
  const int once = facts.asked;
  EXPECT_GT(once, 0);
  for (uint64_t t = 1000; t < 1000 + kDriveKindMs; t += 100) EXPECT_EQ(cache.Kind(L'm', t), DriveKind::kRemote);
  EXPECT_EQ(facts.asked, once) << "kept for its time";
  facts.types[L'M'] = DRIVE_FIXED;  // unmapped and reused for a disk
  EXPECT_EQ(cache.Kind(L'M', 1000 + kDriveKindMs), DriveKind::kLocal) << "asked again once the time is up";
  EXPECT_EQ(facts.asked, 2 * once);
  EXPECT_EQ(cache.Kind(L'1', 0), DriveKind::kLocal) << "not a letter";
}

// A substituted drive made here with DefineDosDeviceW, as subst does,
// standing for a UNC path: the path is remote under the drive's letter.
TEST(RemoteShareOf, ASubstitutedDriveForAShareIsRemote) {
  wchar_t letter = 0;
  const DWORD used = GetLogicalDrives();
  for (wchar_t l = L'P'; l <= L'Y' && letter == 0; ++l)
    if (!(used & (1u << (l - L'A')))) letter = l;
  if (letter == 0) GTEST_SKIP() << "no free drive letter between P: and Y:";
  const wchar_t device[] = {letter, L':', L'\0'};
  const wchar_t target[] = L"\\??\\UNC\\ssio-subst-server\\share";
  if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH, device, target))
    GTEST_SKIP() << "the platform makes no substituted drive (DefineDosDeviceW error " << GetLastError() << ")";
  wchar_t seen[MAX_PATH] = {};
  const bool resolves = QueryDosDeviceW(device, seen, MAX_PATH) != 0 && wcscmp(seen, target) == 0;
  ShareName name = {};
  const std::wstring path = std::wstring(device) + L"\\dir\\f.txt";
  const bool remote = RemoteShareOf(path.c_str(), name);
  DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device, target);
  if (!resolves) GTEST_SKIP() << "QueryDosDeviceW does not give back the substituted drive's target here";
  EXPECT_TRUE(remote);
  EXPECT_EQ(std::wstring(name.text, name.length), std::wstring(device));
}

}  // namespace
}  // namespace ssio::test

// Which paths count as network shares, and under which share name; how a
// drive letter is told (a substituted drive resolved first, a letter with
// no root here taken for a caller's own), and that its kind is asked of the
// system once in kDriveKindMs of the clock handed in, not per item.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <map>
#include <string>

#include "remote/RemoteVolume.h"
#include "support/SyncTree.h"

namespace ssio::test {
namespace {

class StillClock final : public RemoteClock {
 public:
  uint64_t now = 1000;
  int reads = 0;
  uint64_t NowMs() override {
    ++reads;
    return now;
  }
  DWORD RealWaitMs(uint64_t, uint64_t) override { return 0; }
};

// The system's answers, as the module asks them.
bool SystemShareOf(const wchar_t* path, ShareName& name) {
  SystemDriveFacts facts;
  DriveKindCache drives(facts);
  StillClock clock;
  return RemoteShareOf(path, drives, clock, name);
}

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
    const bool remote = SystemShareOf(c.path, name);
    EXPECT_EQ(remote, c.share != nullptr);
    if (remote && c.share != nullptr) {
      EXPECT_EQ(std::wstring(name.text, name.length), c.share);
    }
  }
  ShareName name = {};
  EXPECT_FALSE(SystemShareOf(nullptr, name));
}

TEST(RemoteShareOf, ANameTooLongIsCutButStaysRemote) {
  const std::wstring path = L"\\\\" + std::wstring(500, L's') + L"\\share\\f.txt";
  ShareName name = {};
  ASSERT_TRUE(PathShareOf(path.c_str(), name));
  EXPECT_LT(name.length, kShareNameChars);
  EXPECT_EQ(name.text[name.length], L'\0');
}

TEST(ShareRootPath, IsTheShareWithABackslash) {
  ShareName name = {};
  ASSERT_TRUE(PathShareOf(L"\\\\srv\\share\\dir", name));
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
  DWORD Attributes(const wchar_t*) override {
    ++asked;
    return INVALID_FILE_ATTRIBUTES;
  }
};

// Only a letter that is the same for every identity is local: one with no
// root in the process's view may be a caller's own network drive.
TEST(ClassifyDrive, ResolvesASubstitutedDriveAndTakesNoRootForRemote) {
  TableDriveFacts facts;
  facts.targets = {{L'C', L"\\Device\\HarddiskVolume1"},
                   {L'M', L"\\Device\\LanmanRedirector\\;M:0000000000012345\\srv\\share"},
                   {L'S', L"\\??\\C:\\Users\\me\\work"},
                   {L'T', L"\\??\\UNC\\srv\\share\\dir"},
                   {L'U', L"\\??\\M:\\projects"},
                   {L'V', L"\\??\\S:\\deeper"},
                   {L'W', L"\\??\\X:\\loop"},
                   {L'X', L"\\??\\W:\\loop"},
                   {L'E', L"\\Device\\Harddisk1\\DP(1)0-0+5"},
                   {L'F', L"\\Device\\CdRom0"},
                   {L'G', L"\\??\\E:\\photos"},
                   {L'H', L"\\??\\N:\\gone"},
                   {L'K', L"\\Device\\HarddiskVolume4"},
                   {L'R', L"\\Device\\Ramdisk"},
                   {L'Y', L"\\Device\\Strange"}};
  facts.types = {{L'C', DRIVE_FIXED}, {L'M', DRIVE_REMOTE}, {L'S', DRIVE_FIXED},  {L'T', DRIVE_FIXED},
                 {L'U', DRIVE_FIXED}, {L'V', DRIVE_FIXED},  {L'E', DRIVE_REMOVABLE}, {L'F', DRIVE_CDROM},
                 {L'G', DRIVE_FIXED}, {L'K', DRIVE_NO_ROOT_DIR}, {L'R', DRIVE_RAMDISK}, {L'Y', DRIVE_UNKNOWN}};
  const struct {
    wchar_t letter;
    DriveKind kind;
    const char* why;
  } cases[] = {
      {L'C', DriveKind::kLocal, "a disk"},
      {L'R', DriveKind::kLocal, "a RAM disk"},
      {L'M', DriveKind::kRemote, "a mapped network drive"},
      {L'm', DriveKind::kRemote, "the letter in either case"},
      {L'S', DriveKind::kLocal, "substituted for a local folder"},
      {L'T', DriveKind::kRemote, "substituted for a UNC path, whatever its own type says"},
      {L'U', DriveKind::kRemote, "substituted for a folder on a network drive"},
      {L'V', DriveKind::kLocal, "substituted for a substituted local drive"},
      {L'E', DriveKind::kRemovable, "a stick"},
      {L'F', DriveKind::kRemovable, "a disc"},
      {L'G', DriveKind::kRemovable, "substituted for a folder on a stick"},
      {L'H', DriveKind::kRemote, "substituted for a letter with no root here"},
      {L'W', DriveKind::kRemote, "a loop of substitutions leads nowhere certain"},
      {L'Q', DriveKind::kRemote, "no root here: maybe the caller's own drive"},
      {L'K', DriveKind::kRemote, "a target but no root folder"},
      {L'Y', DriveKind::kRemote, "a type the system does not know"},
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
  facts.targets[L'E'] = L"\\Device\\Harddisk1\\DP(1)0-0+5";
  facts.types[L'E'] = DRIVE_REMOVABLE;
  DriveKindCache cache(facts);
  EXPECT_EQ(cache.Kind(L'E', 1000), DriveKind::kRemovable);
  EXPECT_EQ(cache.Kind(L'E', 1001), DriveKind::kRemovable) << "the removable kind is kept too";
  facts.asked = 0;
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

// The clock handed in is read once per drive path and for no other path.
TEST(RemoteShareOf, ReadsTheClockOncePerDrivePathOnly) {
  TableDriveFacts facts;
  facts.targets = {{L'C', L"\\Device\\HarddiskVolume1"}};
  facts.types = {{L'C', DRIVE_FIXED}};
  DriveKindCache drives(facts);
  StillClock clock;
  ShareName name = {};
  EXPECT_FALSE(RemoteShareOf(L"C:\\dir\\f.txt", drives, clock, name));
  EXPECT_EQ(clock.reads, 1);
  EXPECT_TRUE(RemoteShareOf(L"\\\\srv\\share\\f", drives, clock, name));
  EXPECT_FALSE(RemoteShareOf(L"relative", drives, clock, name));
  EXPECT_EQ(clock.reads, 1);
  DriveKind kind = DriveKind::kRemote;
  EXPECT_TRUE(RemoteShareOf(L"Q:\\f", drives, clock, name, &kind)) << "no root here";
  EXPECT_EQ(kind, DriveKind::kRemote);
  EXPECT_EQ(std::wstring(name.text, name.length), L"Q:");
  clock.now += kDriveKindMs;
  const int asked = facts.asked;
  EXPECT_FALSE(RemoteShareOf(L"c:\\x", drives, clock, name, &kind));
  EXPECT_EQ(kind, DriveKind::kLocal);
  EXPECT_GT(facts.asked, asked) << "aged by the clock handed in";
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
  const bool remote = SystemShareOf(path.c_str(), name);
  DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device, target);
  if (!resolves) GTEST_SKIP() << "QueryDosDeviceW does not give back the substituted drive's target here";
  EXPECT_TRUE(remote);
  EXPECT_EQ(std::wstring(name.text, name.length), std::wstring(device));
}

}  // namespace
}  // namespace ssio::test

// Where an item may lead before anything follows it: links Explorer showed
// are remembered so that items below them are bounded under the link's
// name, and a link on a removable drive is declined without being asked.
// Drive facts are a table here; the module's own run end to end in
// RemoteQueriesTest.cpp.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "remote/LinkTable.h"
#include "remote/RemoteReach.h"
#include "support/SyncTree.h"

namespace ssio::test {
namespace {

constexpr DWORD kLinkFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

std::wstring Text(const ShareName& name) { return std::wstring(name.text, name.length); }

TEST(LinkTable, AnItemBelowARememberedLinkIsBelowIt) {
  LinkTable links;
  ShareName name = {};
  EXPECT_FALSE(links.Below(L"C:\\loc\\lnk\\root", name)) << "nothing remembered";
  ASSERT_TRUE(links.Remember(L"C:\\loc\\lnk"));
  ASSERT_TRUE(links.Remember(L"C:\\other\\Link2\\"));
  const struct {
    const wchar_t* path;
    const wchar_t* link;  // null: not below one
  } cases[] = {
      {L"C:\\loc\\lnk\\root", L"C:\\LOC\\LNK"},
      {L"C:\\loc\\lnk\\root\\deeper\\f.txt", L"C:\\LOC\\LNK"},
      {L"c:\\LOC\\Lnk\\x", L"C:\\LOC\\LNK"},
      {L"C:/loc/lnk/root", L"C:\\LOC\\LNK"},
      {L"C:\\loc\\lnk\\", L"C:\\LOC\\LNK"},
      {L"C:\\other\\link2\\a", L"C:\\OTHER\\LINK2"},
      {L"C:\\loc\\lnk", nullptr},  // the link itself is told by its attributes
      {L"C:\\loc\\lnk2\\root", nullptr},
      {L"C:\\loc\\ln", nullptr},
      {L"C:\\loc", nullptr},
      {L"D:\\loc\\lnk\\root", nullptr},
      {L"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    ShareName found = {};
    EXPECT_EQ(links.Below(c.path, found), c.link != nullptr);
    if (c.link != nullptr) {
      EXPECT_EQ(Text(found), c.link);
    }
  }
  EXPECT_FALSE(links.Below(nullptr, name));
}

TEST(LinkTable, KeepsTheNewestLinksAndNoneTooLong) {
  LinkTable links;
  ShareName name = {};
  const std::wstring tooLong = L"C:\\" + std::wstring(kLinkChars, L'a');
  EXPECT_FALSE(links.Remember(tooLong.c_str()));
  EXPECT_FALSE(links.Below((tooLong + L"\\x").c_str(), name));
  EXPECT_FALSE(links.Remember(L""));
  for (size_t i = 0; i < kLinkSlots + 5; ++i) ASSERT_TRUE(links.Remember((L"C:\\l" + std::to_wstring(i)).c_str()));
  for (size_t i = 0; i < kLinkSlots + 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(links.Below((L"C:\\l" + std::to_wstring(i) + L"\\x").c_str(), name), i >= 5) << "the oldest go first";
  }
  // Shown again, a link takes no slot of its own: the other links stay.
  for (int again = 0; again < 100; ++again) ASSERT_TRUE(links.Remember(L"C:\\l10"));
  EXPECT_TRUE(links.Below(L"C:\\l5\\x", name));
}

// Readers never see a slot half written: a link written over a shorter
// one would, read half-way, give a prefix of it that is no link (C:\P for
// C:\P\Q written over C:\R), and every name a reader is given must be a
// link that was remembered.
TEST(LinkTable, ReadersNeverSeeAHalfWrittenLink) {
  LinkTable links;
  const std::wstring link = L"C:\\P\\Q";
  std::atomic<bool> stop{false};
  std::atomic<long> wrong{0}, found{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!stop) {
        ShareName name = {};
        if (!links.Below(L"C:\\P\\Q\\x", name)) continue;
        found++;
        if (Text(name) != L"C:\\P\\Q") wrong++;
      }
    });
  // Short links of four characters fill the slots, and the long one is
  // written again over one of them each time it has gone.
  const wchar_t shortNames[] = L"ABCDEFGHIJKLMNORSTUVWXYZ0123456789";
  for (int i = 0; i < 100000; ++i) {
    const wchar_t shortLink[] = {L'C', L':', L'\\', shortNames[i % 34], L'\0'};
    links.Remember(shortLink);
    links.Remember(link.c_str());
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0) << "of " << found.load() << " names read";
  EXPECT_GT(found.load(), 0) << "the readers saw the link at all";
}

// A table of what the system would say, with each question counted.
class FakeFacts final : public DriveFacts {
 public:
  std::map<wchar_t, UINT> types;
  std::map<std::wstring, DWORD> attributes;
  int attributeQueries = 0;

  bool Target(wchar_t letter, wchar_t* out, size_t outChars) override {
    if (types.find(letter) == types.end() || outChars < 24) return false;
    wcscpy(out, L"\\Device\\HarddiskVolume9");
    return true;
  }
  UINT Type(wchar_t letter) override { return types.count(letter) ? types[letter] : UINT(DRIVE_NO_ROOT_DIR); }
  DWORD Attributes(const wchar_t* path) override {
    ++attributeQueries;
    auto found = attributes.find(path);
    return found == attributes.end() ? INVALID_FILE_ATTRIBUTES : found->second;
  }
};

class StillClock final : public RemoteClock {
 public:
  uint64_t NowMs() override { return 5000; }
  DWORD RealWaitMs(uint64_t, uint64_t) override { return 0; }
};

TEST(RemoteReach, BoundsLinksAndWhatLiesBelowThemAndDeclinesAStick) {
  FakeFacts facts;
  facts.types = {{L'C', DRIVE_FIXED}, {L'E', DRIVE_REMOVABLE}, {L'F', DRIVE_CDROM}};
  facts.attributes = {{L"E:\\unknown-link", kLinkFolder}, {L"E:\\folder", FILE_ATTRIBUTE_DIRECTORY}};
  StillClock clock;
  RemoteReach reach(facts, clock);
  // In order: what an item answers depends on the links shown before it.
  const struct {
    const wchar_t* path;
    DWORD attributes;
    Reach reach;
    const wchar_t* name;
    int attributeQueries;  // asked of the system for this item
    const char* why;
  } cases[] = {
      {L"C:\\loc\\lnk\\root", INVALID_FILE_ATTRIBUTES, Reach::kLocal, nullptr, 0, "no link shown yet: not known"},
      {L"C:\\loc\\lnk", kLinkFolder, Reach::kShare, L"C:\\loc\\lnk", 0, "the link itself"},
      {L"C:\\loc\\lnk\\root", FILE_ATTRIBUTE_DIRECTORY, Reach::kShare, L"C:\\LOC\\LNK", 0, "below the link shown"},
      {L"C:\\loc\\lnk\\root\\f.txt", 0, Reach::kShare, L"C:\\LOC\\LNK", 0, "a Done item below it"},
      {L"C:\\loc\\plain", FILE_ATTRIBUTE_DIRECTORY, Reach::kLocal, nullptr, 0, "beside it"},
      {L"C:\\loc\\file-link", FILE_ATTRIBUTE_REPARSE_POINT, Reach::kShare, L"C:\\loc\\file-link", 0,
       "a file link is bounded"},
      {L"C:\\loc\\file-link\\x", 0, Reach::kLocal, nullptr, 0, "but not remembered: no item lies below a file"},
      {L"C:\\local", INVALID_FILE_ATTRIBUTES, Reach::kLocal, nullptr, 0, "a fixed disk is not asked"},
      {L"E:\\lnk", kLinkFolder, Reach::kDecline, nullptr, 0, "a link on a stick: not followed"},
      {L"E:\\lnk\\root", FILE_ATTRIBUTE_DIRECTORY, Reach::kShare, L"E:\\LNK", 0, "opened by the user: bounded"},
      {L"F:\\disc-link", FILE_ATTRIBUTE_REPARSE_POINT, Reach::kDecline, nullptr, 0, "a link on a disc"},
      {L"E:\\unknown-link", INVALID_FILE_ATTRIBUTES, Reach::kDecline, nullptr, 1, "attributes asked of the item"},
      {L"E:\\unknown-link\\in", INVALID_FILE_ATTRIBUTES, Reach::kShare, L"E:\\UNKNOWN-LINK", 0,
       "remembered from that answer"},
      {L"E:\\folder", INVALID_FILE_ATTRIBUTES, Reach::kLocal, nullptr, 1, "no link: decided as before"},
      {L"E:\\folder", FILE_ATTRIBUTE_DIRECTORY, Reach::kLocal, nullptr, 0, "Explorer's attributes are enough"},
      {L"E:\\missing", INVALID_FILE_ATTRIBUTES, Reach::kLocal, nullptr, 1, "nothing there"},
      {L"Q:\\x", 0, Reach::kShare, L"Q:", 0, "a letter with no root here"},
      {L"\\\\srv\\share\\lnk", kLinkFolder, Reach::kShare, L"\\\\srv\\share", 0, "on a share, the share's bound"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ShareName name = {};
    const int before = facts.attributeQueries;
    EXPECT_EQ(reach.Of(c.path, c.attributes, name), c.reach);
    if (c.name != nullptr) {
      EXPECT_EQ(Text(name), c.name);
    }
    EXPECT_EQ(facts.attributeQueries - before, c.attributeQueries);
  }
  ShareName name = {};
  EXPECT_TRUE(reach.ShareOf(L"C:\\loc\\lnk\\root", name)) << "the status query sees the link too";
  EXPECT_EQ(Text(name), L"C:\\LOC\\LNK");
  EXPECT_EQ(reach.Of(nullptr, 0, name), Reach::kLocal);
}

}  // namespace
}  // namespace ssio::test

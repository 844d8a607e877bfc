/*
 * Checks opening a registry key and the three ways of reading a value from it: ReadDword,
 * ReadLeadingDword and ReadString. The fixture sets up the hive and two keys before each test. The
 * main test stores every row of kStored through a writable key, then opens the key again for
 * reading and runs all three reads on each row. Along with each result it checks the output
 * variable, which must be untouched after a failure.
 */
#include "win/RegistryKey.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/RedirectedHive.h"
#include "support/SyncTree.h"

namespace ssio {
namespace {

class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the writes: if it fails, SetUp ends with nothing written under
    // HKEY_LOCAL_MACHINE, and gtest skips the test body.
    ASSERT_TRUE(hive.Ok());
    ASSERT_TRUE(test::SetDword(HKEY_LOCAL_MACHINE, L"Software\\A", L"v", 1));
    ASSERT_TRUE(test::SetDword(HKEY_LOCAL_MACHINE, L"Software\\B", L"v", 2));
  }
  test::RedirectedHive hive{HKEY_LOCAL_MACHINE};
};

TEST_F(RegistryKeyTest, AKeyThatCannotBeOpenedIsEmpty) {
  RegistryKey key = OpenKeyForRead(HKEY_LOCAL_MACHINE, L"Software\\Missing");
  EXPECT_FALSE(key);
  EXPECT_EQ(key.Get(), nullptr);
}

TEST_F(RegistryKeyTest, OpensForReadingOnly) {
  RegistryKey key = OpenKeyForRead(HKEY_LOCAL_MACHINE, L"Software\\A");
  ASSERT_TRUE(key);
  DWORD value = 7;
  // The key itself is open, so the failure comes from its access rights. Any error code will do.
  EXPECT_NE(RegSetValueExW(key.Get(), L"w", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
}

// One stored value of each shape the reads meet, and what each read makes
// of it. A failed read leaves the caller's value as it was (7, "kept").
struct StoredValue {
  const wchar_t* name;
  DWORD type;
  std::string bytes;  // as stored
  // ReadDword wants both the type REG_DWORD and all four bytes: the two-byte REG_DWORD row fails
  // like a wrong type.
  LONG dwordResult;
  DWORD dword;
  // ReadLeadingDword takes the first four bytes of any type, lowest byte first, and fills missing
  // ones with zero. The bytes 05 01 give 0x105, the eight-byte row gives 0x04030201, and "C:" as
  // wide text gives 0x3A0043.
  LONG leadingResult;
  DWORD leading;
  // ReadString takes REG_SZ and REG_EXPAND_SZ. It drops the terminator and leaves %APPDATA%
  // unexpanded.
  LONG stringResult;
  std::wstring text;
};

// The caller counts the units, so a row can include the terminator or leave it out: 2 units for
// "0" with its zero, 3 for "abc" without.
std::string Wide(const wchar_t* text, size_t units) {
  return std::string(reinterpret_cast<const char*>(text), units * sizeof(wchar_t));
}

const StoredValue kStored[] = {
    {L"dword", REG_DWORD, std::string("\x05\x00\x00\x00", 4), ERROR_SUCCESS, 5, ERROR_SUCCESS, 5,
     ERROR_UNSUPPORTED_TYPE, L"kept"},
    {L"zero", REG_DWORD, std::string(4, '\0'), ERROR_SUCCESS, 0, ERROR_SUCCESS, 0, ERROR_UNSUPPORTED_TYPE, L"kept"},
    {L"short dword", REG_DWORD, std::string("\x05\x01", 2), ERROR_UNSUPPORTED_TYPE, 7, ERROR_SUCCESS, 0x105,
     ERROR_UNSUPPORTED_TYPE, L"kept"},
    {L"qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), ERROR_UNSUPPORTED_TYPE, 7,
     ERROR_SUCCESS, 0x04030201, ERROR_UNSUPPORTED_TYPE, L"kept"},
    {L"text", REG_SZ, Wide(L"0\0", 2), ERROR_UNSUPPORTED_TYPE, 7, ERROR_SUCCESS, 0x30, ERROR_SUCCESS, L"0"},
    {L"long text", REG_SZ, Wide(L"C:\\Some\\Folder\0", 15), ERROR_UNSUPPORTED_TYPE, 7, ERROR_SUCCESS, 0x3A0043,
     ERROR_SUCCESS, L"C:\\Some\\Folder"},
    {L"unterminated", REG_SZ, Wide(L"abc", 3), ERROR_UNSUPPORTED_TYPE, 7, ERROR_SUCCESS, 0x620061, ERROR_SUCCESS,
     L"abc"},
    {L"empty text", REG_SZ, std::string(), ERROR_UNSUPPORTED_TYPE, 7, ERROR_SUCCESS, 0, ERROR_SUCCESS, L""},
    {L"expandable", REG_EXPAND_SZ, Wide(L"%APPDATA%\0", 10), ERROR_UNSUPPORTED_TYPE, 7, ERROR_SUCCESS, 0x410025,
     ERROR_SUCCESS, L"%APPDATA%"},
    {L"binary", REG_BINARY, std::string("\x01", 1), ERROR_UNSUPPORTED_TYPE, 7, ERROR_SUCCESS, 1,
     ERROR_UNSUPPORTED_TYPE, L"kept"},
};

TEST_F(RegistryKeyTest, ReadsEachValueAsItsReadSaysAndKeepsTheOutputOnFailure) {
  RegistryKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Values", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, key.Put(), nullptr),
            ERROR_SUCCESS);
  for (const StoredValue& stored : kStored) {
    ASSERT_EQ(RegSetValueExW(key.Get(), stored.name, 0, stored.type, reinterpret_cast<const BYTE*>(stored.bytes.data()),
                             DWORD(stored.bytes.size())),
              ERROR_SUCCESS);
  }
  // Reads through a second key, which shows that the access OpenKeyForRead asks for is enough for
  // all three reads.
  RegistryKey reader = OpenKeyForRead(HKEY_LOCAL_MACHINE, L"Software\\Values");
  ASSERT_TRUE(reader);
  for (const StoredValue& stored : kStored) {
    SCOPED_TRACE(test::Utf8(stored.name));
    // Set again for every row, so a value left by the row before cannot pass for this one's.
    DWORD dword = 7;
    EXPECT_EQ(ReadDword(reader.Get(), stored.name, &dword), stored.dwordResult);
    EXPECT_EQ(dword, stored.dword);
    DWORD leading = 7;
    EXPECT_EQ(ReadLeadingDword(reader.Get(), stored.name, &leading), stored.leadingResult);
    EXPECT_EQ(leading, stored.leading);
    std::wstring text = L"kept";
    EXPECT_EQ(ReadString(reader.Get(), stored.name, &text), stored.stringResult);
    EXPECT_EQ(text, stored.text);
  }
  DWORD dword = 7;
  DWORD leading = 7;
  std::wstring text = L"kept";
  EXPECT_EQ(ReadDword(reader.Get(), L"absent", &dword), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadLeadingDword(reader.Get(), L"absent", &leading), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadString(reader.Get(), L"absent", &text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(dword, 7u);
  EXPECT_EQ(leading, 7u);
  EXPECT_EQ(text, L"kept");
}

}  // namespace
}  // namespace ssio

// The doctor on an item of a network share that stopped answering: it asks
// as Explorer's module does, within the bounded wait, names the share and
// when it is tried again, and asks it nothing more. Run against the test
// share (tests/support/share-fixture.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/ScratchDir.h"
#include "support/TestShare.h"
#include "win/UniqueHandle.h"

namespace ssio::test {
namespace {

std::string ReadAll(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  std::string text;
  if (!file) return text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &bytes[0], size, nullptr, nullptr);
  return bytes;
}

TEST(DoctorOnAShare, ADeadShareIsNamedWithItsNextProbe) {
  TestShare share;
  if (share.Status() == TestShare::State::kUnavailable) GTEST_SKIP() << Utf8(share.Why());
  ASSERT_EQ(share.Status(), TestShare::State::kServes) << Utf8(share.Why());
  const std::wstring folder = share.Local() + L"\\team";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::wstring item = share.Unc(folder);

  ScratchDir scratch;
  const std::wstring outPath = scratch.Path() + L"\\why.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle out(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(out);

  ASSERT_TRUE(share.Kill());
  std::wstring commandLine = L"\"" + ProgramFolder() + L"\\SyncOverlayDoctor.exe\" why \"" + item + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out.Get();
  startup.hStdError = out.Get();
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info));
  UniqueHandle process(info.hProcess), thread(info.hThread);
  out.Reset();
  // Under Wine a process's exit waits for a call still blocked in the share,
  // so the share answers again before the doctor can end. A doctor that had
  // waited on the share itself would then see a healthy one and never name it.
  Sleep(3000);
  ASSERT_TRUE(share.AnswerAtOnce());
  ASSERT_EQ(WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);

  const std::string text = ReadAll(outPath);
  EXPECT_EQ(code, 1u) << text;
  std::string lower = text, root = Utf8(share.Root());
  for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
  for (char& c : root) c = char(tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("finding: the network share " + root + " has not answered since"), std::string::npos) << text;
  EXPECT_NE(text.find("the share is tried again at"), std::string::npos) << text;
}

}  // namespace
}  // namespace ssio::test

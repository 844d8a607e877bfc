// The doctor on a network share that stopped answering: every command
// bounds what it asks the share, names the share in a finding, and the
// process ends while the share is still dead (Wine's process exit would
// otherwise wait for the call still blocked there). Run against the test
// share (tests/support/share-fixture.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/ScratchDir.h"
#include "support/TestShare.h"
#include "win/UniqueHandle.h"

namespace ssio::test {
namespace {

// Well above the doctor's own limits (2 s a question, 10 s a listing), far
// below the share's death.
constexpr DWORD kExitWithinMs = 45000;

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

std::string Lower(std::string text) {
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

struct Outcome {
  bool exited = false;
  DWORD code = 0;
  std::string text;  // standard output and error
};

// A doctor started with arguments, its output going to a file of scratch.
struct Started {
  UniqueHandle process;
  std::wstring outPath;
};

Started StartDoctor(const std::wstring& arguments, const ScratchDir& scratch, const wchar_t* name) {
  Started started;
  started.outPath = scratch.Path() + L"\\" + name + L".txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle out(CreateFileW(started.outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
  if (!out) return started;
  std::wstring commandLine = L"\"" + ProgramFolder() + L"\\SyncOverlayDoctor.exe\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out.Get();
  startup.hStdError = out.Get();
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
    return started;
  started.process.Reset(info.hProcess);
  UniqueHandle thread(info.hThread);
  return started;
}

// Whether the doctor ended by the deadline (a GetTickCount64 value) while
// the share is still dead, and what it said.
Outcome Finish(const Started& started, ULONGLONG deadline) {
  Outcome outcome;
  if (!started.process) return outcome;
  const ULONGLONG now = GetTickCount64();
  const DWORD wait = now < deadline ? DWORD(deadline - now) : 0;
  outcome.exited = WaitForSingleObject(started.process.Get(), wait) == WAIT_OBJECT_0;
  GetExitCodeProcess(started.process.Get(), &outcome.code);
  outcome.text = ReadAll(started.outPath);
  return outcome;
}

TEST(DoctorOnAShare, EveryCommandNamesADeadShareAndEndsWhileItIsDead) {
  TestShare share;
  if (share.Status() == TestShare::State::kUnavailable) GTEST_SKIP() << Utf8(share.Why());
  ASSERT_EQ(share.Status(), TestShare::State::kServes) << Utf8(share.Why());
  const std::wstring folder = share.Local() + L"\\team";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\docs").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  UniqueHandle file(CreateFileW((folder + L"\\docs\\a.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  file.Reset();
  const std::wstring unc = share.Unc(folder);
  const std::string named = "finding: the network share " + Lower(Utf8(share.Root())) + " did not answer within";

  ScratchDir scratch;
  ASSERT_TRUE(share.Kill());
  struct Case {
    const wchar_t* name;
    std::wstring arguments;
    DWORD code;
  };
  const Case cases[] = {
      {L"why", L"why \"" + unc + L"\\docs\\a.txt\"", 1},
      {L"tree", L"why --tree \"" + unc + L"\"", 1},
      {L"render", L"render \"" + unc + L"\" --out \"" + scratch.Path() + L"\\team.png\"", 1},
      {L"bundle", L"bundle --out \"" + scratch.Path() + L"\\support\" \"" + unc + L"\\docs\\a.txt\"", 0},
  };
  // All four at once: each waits on the dead share, none needs the others.
  const ULONGLONG deadline = GetTickCount64() + kExitWithinMs;
  std::vector<Started> started;
  for (const Case& c : cases) started.push_back(StartDoctor(c.arguments, scratch, c.name));
  std::vector<Outcome> outcomes;
  for (const Started& s : started) outcomes.push_back(Finish(s, deadline));
  // Only now does the share answer again: every run above had to end on its own.
  ASSERT_TRUE(share.AnswerAtOnce());
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const Case& c = cases[i];
    const Outcome& outcome = outcomes[i];
    EXPECT_TRUE(outcome.exited) << Utf8(c.name) << " did not end while the share was dead: " << outcome.text;
    EXPECT_EQ(outcome.code, c.code) << Utf8(c.name) << ": " << outcome.text;
    if (c.code == 1) {
      EXPECT_NE(Lower(outcome.text).find(named), std::string::npos) << Utf8(c.name) << ": " << outcome.text;
      EXPECT_EQ(outcome.text.find("Nothing needs doing"), std::string::npos) << Utf8(c.name) << ": " << outcome.text;
    }
  }
  // The bundle's why says the same.
  const std::string why = ReadAll(scratch.Path() + L"\\support\\why.txt");
  EXPECT_NE(Lower(why).find(named), std::string::npos) << why;
}

}  // namespace
}  // namespace ssio::test

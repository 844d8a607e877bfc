// Appends from several processes to one log file: no line lost, none torn.
#include "log/AppendLock.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <thread>

#include "LogFolder.h"
#include "win/UniqueHandle.h"
#include "log/DiagnosticLog.h"

namespace ssio::test {
namespace {

TEST(AppendLock, NameIsAShortLocalObjectNameKeyedOnThePath) {
  std::wstring name = AppendLockName(L"C:\\Users\\a\\AppData\\Roaming\\Veltaro Sync\\ShellExtIO.log");
  EXPECT_EQ(name.rfind(L"Local\\", 0), 0u);
  EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos);
  EXPECT_EQ(name, AppendLockName(L"C:\\Users\\a\\AppData\\Roaming\\Veltaro Sync\\ShellExtIO.log"));
  EXPECT_NE(name, AppendLockName(L"C:\\Users\\b\\AppData\\Roaming\\Veltaro Sync\\ShellExtIO.log"));
  EXPECT_LT(AppendLockName(std::wstring(40000, L'x')).size(), size_t(MAX_PATH));
}

// A host that holds the lock and never lets go (suspended in a debugger, say)
// must not stop the others: their lines are still written.
TEST(AppendLock, AHolderThatNeverLetsGoDoesNotStopTheLog) {
  LogFolder folder;
  ASSERT_TRUE(folder.Ok());
  UniqueHandle taken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread holder([&] {
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, AppendLockName(folder.LogPath()).c_str()));
    WaitForSingleObject(mutex.Get(), INFINITE);
    SetEvent(taken.Get());
    WaitForSingleObject(done.Get(), INFINITE);
    ReleaseMutex(mutex.Get());
  });
  WaitForSingleObject(taken.Get(), INFINITE);
  EnsureLogCreated();
  for (int i = 0; i < 20; ++i) LogMessage(L"stuck %d", i);
  SetEvent(done.Get());
  holder.join();
  LogMessage(L"free");
  DestroyLog();

  LogContent log = ReadLog(folder.LogPath());
  EXPECT_TRUE(log.wellFormed);
  ASSERT_EQ(log.lines.size(), 23u);
  EXPECT_EQ(MessageOf(log.lines[20]), L"stuck 19");
  EXPECT_EQ(MessageOf(log.lines[21]), L"free");
}

class Process {
 public:
  explicit Process(std::wstring commandLine) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      return;
    m_process.Reset(info.hProcess);
    m_thread.Reset(info.hThread);
  }
  // A writer still running when the test ends (it failed) is stopped, so
  // it holds no file of the scratch folder.
  ~Process() {
    if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) TerminateProcess(m_process.Get(), 1);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return m_process.IsValid(); }
  HANDLE Handle() const { return m_process.Get(); }
  DWORD Wait(DWORD milliseconds) {
    if (WaitForSingleObject(m_process.Get(), milliseconds) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 1;
    GetExitCodeProcess(m_process.Get(), &code);
    return code;
  }

 private:
  UniqueHandle m_process;
  UniqueHandle m_thread;
};

// Log writers in processes of their own (log-writer.exe), each writing
// lines lines after it has the log open and the go signal is given.
class Writers {
 public:
  Writers(const LogFolder& folder, const std::wstring& prefix, std::vector<const wchar_t*> names, int lines)
      : m_goName(prefix + L"-go") {
    m_go.Reset(CreateEventW(nullptr, TRUE, FALSE, m_goName.c_str()));
    for (const wchar_t* name : names) {
      std::wstring readyName = prefix + L"-ready-" + name;
      m_ready.emplace_back(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
      m_writers.push_back(std::make_unique<Process>(L"\"" + ProgramFolder() + L"\\log-writer.exe\" \"" +
                                                    folder.AppData() + L"\" " + name + L" " + std::to_wstring(lines) +
                                                    L" " + readyName + L" " + m_goName));
    }
  }

  // Every writer started and has the file open, before any writes a line.
  ::testing::AssertionResult AllReady() const {
    if (!m_go) return ::testing::AssertionFailure() << "no go event";
    for (size_t i = 0; i < m_writers.size(); ++i) {
      if (!m_writers[i]->Started()) return ::testing::AssertionFailure() << "writer " << i << " did not start";
      HANDLE either[] = {m_ready[i].Get(), m_writers[i]->Handle()};
      if (WaitForMultipleObjects(2, either, FALSE, 60000) != WAIT_OBJECT_0)
        return ::testing::AssertionFailure() << "writer " << i << " not ready";
    }
    return ::testing::AssertionSuccess();
  }
  void Go() const { SetEvent(m_go.Get()); }

  Process& operator[](size_t i) { return *m_writers[i]; }
  size_t size() const { return m_writers.size(); }

 private:
  std::wstring m_goName;
  UniqueHandle m_go;
  std::vector<UniqueHandle> m_ready;
  std::vector<std::unique_ptr<Process>> m_writers;
};

// Two hosts logging at once, as Explorer and a program with a file dialog
// do: every line of each arrives exactly once, whole, in its own order.
TEST(AppendLock, TwoProcessesWritingAtOnceLoseAndTearNoLine) {
  constexpr int kLines = 2000;
  LogFolder folder;
  ASSERT_TRUE(folder.Ok());
  Writers writers(folder, L"ssio-log-writers-" + std::to_wstring(GetCurrentProcessId()), {L"A", L"B"}, kLines);
  // Both have the file open before either writes a line.
  ASSERT_TRUE(writers.AllReady());
  writers.Go();
  for (size_t i = 0; i < writers.size(); ++i) EXPECT_EQ(writers[i].Wait(120000), 0u);

  LogContent log = ReadLog(folder.LogPath());
  EXPECT_TRUE(log.wellFormed);
  const std::wregex shape(
      LR"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(log-writer\.exe:(\d+)\) (?:(=== start ===|==== end ====)|([AB]) line (\d+) C:\\Users\\someone\\Veltaro Sync\\Projects\\Quarterly report\\draft-final-v2\.docx))");
  std::map<std::wstring, int> nextLine;  // per writer name
  std::map<std::wstring, int> markers;
  int torn = 0;
  int outOfOrder = 0;
  for (const std::wstring& line : log.lines) {
    std::wsmatch match;
    if (!std::regex_match(line, match, shape)) {
      ++torn;
      continue;
    }
    if (match[2].matched) {
      ++markers[match[2].str()];
      continue;
    }
    int number = std::stoi(match[4].str());
    int& expected = nextLine[match[3].str()];
    if (number != expected) ++outOfOrder;
    expected = number + 1;
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_EQ(nextLine[L"A"], kLines);
  EXPECT_EQ(nextLine[L"B"], kLines);
  EXPECT_EQ(markers[L"=== start ==="], 2);
  EXPECT_EQ(markers[L"==== end ===="], 2);
  EXPECT_EQ(log.lines.size(), size_t(2 * kLines + 4));
}


// Four hosts logging across the roll limit, one of them killed on the way
// (maybe holding the lock, maybe inside the roll): the file is rolled once,
// the others follow into the new file, and every line written arrives
// exactly once, in its writer's order, in .old or in the new file.
TEST(AppendLock, FourProcessesAcrossTheRollOneKilledLoseNoLineAndRollOnce) {
  constexpr int kLines = 1500;
  LogFolder folder;
  ASSERT_TRUE(folder.Ok());
  // Well-formed filler just below the limit: its last unit is a CR LF, so
  // the lines written after it start on a line of their own.
  const unsigned long long filled = kLogRollSize - 512 * 1024;
  ASSERT_TRUE(MakeFileOfSize(folder.LogPath(), filled - 4));
  {
    UniqueHandle file(CreateFileW(folder.LogPath().c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(file.Get(), L"\r\n", 4, &wrote, nullptr));
  }
  Writers writers(folder, L"ssio-log-rollers-" + std::to_wstring(GetCurrentProcessId()), {L"A", L"B", L"C", L"D"},
                  kLines);
  ASSERT_TRUE(writers.AllReady());
  writers.Go();
  // Killed once the roll has begun, a third of the way in: it may be
  // inside a line, holding the lock, or not yet following.
  for (int i = 0; i < 12000 && FileSize(folder.OldLogPath()) < 0; ++i) Sleep(5);
  ASSERT_TRUE(TerminateProcess(writers[3].Handle(), 9));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(writers[i].Wait(120000), 0u);
  writers[3].Wait(60000);

  const long long oldSize = FileSize(folder.OldLogPath());
  ASSERT_GT(oldSize, static_cast<long long>(kLogRollSize)) << "no roll";
  ASSERT_LT(FileSize(folder.LogPath()), static_cast<long long>(kLogRollSize));
  EXPECT_EQ(ReadTail(folder.OldLogPath(), 4), L"\r\n");
  std::wstring oldTail = ReadTail(folder.OldLogPath(), static_cast<unsigned>(oldSize - filled));
  ASSERT_EQ(oldTail.size() * 2, static_cast<size_t>(oldSize - filled));

  std::vector<std::wstring> lines;
  for (size_t start = 0; start < oldTail.size();) {
    size_t end = oldTail.find(L"\r\n", start);
    ASSERT_NE(end, std::wstring::npos) << "the full file does not end with a whole line";
    lines.push_back(oldTail.substr(start, end - start));
    start = end + 2;
  }
  const size_t oldLines = lines.size();
  LogContent fresh = ReadLog(folder.LogPath());
  EXPECT_TRUE(fresh.wellFormed);
  lines.insert(lines.end(), fresh.lines.begin(), fresh.lines.end());

  const std::wregex shape(
      LR"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(log-writer\.exe:(\d+)\) (?:(=== start ===|==== end ====)|([ABCD]) line (\d+) C:\\Users\\someone\\Veltaro Sync\\Projects\\Quarterly report\\draft-final-v2\.docx))");
  std::map<std::wstring, int> nextLine;
  int torn = 0;
  int outOfOrder = 0;
  int endsInOld = 0;
  int endsInNew = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::wsmatch match;
    if (!std::regex_match(lines[i], match, shape)) {
      ++torn;
      continue;
    }
    if (match[2].matched) {
      if (match[2].str() == L"==== end ====") ++(i < oldLines ? endsInOld : endsInNew);
      continue;
    }
    int number = std::stoi(match[4].str());
    int& expected = nextLine[match[3].str()];
    if (number != expected) ++outOfOrder;
    expected = number + 1;
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(outOfOrder, 0);
  for (const wchar_t* name : {L"A", L"B", L"C"}) EXPECT_EQ(nextLine[name], kLines) << name;
  EXPECT_LT(nextLine[L"D"], kLines) << "the killed writer was not stopped on the way";
  // One roll: the one end marker of the process that rolled closes the full
  // file; the others followed without one, and end the new file at exit.
  EXPECT_EQ(endsInOld, 1);
  EXPECT_EQ(endsInNew, 3);
}

}  // namespace
}  // namespace ssio::test

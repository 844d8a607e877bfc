/*
 * Builds a support bundle in memory and writes it out. GatherBundle makes a list of named byte
 * strings: some are put together in this process (registry values, raw records, versions), the
 * others are the captured output of this same program, started again by RunSelf. WriteBundle then
 * either has ZipStored turn the list into one archive, or makes a folder and writes the files one
 * by one. Gathering goes on when a part fails: a child that cannot be started leaves an empty
 * file, and a share that does not answer leaves a line saying so.
 */
#include "doctor/Bundle.h"

#include <windows.h>

#include <cstdint>
#include <memory>

#include "doctor/Bounded.h"
#include "doctor/Console.h"
#include "doctor/Json.h"
#include "doctor/OurHandlers.h"
#include "doctor/OutputFile.h"
#include "doctor/RegistryNames.h"
#include "doctor/RegistryRead.h"
#include "doctor/RecordFacts.h"
#include "doctor/ShareWatch.h"
#include "doctor/Slots.h"
#include "overlay/SyncFolderLayout.h"
#include "log/SettingsRoot.h"
#include "win/UniqueHandle.h"

namespace ssio::doctor {
namespace {

// One doctor run inside a bundle: a tree of 100,000 items fits.
constexpr DWORD kChildLimitMs = 300000;
// How long the reader gets to empty the pipe once the child has ended or was stopped.
constexpr DWORD kDrainMs = 1000;

// Quotes one argument the way the C runtime splits a command line, where backslashes are special
// just before a quote. They are therefore counted and held back until the next character tells
// which case it is. One backslash and a quote come out as three backslashes and a quote.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// This doctor run again with arguments; its standard output (and error,
// for a text report) as bytes.
std::string RunSelf(const std::vector<std::wstring>& arguments, bool withErrors) {
  wchar_t self[MAX_PATH * 2] = {};
  if (GetModuleFileNameW(nullptr, self, MAX_PATH * 2) == 0) return std::string();
  std::wstring line = Quoted(self);
  for (const std::wstring& argument : arguments) line += L" " + Quoted(argument);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return std::string();
  UniqueHandle reader(readEnd), writer(writeEnd);
  // CreatePipe made both ends inheritable. The child needs just the write end, so the read end is
  // taken out of inheritance before the child is created.
  SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writer.Get();
  // A JSON run keeps its errors out of the pipe, since a message in the middle would spoil the
  // object. They go to this doctor's own standard error.
  startup.hStdError = withErrors ? writer.Get() : GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant. Handle inheritance must be on for the pipe's write end to reach the child.
  if (!CreateProcessW(self, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
    return std::string();
  UniqueHandle thread(process.hThread), child(process.hProcess);
  writer.Reset();  // the child holds the only write end now, so its exit ends the read
  // Each doctor bounds its own questions; this bounds the doctor, so a
  // bundle is written whatever one of them meets. The read ends with the
  // child, not with the pipe: a worker it left blocked on a dead share may
  // keep a write end open.
  struct Output {
    // Guards bytes: the reader may still be appending when the text is copied out below.
    SRWLOCK lock = SRWLOCK_INIT;
    std::string bytes;
  };
  // The reader can outlast this function, as the wait for it has a limit. The buffer, the pipe's
  // read end and the event are therefore shared with it and not kept on this stack.
  auto output = std::make_shared<Output>();
  auto shared = std::make_shared<UniqueHandle>(std::move(reader));
  auto drained = std::make_shared<UniqueHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  RunBounded(0, [shared, output, drained] {
    char buffer[65536];
    DWORD got = 0;
    // ReadFile fails once the last write end is closed and the pipe is empty, which is the normal
    // end of this loop.
    while (ReadFile(shared->Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      AcquireSRWLockExclusive(&output->lock);
      output->bytes.append(buffer, got);
      ReleaseSRWLockExclusive(&output->lock);
    }
    SetEvent(drained->Get());
    return 0;
  });
  bool ended = WaitForSingleObject(child.Get(), kChildLimitMs) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(child.Get(), 1);
  // What the child wrote is in the pipe once it has ended.
  WaitForSingleObject(drained->Get(), kDrainMs);
  AcquireSRWLockExclusive(&output->lock);
  std::string bytes = output->bytes;
  ReleaseSRWLockExclusive(&output->lock);
  if (!ended)
    bytes += "\r\n(this doctor run did not end within " + std::to_string(kChildLimitMs / 1000) +
             " seconds and was stopped)\r\n";
  return bytes;
}

// Asks ntdll's RtlGetVersion, because GetVersionEx answers according to the program's manifest and
// can name an older Windows. Gives major.minor.build, such as 10.0.19045, or "unknown" when the
// function is missing or returns a status other than 0.
std::string WindowsVersion() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (get == nullptr || get(&info) != 0) return "unknown";
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

// Appends one line for one registry value in one view; a null value name means the key's default
// value. An absent value still gets its line, with the reason, so the reader can tell "not there"
// from "not looked at".
void AddValue(std::wstring& out, HKEY root, const wchar_t* rootName, const std::wstring& key, const wchar_t* value,
              REGSAM view) {
  StoredValue stored = ReadStoredValue(root, key, value, view);
  out += std::wstring(rootName) + L"\\" + key + L" [" + (value ? value : L"(default)") + L"] " + ViewName(view) +
         L": ";
  // A key that could not be opened explains the absence better than the value's error, so the
  // key's error is taken first.
  if (!stored.Present()) {
    out += L"absent (" + ErrorText(DWORD(stored.keyError != ERROR_SUCCESS ? stored.keyError : stored.valueError)) +
           L")\n";
    return;
  }
  out += RegTypeName(stored.type) + L" " +
         (stored.type == REG_DWORD ? std::to_wstring(stored.FirstFourBytes()) : L"\"" + stored.Text() + L"\"") + L"\n";
}

// Goes through both registry views for our handlers and identifiers, then the approved list, then
// the entries ahead of ours, then the settings of the user and the machine. The text is built as
// UTF-16 and turned into UTF-8 once, at the end.
std::string RegistryText() {
  std::wstring out = L"Veltaro Sync registry entries as this doctor reads them\n\n";
  for (REGSAM view : {REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)}) {
    for (const OurHandler& handler : OurHandlers()) {
      AddValue(out, HKEY_LOCAL_MACHINE, L"HKLM", ClassKey(handler.classIdText), nullptr, view);
      AddValue(out, HKEY_LOCAL_MACHINE, L"HKLM", ServerKey(handler.classIdText), nullptr, view);
      AddValue(out, HKEY_LOCAL_MACHINE, L"HKLM", ServerKey(handler.classIdText), kThreadingModelValue, view);
    }
    // Every identifier of ours, of this version or another.
    ViewSlots slots = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(view), view);
    for (const SlotEntry& entry : slots.entries)
      if (entry.ours != nullptr || !entry.olderVersion.empty())
        AddValue(out, HKEY_LOCAL_MACHINE, L"HKLM", IdentifierKey(entry.keyName), nullptr, view);
  }
  // Explorer's list of approved extensions, for ours.
  for (const OurHandler& handler : OurHandlers())
    AddValue(out, HKEY_LOCAL_MACHINE, L"HKLM", kApprovedKey, handler.classIdText, KEY_WOW64_64KEY);
  // The class keys of the other products' entries ahead of ours in the view
  // Explorer reads: what takes the slots.
  ViewSlots explorers = ReadSlots(HKEY_LOCAL_MACHINE, ViewName(ExplorerView()), ExplorerView());
  // Points into explorers.entries, so that list must not change while this is in use. It stays
  // null when none of the entries is ours.
  const SlotEntry* lastOfOurs = nullptr;
  for (const SlotEntry& entry : explorers.entries)
    if (entry.ours != nullptr) lastOfOurs = &entry;
  for (const SlotEntry& entry : explorers.entries) {
    // For the order A, ours, B, ours, C this lists A and B and stops at the second of ours. With
    // no entry of ours there is no "ahead", and the loop ends at once.
    if (&entry == lastOfOurs || lastOfOurs == nullptr) break;
    // Without a valid class identifier there is no class key to look up.
    if (entry.ours != nullptr || !entry.classIdValid) continue;
    out += L"ahead of ours: " + VisibleKeyName(entry.keyName) + L"\n";
    AddValue(out, HKEY_LOCAL_MACHINE, L"HKLM", ClassKey(entry.classIdText), nullptr, ExplorerView());
    AddValue(out, HKEY_LOCAL_MACHINE, L"HKLM", ServerKey(entry.classIdText), nullptr, ExplorerView());
  }
  for (const wchar_t* value : {kEnableOverlayValue, kLogSwitchValue}) {
    AddValue(out, HKEY_CURRENT_USER, L"HKCU", kSettingsKey, value, KEY_WOW64_64KEY);
    AddValue(out, HKEY_LOCAL_MACHINE, L"HKLM", kSettingsKey, value, KEY_WOW64_64KEY);
  }
  return Utf8(out);
}

// CRC-32 as zip uses it (reflected 0xEDB88320).
uint32_t Crc32(const std::string& bytes) {
  // Filled on the first call. Entry 1 serves as the mark because it is not zero once filled
  // (0x77073096), while entry 0 is zero either way.
  static uint32_t table[256];
  if (table[1] == 0)
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  uint32_t crc = 0xFFFFFFFFu;
  // The bytes are taken as unsigned, so values from 0x80 up are not sign-extended before the XOR.
  // The text 123456789 gives 0xCBF43926, and empty input gives 0.
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Zip numbers are little-endian whatever the machine: 0x1234 is written as 34 12. Bits above the
// lowest 16 are dropped.
void Put16(std::string& out, uint32_t value) {
  out += char(value & 0xFF);
  out += char((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The _TYPE record of each path's sync folder (the nearest folder upwards
// with .sync\ID), as stored: size and bytes, within the limit on a share.
std::string RecordsText(const std::vector<std::wstring>& paths) {
  std::wstring out = L"The _TYPE record of each path's sync folder, as stored\n";
  for (const std::wstring& path : paths) {
    std::wstring share;
    // The question holds its own copy of path, so it does not depend on this loop's variables. An
    // empty answer means the share did not reply in time, which is kept apart from a path that
    // lies in no sync folder.
    auto found = Shares().Ask(path, kListLimitMs, [path] {
      std::wstring root = path;
      for (int depth = 0; depth < 256 && !root.empty(); ++depth) {
        DWORD id = GetFileAttributesW((root + kIdSuffix).c_str());
        if (id != INVALID_FILE_ATTRIBUTES) return std::make_pair(root, ReadRecordFacts(root));
        size_t slash = root.find_last_of(L'\\');
        // The climb ends at a drive or a server name. C:\a\b goes to C:\a and then C:, where no
        // backslash is left; \\srv\share goes to \\srv, whose last backslash is at index 1.
        if (slash == std::wstring::npos || slash < 2) break;
        root.resize(slash);
      }
      // An empty root is the sign for "no sync folder found", tested below before the record is
      // looked at.
      return std::make_pair(std::wstring(), RecordFacts());
    }, share);
    out += L"\n" + Visible(path) + L"\n";
    if (!found) {
      out += L"  its share " + share + L" did not answer\n";
      continue;
    }
    if (found->first.empty()) {
      out += L"  in no sync folder\n";
      continue;
    }
    const RecordFacts& record = found->second;
    out += L"  sync folder " + Visible(found->first) + L": ";
    if (!record.open) {
      out += L"no _TYPE record can be opened\n";
      continue;
    }
    out += SizeText(record.size) + L" (" + std::to_wstring(record.size) + L" bytes)" +
           (record.parsed ? L"" : L", does not parse") + L"\n  bytes:";
    // Room for a space, two hex digits and the terminator. The cast to unsigned char below keeps a
    // byte such as 0xFF at two digits.
    wchar_t hex[4];
    for (size_t i = 0; i < record.bytes.size(); ++i) {
      if (i % 32 == 0) out += L"\n   ";
      swprintf(hex, 4, L" %02X", unsigned(static_cast<unsigned char>(record.bytes[i])));
      out += hex;
    }
    out += L"\n";
  }
  return Utf8(out);
}

// In UTC, so that it can be compared across machines. The zip entries' own times are local, as is
// usual in that format.
std::string TimeStamp() {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  char text[40];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u UTC", now.wYear, now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond);
  return text;
}

}  // namespace

// The child runs go one after another, each with its own time limit; with paths there are six of
// them. The parts that need paths are left out when none was given, as why reports a usage error
// without one.
std::vector<BundleFile> GatherBundle(const std::vector<std::wstring>& paths) {
  std::vector<BundleFile> files;
  std::string readme =
      "SyncOverlayDoctor support bundle\r\n"
      "slots.*: overlay identifiers in Explorer's order; why.*: the paths asked about; log.*: the log's switch, size "
      "and last lines of other processes than the doctor (from .old too); versions.txt: which doctor wrote it and "
      "when; registry.txt: our registry entries, Explorer's approval of ours, and the class keys of the entries ahead "
      "of ours; records.txt: the sync folders' _TYPE records, as stored.\r\n"
      "It holds settings and names of files and folders, never the content of a user's file. The log's lines "
      "include the names of files and folders that were browsed while it was on.\r\n";
  files.push_back({L"README.txt", readme});
  std::string versions = "doctor " + Utf8(ModuleVersionText()) +
#ifdef _WIN64
                         " (x64)"
#else
                         " (x86)"
#endif
                         "\r\nWindows " + WindowsVersion() + "\r\nwritten " + TimeStamp() + "\r\n";
  std::wstring wine = WineVersion();
  if (!wine.empty()) versions += "Wine " + Utf8(wine) + "\r\n";
  files.push_back({L"versions.txt", versions});
  files.push_back({L"registry.txt", RegistryText()});
  if (!paths.empty()) files.push_back({L"records.txt", RecordsText(paths)});
  files.push_back({L"slots.txt", RunSelf({L"slots"}, true)});
  files.push_back({L"slots.json", RunSelf({L"slots", L"--json"}, false)});
  if (!paths.empty()) {
    std::vector<std::wstring> why = {L"why"};
    why.insert(why.end(), paths.begin(), paths.end());
    files.push_back({L"why.txt", RunSelf(why, true)});
    // The same question again as JSON. The parser accepts --json at any position, so it can follow
    // the paths.
    why.push_back(L"--json");
    files.push_back({L"why.json", RunSelf(why, false)});
  }
  files.push_back({L"log.txt", RunSelf({L"log", L"--tail", L"200"}, true)});
  files.push_back({L"log.json", RunSelf({L"log", L"--tail", L"200", L"--json"}, false)});
  return files;
}

// Builds two strings side by side: archive takes each file's header, name and bytes, directory
// takes the matching central entry. The directory goes behind the last file, followed by the end
// record. Sizes and offsets have 32 bits and the file count 16, so the bundle has to stay below 4
// GiB and 65,536 files.
std::string ZipStored(const std::vector<BundleFile>& files) {
  std::string archive, directory;
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  // MS-DOS time counts in steps of two seconds: 13:45:30 gives 13<<11 | 45<<5 | 15 = 0x6DAF. The
  // date counts years from 1980: 15 March 2024 gives 44<<9 | 3<<5 | 15 = 0x586F.
  const uint32_t dosTime = (uint32_t(now.wHour) << 11) | (uint32_t(now.wMinute) << 5) | (now.wSecond / 2);
  const uint32_t dosDate = (uint32_t(now.wYear - 1980) << 9) | (uint32_t(now.wMonth) << 5) | now.wDay;
  for (const BundleFile& file : files) {
    std::string name = Utf8(file.name);
    // The offset is taken before anything of this file is appended, because the central entry must
    // point at the local header. That header has 30 bytes, so after a first file named README.txt
    // the next offset is 40 plus the file's size.
    uint32_t crc = Crc32(file.bytes), size = uint32_t(file.bytes.size()), offset = uint32_t(archive.size());
    // Local header: version 2.0, UTF-8 names (bit 11), stored.
    Put32(archive, 0x04034B50);
    Put16(archive, 20);
    Put16(archive, 0x0800);
    Put16(archive, 0);
    Put16(archive, dosTime);
    Put16(archive, dosDate);
    Put32(archive, crc);
    // Compressed and plain size, which are equal because the data is stored.
    Put32(archive, size);
    Put32(archive, size);
    Put16(archive, uint32_t(name.size()));
    Put16(archive, 0);
    archive += name;
    archive += file.bytes;
    // The central entry repeats the local header's flags, times, CRC and sizes; unzip programs
    // read this copy first, so the two must agree.
    Put32(directory, 0x02014B50);
    Put16(directory, 20);
    Put16(directory, 20);
    Put16(directory, 0x0800);
    Put16(directory, 0);
    Put16(directory, dosTime);
    Put16(directory, dosDate);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, size);
    Put16(directory, uint32_t(name.size()));
    // No extra field, no comment, disk 0, and no internal or external attributes.
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    directory += name;
  }
  // Taken before the directory is appended, while the archive's size is still the place where the
  // directory starts.
  uint32_t directoryOffset = uint32_t(archive.size());
  archive += directory;
  // The end record: a single disk, the entry count twice (on this disk and in all), the
  // directory's size and offset, and no comment.
  Put32(archive, 0x06054B50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, uint32_t(files.size()));
  Put16(archive, uint32_t(files.size()));
  Put32(archive, uint32_t(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, 0);
  return archive;
}

unsigned long WriteBundle(const std::wstring& out, const std::vector<BundleFile>& files, bool replace) {
  // The length test comes first, so the pointer to the last four characters stays inside the
  // string. Case does not matter: A.ZIP is an archive too.
  bool zip = out.size() > 4 && CompareStringOrdinal(out.c_str() + out.size() - 4, 4, L".zip", 4, TRUE) == CSTR_EQUAL;
  if (zip) {
    std::string archive = ZipStored(files);
    return WriteOutputFile(out, archive.data(), archive.size(), replace);
  }
  // A new folder only: an existing one could be a link to somewhere else.
  DWORD error = CreateOutputFolder(out);
  if (error != ERROR_SUCCESS) return error;
  for (const BundleFile& file : files) {
    // The folder has just been made, so no file is expected there and replace plays no part. The
    // first failure ends the loop, and files already written stay.
    error = WriteOutputFile(out + L"\\" + file.name, file.bytes.data(), file.bytes.size(), false);
    if (error != ERROR_SUCCESS) return error;
  }
  return ERROR_SUCCESS;
}

}  // namespace ssio::doctor

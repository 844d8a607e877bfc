#pragma once
// A fresh folder reached both by a drive path and by a UNC name, for tests
// of \\server\share paths; it goes, with its content, with the object.
// Under Wine the share is \\<unique server>\share: Wine serves \\S\H from
// $WINEPREFIX/dosdevices/unc/S/H (usually a symbolic link to a folder; here
// the folder itself, made with ordinary file calls through its drive name),
// so tests running at once never meet. Elsewhere the folder is a scratch
// folder and the share the administrative share \\localhost\<drive>$.
#include <memory>
#include <string>

namespace ssio::test {

class ScratchDir;

class UncShare {
 public:
  UncShare();
  ~UncShare();
  UncShare(const UncShare&) = delete;
  UncShare& operator=(const UncShare&) = delete;

  // Whether the folder is seen through the share: the platform's answer to
  // a plain attribute query, never the module's.
  bool Serves() const { return m_serves; }
  // Why it is not served, for the skip message.
  const std::wstring& Why() const { return m_why; }
  // The folder by its drive path (C:\..., under Wine Z:\...).
  const std::wstring& Local() const { return m_local; }
  // \\server\share.
  const std::wstring& Root() const { return m_root; }
  // The UNC form of a path at or under Local().
  std::wstring Unc(const std::wstring& localPath) const;

 private:
  bool MakeWineShare();

  std::unique_ptr<ScratchDir> m_scratch;  // elsewhere than Wine
  std::wstring m_serverFolder;            // under Wine: dosdevices\unc\<server>
  std::wstring m_local;
  std::wstring m_root;
  std::wstring m_why;
  bool m_wine = false;
  bool m_serves = false;
};

// Whether this process runs under Wine (ntdll exports wine_get_version).
bool RunningUnderWine();
// The drive path of a Unix path, through Wine's kernel32; empty elsewhere.
std::wstring DosName(const std::string& unixPath);

}  // namespace ssio::test

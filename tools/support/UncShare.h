#pragma once
// A local folder reached by a UNC name, for tests of \\server\share paths.
// Under Wine the share is \\<unique server>\share, served from the symbolic
// link $WINEPREFIX/dosdevices/unc/<server>/share to the folder, so tests
// running at once never meet; the link goes with the object. Elsewhere it is
// the administrative share \\localhost\<drive>$ of the folder's drive.
#include <string>

namespace ssio::test {

class UncShare {
 public:
  // folder: a drive path (C:\...) without a trailing backslash.
  explicit UncShare(const std::wstring& folder);
  ~UncShare();
  UncShare(const UncShare&) = delete;
  UncShare& operator=(const UncShare&) = delete;

  // Whether the folder's content is seen through the share: the platform's
  // answer to a plain attribute query, not the module's.
  bool Serves() const { return m_serves; }
  // Why it is not served, for the skip message.
  const std::wstring& Why() const { return m_why; }
  // \\server\share.
  const std::wstring& Root() const { return m_root; }
  // The UNC form of a path at or under the folder.
  std::wstring Unc(const std::wstring& localPath) const;

 private:
  bool MakeWineShare();
  void RemoveWineShare();

  std::wstring m_folder;
  std::wstring m_root;
  std::wstring m_why;
  std::string m_unixServerFolder;  // $WINEPREFIX/dosdevices/unc/<server>
  bool m_wine = false;
  bool m_serves = false;
};

// Whether this process runs under Wine (ntdll exports wine_get_version).
bool RunningUnderWine();

}  // namespace ssio::test

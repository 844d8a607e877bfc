#include "remote/CallerToken.h"

namespace ssio {

bool CaptureCaller(CallerToken& caller) noexcept {
  HANDLE token = nullptr;
  // As the process: the caller's token may not grant itself the query.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, &token))
    return GetLastError() == ERROR_NO_TOKEN;
  caller.token.Reset(token);
  TOKEN_STATISTICS statistics = {};
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenStatistics, &statistics, sizeof statistics, &size)) return false;
  caller.session = statistics.AuthenticationId;
  // A system that names no logon session (Wine says {0,0} for every
  // token) keys by the token itself, never as the process's own.
  if (caller.session.LowPart == 0 && caller.session.HighPart == 0) caller.session = statistics.TokenId;
  return caller.session.LowPart != 0 || caller.session.HighPart != 0;
}

WornToken::WornToken(HANDLE token) noexcept {
  if (token == nullptr || token == INVALID_HANDLE_VALUE) return;
  m_worn = SetThreadToken(nullptr, token) != FALSE;
  m_ok = m_worn;
}

WornToken::~WornToken() {
  if (m_worn) SetThreadToken(nullptr, nullptr);
}

}  // namespace ssio

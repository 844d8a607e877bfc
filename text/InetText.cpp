// The one place the formatter calls the sockets library.
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "text/FormatEngine.h"

namespace ssio {

bool Ipv6ToText(const uint8_t address[16], char (&text)[40]) {
  in6_addr value;
  std::memcpy(&value, address, sizeof value);
  return inet_ntop(AF_INET6, &value, text, sizeof text) != nullptr;
}

}  // namespace ssio

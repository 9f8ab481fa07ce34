#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "label/LabelPrinter.h"

struct addrinfo;

namespace label {

// A ZPL printer on a raw TCP port (9100 on most). Each Print opens its own connection,
// asks the host status (~HS), sends the copies only to a ready printer, asks again and
// closes. Every wait (connecting, sending, an answer) is non-blocking with poll and ends at
// the timeout: such printers stay silent when out of media or with the head open, so no
// answer in time is a fault, never a wait without end.
class CZplPrinter : public CLabelPrinter {
 public:
  CZplPrinter(std::string host, int port, std::chrono::milliseconds timeout);
  PrintAnswer Print(const LabelDocument& document, int copies) override;

 private:
  // Connects the non-blocking `socket` to `address`.
  [[nodiscard]] PrintAnswer Connect(int socket, const addrinfo& address) const;
  // Sends all of `data` before the timeout; Cut when the printer closed the connection.
  [[nodiscard]] PrintAnswer Send(int socket, std::string_view data) const;
  // Asks ~HS and reads the three frames; what they say, or Silent or Cut.
  [[nodiscard]] PrintAnswer AskStatus(int socket, std::string_view when) const;
  std::string Name() const;

  const std::string host_;
  const int port_;
  const std::chrono::milliseconds timeout_;
};

}  // namespace label

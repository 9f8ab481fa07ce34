/*
 * Prints a label on a ZPL printer over one TCP connection per Print: look up the host, open a
 * non-blocking socket, connect, ask the host status, send every copy, then ask the status again.
 * Each step returns a PrintAnswer, and the first that does not report Printed ends Print with it;
 * the socket and the address list are released on every return. Every wait goes through WaitFor
 * with a deadline taken from timeout_, so a printer that stops answering ends the call with Silent
 * instead of blocking it.
 */
#include "label/ZplPrinter.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "label/HostStatus.h"
#include "sys/Descriptor.h"

namespace label {
namespace {

constexpr std::string_view kHostStatus = "~HS";

struct StateText {
  PrinterState State;
  const char* Text;
};

constexpr StateText kStateTexts[] = {
    {PrinterState::PaperOut, "is out of paper or ribbon"},
    {PrinterState::HeadOpen, "has its head open"},
    {PrinterState::Paused, "is paused"},
};

// States without an entry read as "is not ready".
const char* TextOf(PrinterState state) {
  for (const StateText& entry : kStateTexts) {
    if (entry.State == state) return entry.Text;
  }
  return "is not ready";
}

// Clamped at zero, since a negative poll timeout would wait without end; a passed deadline gives
// an immediate check.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on `socket` until `deadline`; false when the time ran out.
bool WaitFor(int socket, short events, std::chrono::steady_clock::time_point deadline) {
  // A signal restarts poll with only the time left to the same deadline, so interruptions do not
  // stretch the wait.
  pollfd entry{socket, events, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
  } while (ready < 0 && errno == EINTR);
  // A poll error other than EINTR also reads as not ready.
  return ready > 0;
}

struct AddressList {
  // Lets unique_ptr free getaddrinfo's list on every return from Print.
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

CZplPrinter::CZplPrinter(std::string host, int port, std::chrono::milliseconds timeout)
    : host_(std::move(host)), port_(port), timeout_(timeout) {}

std::string CZplPrinter::Name() const { return "the printer " + host_ + ":" + std::to_string(port_); }

PrintAnswer CZplPrinter::Connect(int socket, const addrinfo& address) const {
  // The status request after the label is a few bytes behind a label not yet acknowledged:
  // Nagle's rule would hold it back for the printer's delayed acknowledgement (some 40 ms).
  const int noDelay = 1;
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  // A non-blocking connect normally returns EINPROGRESS; only another error fails at once.
  if (::connect(socket, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
    return {PrinterState::Silent, Name() + " cannot be reached: " + std::strerror(errno)};
  }
  // Writability means the connect finished, not that it succeeded; SO_ERROR below tells which.
  if (!WaitFor(socket, POLLOUT, std::chrono::steady_clock::now() + timeout_)) {
    return {PrinterState::Silent, Name() + " did not accept a connection in time"};
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
    return {PrinterState::Silent, Name() + " cannot be reached: " + std::strerror(error)};
  }
  return {PrinterState::Printed, {}};
}

PrintAnswer CZplPrinter::Send(int socket, std::string_view data) const {
  // One deadline covers all the data, however many partial sends it takes.
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  while (!data.empty()) {
    if (!WaitFor(socket, POLLOUT, deadline)) return {PrinterState::Silent, Name() + " took no data in time"};
    // MSG_NOSIGNAL turns a closed connection into an error rather than SIGPIPE.
    const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // Any other error, or a send of zero bytes, counts as the printer cutting the connection.
    if (sent <= 0) return {PrinterState::Cut, Name() + " closed the connection while a label was sent"};
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return {PrinterState::Printed, {}};
}

PrintAnswer CZplPrinter::AskStatus(int socket, std::string_view when) const {
  if (auto sent = Send(socket, kHostStatus); !sent.Printed()) return sent;
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  std::string answer;
  char buffer[512];
  // Bytes may arrive split over several recv calls, so reading goes on until IsCompleteHostStatus
  // holds, all under one deadline.
  while (!IsCompleteHostStatus(answer)) {
    if (!WaitFor(socket, POLLIN, deadline)) {
      return {PrinterState::Silent, Name() + " did not answer the status request " + std::string(when) + " within " +
                                        std::to_string(timeout_.count()) + " ms"};
    }
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return {PrinterState::Cut, Name() + " closed the connection " + std::string(when)};
    answer.append(buffer, static_cast<size_t>(got));
  }
  const auto state = ReadHostStatus(answer);
  // A complete answer that cannot be read counts as Silent.
  if (!state) return {PrinterState::Silent, Name() + " gave a status that cannot be read " + std::string(when)};
  // A not-ready state comes back with its text, such as "the printer H:P is paused".
  if (*state != PrinterState::Printed) return {*state, Name() + " " + TextOf(*state)};
  return {PrinterState::Printed, {}};
}

PrintAnswer CZplPrinter::Print(const LabelDocument& document, int copies) {
  const std::string_view zpl = document.Bytes;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int lookup = ::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found);
  if (lookup != 0) return {PrinterState::Silent, Name() + " cannot be found: " + ::gai_strerror(lookup)};
  const std::unique_ptr<addrinfo, AddressList> list(found);
  // Only the first address found is tried; SOCK_NONBLOCK makes every later wait go through poll.
  const sys::Descriptor socket(::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return {PrinterState::Silent, Name() + ": no socket: " + std::strerror(errno)};
  if (auto connected = Connect(socket.Get(), *found); !connected.Printed()) return connected;
  // Asking first means a printer out of paper or with its head open gets no copies at all.
  if (auto before = AskStatus(socket.Get(), "before the label"); !before.Printed()) return before;
  // Each copy is the same document sent again on one connection; a failure partway returns at
  // once, after the earlier copies were already sent.
  for (int copy = 0; copy < copies; ++copy) {
    if (auto sent = Send(socket.Get(), zpl); !sent.Printed()) return sent;
  }
  // The final status decides the answer: a printer that took the copies but is now out of paper
  // reports that state, not Printed.
  return AskStatus(socket.Get(), "after the label");
}

}  // namespace label

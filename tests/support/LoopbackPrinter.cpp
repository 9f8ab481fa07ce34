#include "support/LoopbackPrinter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// Each occurrence in a received chunk gets one status answer.
constexpr std::string_view kStatusRequest = "~HS";

// Three frames as such a printer sends them; the flags that differ sit in the first frame
// (paper out, paused) and the second (head up).
std::string StatusAnswer(CLoopbackPrinter::Behaviour behaviour) {
  const bool paperOut = behaviour == CLoopbackPrinter::Behaviour::PaperOut;
  const bool headOpen = behaviour == CLoopbackPrinter::Behaviour::HeadOpen;
  return std::string("\x02") + "030," + (paperOut ? "1" : "0") + ",0,0208,000,0,0,0,000,0,0,0\x03\r\n" + "\x02" +
         "001,0," + (headOpen ? "1" : "0") + ",0,1,2,6,0,00000000,1,000\x03\r\n" + "\x02" + "1234,0\x03\r\n";
}

// Takes the status requests out of `data`; how many there were.
int TakeRequests(std::string& data) {
  int requests = 0;
  // The search starts again from the front after each erase, so a chunk holding two requests
  // counts 2 and leaves only the data around them.
  for (auto at = data.find(kStatusRequest); at != std::string::npos; at = data.find(kStatusRequest)) {
    data.erase(at, kStatusRequest.size());
    ++requests;
  }
  return requests;
}

}  // namespace

CLoopbackPrinter::CLoopbackPrinter(Behaviour behaviour) : behaviour_(behaviour) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The zeroed port asks the system for a free one, and getsockname reads the chosen port back
  // into `address`. A failure at any step throws before the thread exists.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("the loopback printer cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

CLoopbackPrinter::~CLoopbackPrinter() {
  (void)!::write(stopPipe_[1], "x", 1);
  thread_.join();
  for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) ::close(fd);
}

void CLoopbackPrinter::Serve() {
  for (;;) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // Ends on a poll error or once the stop pipe is readable; a failed accept only waits again.
    if (::poll(waits, 2, -1) < 0 || waits[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ServeConnection(connection);
    ::close(connection);
    // Counted only after the connection is closed and its label stored, so a waiter woken by
    // ended_ sees that label.
    std::lock_guard lock(mutex_);
    ++connections_;
    ended_.notify_all();
  }
}

void CLoopbackPrinter::ServeConnection(int connection) {
  std::string label;
  char buffer[4096];
  for (;;) {
    pollfd waits[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0 || waits[1].revents != 0) break;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    std::string data(buffer, static_cast<size_t>(got));
    const int requests = TakeRequests(data);
    label += data;
    // Read once per chunk, so a Behave call applies from the next chunk received.
    const Behaviour behaviour = behaviour_;
    // The connection ends on the first chunk that carries label data, without answering any
    // request in that same chunk.
    if (behaviour == Behaviour::CloseMidLabel && !data.empty()) break;
    for (int i = 0; i < requests && behaviour != Behaviour::Silent; ++i) {
      const std::string answer = StatusAnswer(behaviour);
      (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }
  // A connection that only asked for status adds no entry to labels_.
  if (label.empty()) return;
  std::lock_guard lock(mutex_);
  labels_.push_back(std::move(label));
}

std::vector<std::string> CLoopbackPrinter::Labels() const {
  std::lock_guard lock(mutex_);
  return labels_;
}

std::vector<std::string> CLoopbackPrinter::WaitForConnections(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // On timeout the labels received so far come back anyway, so a caller must check how many there
  // are.
  ended_.wait_for(lock, limit, [&] { return connections_ >= count; });
  return labels_;
}

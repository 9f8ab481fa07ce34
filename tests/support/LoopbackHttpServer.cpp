/*
 * Serves scripted HTTP answers on a loopback port from its own thread, one connection at a time. A
 * self-pipe wakes each poll, so Close can stop the thread while it waits to accept, read or send a
 * delayed answer. Each request is read up to its Content-Length, kept with its answer under
 * mutex_, then answered from the script queue or else the default. A 2xx answer counts its body as
 * taken once per Idempotency-Key, and served_ wakes WaitForRequests.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The request line and headers of `head` (without the blank line) into `request`.
void ParseHead(const std::string& head, CLoopbackHttpServer::Request& request) {
  size_t at = head.find("\r\n");
  const std::string line = head.substr(0, at);
  request.Method = line.substr(0, line.find(' '));
  // Target is the text between the first and the last space: "POST /reports HTTP/1.1" gives
  // "/reports".
  request.Target = line.substr(request.Method.size() + 1, line.rfind(' ') - request.Method.size() - 1);
  // Each turn takes the line after the CRLF at `at`; the last line has no CRLF, so next is npos,
  // substr takes the rest, and the loop ends.
  while (at != std::string::npos && at + 2 < head.size()) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string header = head.substr(at + 2, next - at - 2);
    const auto colon = header.find(':');
    if (colon != std::string::npos) request.Headers[Lower(header.substr(0, colon))] = Trim(header.substr(colon + 1));
    at = next;
  }
}

std::string AnswerText(const CLoopbackHttpServer::Answer& answer) {
  std::string text = "HTTP/1.1 " + std::to_string(answer.Status) + " Scripted\r\nContent-Type: text/plain\r\n" +
                     "Content-Length: " + std::to_string(answer.Body.size()) + "\r\nConnection: close\r\n";
  if (!answer.RetryAfter.empty()) text += "Retry-After: " + answer.RetryAfter + "\r\n";
  return text + "\r\n" + answer.Body;
}

}  // namespace

CLoopbackHttpServer::CLoopbackHttpServer() {
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("the loopback HTTP server has no pipe");
  Open();
}

CLoopbackHttpServer::~CLoopbackHttpServer() {
  Close();
  for (int fd : stopPipe_) ::close(fd);
}

void CLoopbackHttpServer::Open() {
  // After Close, port_ still holds the bound port, so a reopened server listens where clients were
  // told; SO_REUSEADDR lets that rebinding succeed.
  if (listener_ >= 0) return;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("the loopback HTTP server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

void CLoopbackHttpServer::Close() {
  if (listener_ < 0) return;
  (void)!::write(stopPipe_[1], "x", 1);
  thread_.join();
  char drained;
  (void)!::read(stopPipe_[0], &drained, 1);
  ::close(listener_);
  listener_ = -1;
}

void CLoopbackHttpServer::Script(const std::vector<Answer>& answers) {
  std::lock_guard lock(mutex_);
  script_.insert(script_.end(), answers.begin(), answers.end());
}

void CLoopbackHttpServer::SetDefault(const Answer& answer) {
  std::lock_guard lock(mutex_);
  default_ = answer;
}

CLoopbackHttpServer::Answer CLoopbackHttpServer::NextAnswer() {
  std::lock_guard lock(mutex_);
  if (script_.empty()) return default_;
  Answer answer = script_.front();
  script_.pop_front();
  return answer;
}

void CLoopbackHttpServer::Serve() {
  for (;;) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // Stops on a poll error or a stop byte, even when a connection is also waiting.
    if (::poll(waits, 2, -1) < 0 || waits[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ServeConnection(connection);
    ::close(connection);
  }
}

bool CLoopbackHttpServer::ReadRequest(int connection, Request& request) {
  std::string data;
  size_t headEnd = std::string::npos;
  size_t wanted = 0;
  char buffer[16384];
  for (;;) {
    if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
      ParseHead(data.substr(0, headEnd), request);
      const auto length = request.Headers.find("content-length");
      // wanted counts the head, the blank line's 4 bytes and the body: a 100-byte head with
      // Content-Length 20 needs 124 bytes; no length means no body.
      wanted = headEnd + 4 + (length == request.Headers.end() ? 0 : std::stoul(length->second));
    }
    if (headEnd != std::string::npos && data.size() >= wanted) {
      request.Body = data.substr(headEnd + 4, wanted - headEnd - 4);
      return true;
    }
    pollfd waits[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // With no timeout, a client that never finishes its request holds the thread until the server
    // stops.
    if (::poll(waits, 2, -1) < 0 || waits[1].revents != 0) return false;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    data.append(buffer, static_cast<size_t>(got));
  }
}

void CLoopbackHttpServer::ServeConnection(int connection) {
  Request request;
  if (!ReadRequest(connection, request)) return;
  const Answer answer = NextAnswer();
  // Kept before the answer goes, so that a client holding the answer finds its request here.
  Keep(request, answer);
  if (const auto hook = KeptHook()) hook(request);
  // A slow answer waits until its time, the client gives up (its end of the connection
  // closes) or the server stops.
  pollfd waits[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  // poll answers 0 only when the delay runs out; any event (data or a close from the client, or
  // the stop byte) leaves the request unanswered.
  if (answer.Delay.count() > 0 && ::poll(waits, 2, static_cast<int>(answer.Delay.count())) != 0) return;
  const std::string text = AnswerText(answer);
  (void)!::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
}

void CLoopbackHttpServer::Keep(const Request& request, const Answer& answer) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  // Requests without the header share the empty key, so only the first such 2xx body is taken and
  // later ones count as repeats.
  if (answer.Status / 100 == 2) {
    const auto key = request.Headers.find("idempotency-key");
    const std::string id = key == request.Headers.end() ? std::string() : key->second;
    if (takenKeySet_.insert(id).second) {
      taken_.push_back(request.Body);
      takenKeys_.push_back(id);
    } else {
      ++repeats_;
    }
  }
  served_.notify_all();
}

std::vector<CLoopbackHttpServer::Request> CLoopbackHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> CLoopbackHttpServer::Taken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

std::vector<std::string> CLoopbackHttpServer::TakenKeys() const {
  std::lock_guard lock(mutex_);
  return takenKeys_;
}

void CLoopbackHttpServer::OnKept(std::function<void(const Request&)> hook) {
  std::lock_guard lock(mutex_);
  onKept_ = std::move(hook);
}

std::function<void(const CLoopbackHttpServer::Request&)> CLoopbackHttpServer::KeptHook() const {
  std::lock_guard lock(mutex_);
  return onKept_;
}

int CLoopbackHttpServer::Repeats() const {
  std::lock_guard lock(mutex_);
  return repeats_;
}

std::vector<CLoopbackHttpServer::Request> CLoopbackHttpServer::WaitForRequests(size_t count,
                                                                               std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Answers whatever has arrived, fewer than `count` when the limit passes first.
  served_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
  return requests_;
}

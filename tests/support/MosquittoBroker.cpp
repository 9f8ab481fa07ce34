#include "support/MosquittoBroker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

constexpr const char* kBroker = "/usr/sbin/mosquitto";
// How long a broker may take to start listening.
constexpr std::chrono::seconds kStartLimit{10};

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A port nobody listens on now: the system's pick for a socket bound and closed again.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  ::close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

CMosquittoBroker::CMosquittoBroker(int port) {
  port_ = port ? port : FreePort();
  // Run as root, the broker would otherwise change to its own user, which may not read the
  // folder.
  folder_.Write("mosquitto.conf", "listener " + std::to_string(port_) +
                                      " 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest file " +
                                      folder_.File("mosquitto.log") + "\n" + (::geteuid() == 0 ? "user root\n" : ""));
  const std::string config = folder_.File("mosquitto.conf");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::execl(kBroker, kBroker, "-c", config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) {
    error_ = "cannot start mosquitto";
  } else if (!WaitUntilListening()) {
    error_ = "mosquitto did not listen on port " + std::to_string(port_) + ": " + folder_.Read("mosquitto.log");
  }
}

CMosquittoBroker::~CMosquittoBroker() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

// Polls until the broker's port takes a connection, the broker ended, or kStartLimit passed:
// a start has no other signal to wait on.
bool CMosquittoBroker::WaitUntilListening() {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Accepts(port_)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

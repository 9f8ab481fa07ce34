#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A label printer of the tests' own on a loopback port: it answers the host status request
// (~HS) as its behaviour says and keeps every label it receives. One connection at a time,
// served on its own thread until the object goes.
class CLoopbackPrinter {
 public:
  enum class Behaviour {
    Ready,          // answers ready
    PaperOut,       // answers with the paper-out flag set
    HeadOpen,       // answers with the head-up flag set
    Silent,         // never answers
    CloseMidLabel,  // answers ready, then closes the connection once label data arrives
  };

  explicit CLoopbackPrinter(Behaviour behaviour);
  ~CLoopbackPrinter();
  CLoopbackPrinter(const CLoopbackPrinter&) = delete;
  CLoopbackPrinter& operator=(const CLoopbackPrinter&) = delete;

  int Port() const { return port_; }
  std::string Uri() const { return "zpl://127.0.0.1:" + std::to_string(port_); }
  // Takes effect with the next request.
  void Behave(Behaviour behaviour) { behaviour_ = behaviour; }

  // The label data received (everything but the status requests), one entry per connection
  // that sent some.
  std::vector<std::string> Labels() const;
  // Waits until `count` connections ended or `limit` passed; the labels received by then.
  std::vector<std::string> WaitForConnections(size_t count, std::chrono::milliseconds limit) const;

 private:
  void Serve();
  void ServeConnection(int connection);

  std::atomic<Behaviour> behaviour_;
  int listener_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  std::vector<std::string> labels_;
  size_t connections_ = 0;
  std::thread thread_;
};

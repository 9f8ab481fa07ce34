#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// An HTTP receiver of the tests' own on a loopback port: it answers each request with the
// next answer of its script (the default answer once the script is used up), keeps every
// request, and keeps the reports it took (answered 2xx) once per Idempotency-Key, counting
// the repeats it dropped, as a receiver that honours the key does. One connection at a time,
// closed after each answer, served on its own thread.
class CLoopbackHttpServer {
 public:
  struct Answer {
    int Status = 200;
    std::string Body;
    std::string RetryAfter;             // sent as Retry-After when not empty
    std::chrono::milliseconds Delay{};  // waited before answering (a slow receiver); the report counts as taken
  };
  struct Request {
    std::string Method, Target, Body;
    std::map<std::string, std::string> Headers;  // by lower-case name
  };

  // Listens on 127.0.0.1 on a free port.
  CLoopbackHttpServer();
  // Close()
  ~CLoopbackHttpServer();
  CLoopbackHttpServer(const CLoopbackHttpServer&) = delete;
  CLoopbackHttpServer& operator=(const CLoopbackHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/units"; }

  // Answers to come, in order, after those still scripted.
  void Script(const std::vector<Answer>& answers);
  void SetDefault(const Answer& answer);
  // Called on the server's thread with each request once it is kept, before its answer
  // goes: a test stops the client there, between the receiver taking a report and the
  // client hearing so.
  void OnKept(std::function<void(const Request&)> hook);
  // Stops listening (a connection is then refused) and listens again on the same port.
  void Close();
  void Open();

  std::vector<Request> Requests() const;
  // The bodies of the reports taken, each key once, in the order first taken.
  std::vector<std::string> Taken() const;
  // Their Idempotency-Keys, in the same order.
  std::vector<std::string> TakenKeys() const;
  // Requests answered 2xx whose key had been taken before.
  int Repeats() const;
  // Waits until `count` requests arrived or `limit` passed.
  std::vector<Request> WaitForRequests(size_t count, std::chrono::milliseconds limit) const;

 private:
  void Serve();
  void ServeConnection(int connection);
  // Reads one request; false when the connection ended first or the server stops.
  bool ReadRequest(int connection, Request& request);
  Answer NextAnswer();
  void Keep(const Request& request, const Answer& answer);
  std::function<void(const Request&)> KeptHook() const;

  int listener_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  mutable std::condition_variable served_;
  std::deque<Answer> script_;
  Answer default_;
  std::vector<Request> requests_;
  std::vector<std::string> taken_;
  std::vector<std::string> takenKeys_;
  std::set<std::string> takenKeySet_;
  std::function<void(const Request&)> onKept_;
  int repeats_ = 0;
  std::thread thread_;
};

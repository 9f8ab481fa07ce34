#pragma once

#include <sys/types.h>

#include <string>

#include "support/TempDir.h"

// A throwaway MQTT broker for tests: the system's mosquitto on a free 127.0.0.1 port, from a
// config of its own in a fresh temporary folder (anonymous clients allowed, nothing kept on
// disk). Stopped when the object goes. Use from one thread.
class CMosquittoBroker {
 public:
  // Starts the broker, on `port` unless 0, and waits until it takes connections; Error()
  // says why when it did not.
  explicit CMosquittoBroker(int port = 0);
  ~CMosquittoBroker();
  CMosquittoBroker(const CMosquittoBroker&) = delete;
  CMosquittoBroker& operator=(const CMosquittoBroker&) = delete;

  const std::string& Error() const { return error_; }
  int Port() const { return port_; }

 private:
  bool WaitUntilListening();

  TempDir folder_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};

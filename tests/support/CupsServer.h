#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

// A throwaway CUPS server for tests: cupsd with a configuration of its own in a fresh
// temporary folder (server root, spool, cache, state, logs), listening only on a Unix socket
// there, open to any local client. Its queues are raw and print through a "capture" backend
// of the folder's own, which keeps each job's document and its copies in the folder instead
// of sending them anywhere, or a "stall" backend that never finishes a job. Run as root, cupsd runs its jobs as "lp".
// Stopped and removed with its folder when the object goes. Use from one thread.
class CCupsServer {
 public:
  // Starts cupsd and waits until it takes connections; Error() says why when it could not.
  CCupsServer();
  ~CCupsServer();
  CCupsServer(const CCupsServer&) = delete;
  CCupsServer& operator=(const CCupsServer&) = delete;

  // Empty while the server is usable; a command that fails sets it.
  const std::string& Error() const { return error_; }
  // The server's socket, for cupsSetServer, CUPS_SERVER or CCupsPrinter.
  std::string Socket() const { return folder_.File("cups.sock"); }

  // What a queue's device does with a job.
  enum class Device {
    Capture,  // keeps the document (see Jobs)
    Stall,    // never finishes the job: it stays processing until canceled
  };
  // Adds a raw queue that takes jobs and is started; false with Error() set when it cannot.
  bool AddQueue(const std::string& name, Device device = Device::Capture);
  // Stops the queue with `reason` as its message (cupsdisable -r), or starts it again.
  bool StopQueue(const std::string& name, const std::string& reason);
  bool StartQueue(const std::string& name);
  // Makes the queue refuse new jobs with `reason` (cupsreject -r).
  bool RejectJobs(const std::string& name, const std::string& reason);

  // A job the capture backend received: the document as sent and the copies asked.
  struct Printed {
    int Job = 0;
    std::string Document;
    int Copies = 0;
  };
  // Every job received so far, oldest first.
  std::vector<Printed> Jobs() const;
  // How many jobs of queue `name` are still to be printed or printing (lpstat -o).
  int ActiveJobs(const std::string& name);

 private:
  bool WriteConfiguration();
  bool WaitForSocket();
  bool Run(const std::string& command);

  TempDir folder_;
  pid_t pid_ = -1;
  std::string error_;
};

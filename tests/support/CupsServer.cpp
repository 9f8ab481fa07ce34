/*
 * Runs a private cupsd for tests, with its configuration, spool and logs all inside a temporary
 * folder and a domain socket as its only listener. The constructor writes that tree, starts cupsd
 * in the foreground and waits until the socket accepts connections; failures are stored in error_
 * instead of thrown. The queue calls run the CUPS command-line tools against that socket through
 * Run, and Jobs reads what the capture backend wrote. The destructor sends cupsd SIGTERM and reaps
 * it.
 */
#include "support/CupsServer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// The system's cupsd and its helper folder; only "daemon" and "notifier" are linked from there, so
// the test backends are the only backends.
constexpr char kCupsd[] = "/usr/sbin/cupsd";
constexpr char kCupsPrograms[] = "/usr/lib/cups";

// The capture backend: without arguments it lists its device, as backends do; with a job it
// copies the document (a raw queue runs no filter, so it comes as the file in argument 6)
// into the folder its URI names, with the copies asked (argument 4) beside it.
constexpr char kCaptureBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Capture"'; exit 0; fi
folder=${DEVICE_URI#capture:}
cat "${6:-/dev/stdin}" > "$folder/job-$1.part" || exit 1
echo "$4" > "$folder/job-$1.copies"
mv "$folder/job-$1.part" "$folder/job-$1.pdf"
)";

// The stall backend: a printer that takes a job and never reports it done; cupsd ends it when
// the job is canceled or the server stops.
constexpr char kStallBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct stall "Unknown" "Stall"'; exit 0; fi
exec sleep 3600
)";

// True only if the stream is still good after writing.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Without a written configuration, cupsd is never started.
CCupsServer::CCupsServer() {
  if (!WriteConfiguration()) return;
  const std::string conf = folder_.File("root/cupsd.conf"), files = folder_.File("root/cups-files.conf");
  pid_ = ::fork();
  // -f keeps cupsd in the foreground, so pid_ is cupsd itself and can be signalled and reaped;
  // _exit(127) ends a child whose exec failed without running the parent's cleanup.
  if (pid_ == 0) {
    ::execl(kCupsd, "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) {
    error_ = "cupsd cannot be started";
    return;
  }
  // WaitForSocket sets pid_ to -1 when cupsd has already exited.
  if (!WaitForSocket()) error_ = "cupsd did not listen on " + Socket() + "; see " + folder_.File("log/error_log");
}

CCupsServer::~CCupsServer() {
  // Nothing to stop when fork failed or WaitForSocket already reaped cupsd.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

// folder_.Path() is joined straight to names, so it ends with a separator; create_directories and
// create_symlink throw on failure rather than setting error_.
bool CCupsServer::WriteConfiguration() {
  namespace fs = std::filesystem;
  const std::string& root = folder_.Path();
  for (const char* folder : {"root", "spool", "cache", "state", "log", "tmp", "jobs", "bin/backend"}) {
    fs::create_directories(root + folder);
  }
  // cupsd reaches its folders as "lp": the temporary folder is private to root otherwise.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  for (const char* own : {"daemon", "notifier"}) {
    fs::create_symlink(std::string(kCupsPrograms) + "/" + own, root + "bin/" + own);
  }
  // The chain below stops at the first step that fails.
  const std::string capture = root + "bin/backend/capture", stall = root + "bin/backend/stall";
  // Owned by root and writable by no one else: cupsd runs such a backend as root.
  const bool written =
      WriteFile(capture, kCaptureBackend) && ::chmod(capture.c_str(), 0700) == 0 && WriteFile(stall, kStallBackend) &&
      ::chmod(stall.c_str(), 0700) == 0 &&
      WriteFile(root + "root/cupsd.conf",
                "Listen " + Socket() +
                    "\nLogLevel debug\nBrowsing No\nDefaultAuthType None\nJobRetryLimit 0\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n") &&
      WriteFile(root + "root/cups-files.conf",
                "ServerRoot " + root + "root\nRequestRoot " + root + "spool\nCacheDir " + root + "cache\nStateDir " +
                    root + "state\nTempDir " + root + "tmp\nErrorLog " + root + "log/error_log\nAccessLog " + root +
                    "log/access_log\nPageLog " + root + "log/page_log\nServerBin " + root +
                    "bin\nDataDir /usr/share/cups\nUser lp\nGroup lp\nSystemGroup root\n");
  if (!written) error_ = "the configuration of cupsd cannot be written in " + root;
  return written;
}

// Polls for up to 20 seconds, with a new socket for each try, until a connect succeeds.
bool CCupsServer::WaitForSocket() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = Socket();
  std::copy(path.begin(), path.end(), address.sun_path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    if (connected) return true;
    int status = 0;
    // WNOHANG reaps a cupsd that has exited, for example on a bad configuration; pid_ -1 keeps the
    // destructor from signalling a process already reaped.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    // cupsd gives no other sign that it listens: try again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On timeout cupsd may still be running; the destructor stops it.
  return false;
}

// Output of every command goes to one log, so error_ holds the whole log up to the failure, not
// only this command's part.
bool CCupsServer::Run(const std::string& command) {
  const std::string line = command + " >>" + folder_.File("log/commands") + " 2>&1";
  if (std::system(line.c_str()) == 0) return true;
  error_ = command + " failed: " + ReadFile(folder_.File("log/commands"));
  return false;
}

// The capture backend strips "capture:" to find the jobs folder; -E enables the queue and lets it
// accept jobs, and -m raw means no filter, so the document reaches the backend unchanged.
bool CCupsServer::AddQueue(const std::string& name, Device device) {
  const std::string uri = device == Device::Capture ? "capture:" + folder_.File("jobs") : "stall:/";
  return Run("lpadmin -h " + Socket() + " -p '" + name + "' -E -v " + uri + " -m raw");
}

// lpstat -o prints one line per unfinished job, so counting newlines gives the count; -1 means
// lpstat failed.
int CCupsServer::ActiveJobs(const std::string& name) {
  const std::string listed = folder_.File("log/active");
  if (!Run("lpstat -h " + Socket() + " -o '" + name + "' >" + listed)) return -1;
  const std::string text = ReadFile(listed);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A disabled queue stops printing but still accepts jobs; RejectJobs makes it refuse new ones.
bool CCupsServer::StopQueue(const std::string& name, const std::string& reason) {
  return Run("cupsdisable -h " + Socket() + " -r '" + reason + "' '" + name + "'");
}

bool CCupsServer::StartQueue(const std::string& name) { return Run("cupsenable -h " + Socket() + " '" + name + "'"); }

bool CCupsServer::RejectJobs(const std::string& name, const std::string& reason) {
  return Run("cupsreject -h " + Socket() + " -r '" + reason + "' '" + name + "'");
}

// Only "job-N.pdf" counts, and the backend creates it by renaming after the copy is complete. For
// "job-12.pdf", stoi of "12.pdf" gives 12 and the copies come from "job-12.copies", where atoi
// gives 0 if that file is missing or unreadable. Sorting is needed because directory order is
// unspecified.
std::vector<CCupsServer::Printed> CCupsServer::Jobs() const {
  std::vector<Printed> jobs;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.File("jobs"))) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("job-") || !name.ends_with(".pdf")) continue;
    const std::string stem = entry.path().string().substr(0, entry.path().string().size() - 4);
    jobs.push_back(
        {std::stoi(name.substr(4)), ReadFile(entry.path().string()), std::atoi(ReadFile(stem + ".copies").c_str())});
  }
  std::sort(jobs.begin(), jobs.end(), [](const Printed& a, const Printed& b) { return a.Job < b.Job; });
  return jobs;
}

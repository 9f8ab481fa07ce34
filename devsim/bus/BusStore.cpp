#include "bus/BusStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "bus/BusText.h"
#include "sys/AtomicFile.h"
#include "sys/FileIo.h"

namespace devsim {
namespace {

constexpr const char* kStateName = "bus.txt";
constexpr const char* kLockName = "lock";

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Holds the exclusive bus lock for its lifetime. Each holder opens the lock file
// itself: flock locks belong to the open file, so two threads of one process exclude
// each other just as two processes do.
class BusLock {
 public:
  BusLock(const std::string& folder, std::string* error) {
    const std::string path = folder + kLockName;
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);  // as the umask lets
    int result = -1;
    if (fd_ >= 0) {
      do result = flock(fd_, LOCK_EX);
      while (result != 0 && errno == EINTR);
    }
    if (result == 0) return;
    SetError(error, ErrnoText("cannot lock", path));
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  ~BusLock() {
    if (fd_ >= 0) close(fd_);  // closing the file releases the lock
  }
  BusLock(const BusLock&) = delete;
  BusLock& operator=(const BusLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool SaveStateText(const std::string& folder, const std::string& text, std::string* error) {
  if (sys::ReplaceFile(folder + kStateName, text)) return true;
  SetError(error, ErrnoText("cannot save", folder + kStateName));
  return false;
}

std::optional<BusState> LoadState(const std::string& folder, std::string* error) {
  auto text = sys::ReadRegularFile(folder + kStateName);
  if (!text) {
    if (errno == ENOENT) return BusState{};
    SetError(error, ErrnoText("cannot read", folder + kStateName));
    return std::nullopt;
  }
  auto bus = ParseBusState(*text);
  if (!bus) SetError(error, "the bus state " + folder + kStateName + " is damaged (devsim clear starts afresh)");
  return bus;
}

bool CreateFolder(const std::string& folder, std::string* error) {
  if (folder.empty()) {
    SetError(error, "no bus folder");
    return false;
  }
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed) SetError(error, "cannot create " + folder + ": " + failed.message());
  return !failed;
}

}  // namespace

CBusStore::CBusStore(std::string folder) : folder_(std::move(folder)) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::string CBusStore::FolderFor(const std::string& besideDir) {
  const char* overridden = std::getenv("DEVSIM_BUS_DIR");
  if (overridden && *overridden) return overridden;
  return besideDir + "devsim-bus/";
}

int64_t CBusStore::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool CBusStore::Prepare(std::string* error) const {
  return CreateFolder(folder_, error) && Transact([](BusState&) {}, error);
}

bool CBusStore::Replace(const BusState& bus, std::string* error) const {
  if (!CreateFolder(folder_, error)) return false;
  BusLock lock(folder_, error);
  if (!lock.Held()) return false;
  return SaveStateText(folder_, FormatBusState(bus), error);
}

bool CBusStore::Transact(const std::function<void(BusState&)>& change, std::string* error) const {
  BusLock lock(folder_, error);
  if (!lock.Held()) return false;
  auto bus = LoadState(folder_, error);
  if (!bus) return false;
  // Comparing the texts spares each change from tracking whether it changed anything;
  // the state is a few kilobytes at most.
  const std::string before = FormatBusState(*bus);
  ApplyDueReturns(*bus, NowMs());
  change(*bus);
  std::string after = FormatBusState(*bus);
  return after == before || SaveStateText(folder_, after, error);
}

void ApplyDueReturns(BusState& bus, int64_t nowMs) {
  for (auto& device : bus.Devices) {
    if (device.State != Presence::Restarting || device.ReturnAtMs > nowMs) continue;
    device.ReturnAtMs = 0;
    // Where it comes back is read now, so an after-reset change made while the device
    // restarts still counts; told to stay away, it does, rather than coming back in the
    // mode it had before the reset (a loader does not survive a restart).
    if (!device.ModeAfterReset) {
      device.State = Presence::Detached;
      continue;
    }
    device.State = Presence::Attached;
    device.Mode = *device.ModeAfterReset;
    device.AttachSeq = bus.NextSeq++;
  }
}

}  // namespace devsim

#pragma once

#include <unistd.h>

namespace sys {

// Owns a file descriptor and closes it when it goes out of scope. A negative number is
// no descriptor (what a failed open returns).
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes now; false when close reports an error (for a written file: the data may not
  // have reached it).
  [[nodiscard]] bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace sys

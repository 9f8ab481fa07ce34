#include "accesstool/PasswordInput.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "sys/Descriptor.h"
#include "sys/FileIo.h"

namespace {

std::optional<std::string> ReadLine(int fd) {
  std::string line;
  for (char c;;) {
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

std::optional<std::string> AskPassword(const std::string& prompt) {
  sys::Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios saved{};
  if (!tty.Valid() || ::tcgetattr(tty.Get(), &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Echo goes off before the prompt shows, so that nothing typed after it can be echoed.
  if (::tcsetattr(tty.Get(), TCSAFLUSH, &quiet) != 0) return std::nullopt;
  std::optional<std::string> answer = sys::WriteAll(tty.Get(), prompt) ? ReadLine(tty.Get()) : std::nullopt;
  ::tcsetattr(tty.Get(), TCSAFLUSH, &saved);
  static_cast<void>(sys::WriteAll(tty.Get(), "\n"));  // the newline the user typed was not echoed
  return answer;
}

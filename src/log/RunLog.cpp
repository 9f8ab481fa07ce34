#include "log/RunLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sys/FileIo.h"
#include "sys/Paths.h"
#include "sys/Process.h"
#include "text/TextCodec.h"

namespace {

constexpr size_t kStampLength = 11;  // "hh:mm:ss" and three blanks
constexpr std::string_view kLineEnd = "\r\n";
// A character is at most four units long in UTF-8, two in UTF-16.
constexpr size_t kMaxContinuationUnits = 3;

// Written once, when the file is created: 153 bytes.
const std::string& Header() {
  static const std::string header =
      "DEBUG 1.1.4 Oct 18 2017 log Message\r\nTime       Message\r\n" + std::string(94, '-') + "\r\n";
  return header;
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

bool IsContinuation(char unit) { return (static_cast<unsigned char>(unit) & 0xC0) == 0x80; }
bool IsContinuation(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

template <typename Char>
bool EndsWithLineFeed(std::basic_string_view<Char> text) {
  return !text.empty() && text.back() == Char('\n');
}

// The part of a message that fits in `room` units together with the line end it will
// get: the whole message when it fits, else its front, cut so that no character is
// split. The cut is bounded, so 8-bit text that is not UTF-8 still keeps its front.
template <typename Char>
std::basic_string_view<Char> FittingMessage(std::basic_string_view<Char> message, size_t room) {
  const size_t lineEnd = EndsWithLineFeed(message) ? 0 : kLineEnd.size();
  if (message.size() + lineEnd <= room) return message;
  size_t cut = room - kLineEnd.size();
  for (size_t step = 0; step < kMaxContinuationUnits && cut > 0 && IsContinuation(message[cut]); ++step) --cut;
  return message.substr(0, cut);
}

constexpr size_t MessageRoom(size_t lineSize) { return lineSize - kStampLength - 1; }

bool IsFolder(const std::u16string& path) {
  struct stat info {};
  return ::stat(text::ToUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Another start creating the same folder at the same moment is no failure.
bool CreateFolder(const std::u16string& path) {
  return ::mkdir(text::ToUtf8(path).c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(path));
}

}  // namespace

CRunLog::CRunLog(const std::u16string& path, int32_t threshold) : threshold_(threshold) { SetPath(path); }

std::u16string CRunLog::MakeLogFileName() {
  const std::tm now = LocalNow();
  char name[64];
  std::snprintf(name, sizeof name, "%d-%02d-%02d_%02d.%02d.%02d.txt", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min, now.tm_sec);
  return text::FromAscii(name);
}

bool CRunLog::SetPath(const std::u16string& path) {
  std::lock_guard guard(lock_);
  const size_t separator = path.find_last_of(u"/\\");
  if (separator == std::u16string::npos) {
    fileName_ = path;
    folder_ = text::FromUtf8(sys::ExecutableFolder());
  } else {
    fileName_ = path.substr(separator + 1);
    // Both separators are accepted; the file system here knows only "/".
    folder_ = paths::Normalised(path.substr(0, separator + 1));
    if (!EnsureFolder(folder_)) folder_ = text::FromUtf8(sys::ExecutableFolder());
  }
  path_ = folder_ + fileName_;
  narrowPath_ = text::ToUtf8(path_);
  return true;
}

void CRunLog::Write(int32_t level, std::u16string_view format, std::initializer_list<text::FormatArg> args) {
  if (!Accepts(level)) return;
  const std::u16string message = text::SafeFormat(format, args);
  // Cut while still wide, so that a huge message is not converted whole.
  const std::u16string_view fitting = FittingMessage(std::u16string_view(message), MessageRoom(kLineSize));
  const std::string narrow = text::ToUtf8(fitting);
  std::lock_guard guard(lock_);
  AppendLine(narrow);
}

void CRunLog::WriteA(int32_t level, std::string_view format, std::initializer_list<text::FormatArgA> args) {
  if (!Accepts(level)) return;
  const std::string message = text::SafeFormatA(format, args);
  std::lock_guard guard(lock_);
  AppendLine(message);
}

// Under the lock: time stamp, message and line end into the narrow line, then to the file.
void CRunLog::AppendLine(std::string_view message) {
  const std::tm now = LocalNow();
  char* line = narrowLine_.data();
  size_t length = static_cast<size_t>(
      std::snprintf(line, kStampLength + 1, "%02d:%02d:%02d   ", now.tm_hour, now.tm_min, now.tm_sec));
  const std::string_view fitting = FittingMessage(message, MessageRoom(kLineSize));
  std::memcpy(line + length, fitting.data(), fitting.size());
  length += fitting.size();
  if (!EndsWithLineFeed(fitting)) {
    std::memcpy(line + length, kLineEnd.data(), kLineEnd.size());
    length += kLineEnd.size();
  }
  line[length] = '\0';
  if (!narrowPath_.empty()) AppendToFile(narrowPath_, line, length);
}

bool CRunLog::PathExists(const std::u16string& path) {
  struct stat info {};
  return ::stat(text::ToUtf8(path).c_str(), &info) == 0;
}

// Creates the folder level by level, from the first level that does not exist on. An
// absolute path starts with an empty part: the root, which always exists.
bool CRunLog::EnsureFolder(const std::u16string& folder) {
  std::u16string target = folder;
  if (!target.empty() && target.back() == u'/') target.pop_back();
  if (target.empty()) return true;
  bool creating = false;
  for (size_t separator = target.find(u'/'); separator != std::u16string::npos;
       separator = target.find(u'/', separator + 1)) {
    const std::u16string part = target.substr(0, separator);
    if (!creating && (part.empty() || PathExists(part))) continue;
    creating = true;
    if (!CreateFolder(part)) return false;
  }
  // A file of the folder's name is no folder to write into.
  return IsFolder(target) || CreateFolder(target);
}

// One open, append and close per line. Creating with O_EXCL tells whether this call made
// the file, and so whether the header belongs at its top.
int CRunLog::AppendToFile(const std::string& path, const char* bytes, size_t count) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool written = (!created || sys::WriteAll(fd, Header())) && sys::WriteAll(fd, std::string_view(bytes, count));
  ::close(fd);
  return written ? 0 : -1;
}

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "text/SafeFormat.h"

// The run log: one text file per start, one open-append-close per line, so that every
// line is on disk when the call returns. Lines below the threshold are dropped without
// touching the file. Safe to call from any thread.
class CRunLog {
 public:
  CRunLog(const std::u16string& path, int32_t threshold);

  // "YYYY-MM-DD_hh.mm.ss.txt" for the current local time.
  static std::u16string MakeLogFileName();

  bool SetPath(const std::u16string& path);

  // A wide format (converted to UTF-8 when written) and an 8-bit one.
  void Write(int32_t level, std::u16string_view format, std::initializer_list<text::FormatArg> args = {});
  void WriteA(int32_t level, std::string_view format, std::initializer_list<text::FormatArgA> args = {});

  const std::u16string& Path() const { return path_; }
  int32_t Threshold() const { return threshold_; }

 private:
  // A line with its time stamp, line end and terminating zero; longer messages are cut.
  static constexpr size_t kLineSize = 1024;

  static bool PathExists(const std::u16string& path);
  static bool EnsureFolder(const std::u16string& folder);
  static int AppendToFile(const std::string& path, const char* bytes, size_t count);

  bool Accepts(int32_t level) const { return level >= threshold_ && !fileName_.empty(); }
  void AppendLine(std::string_view message);

  const int32_t threshold_;
  std::u16string fileName_;
  std::u16string folder_;
  std::u16string path_;
  std::string narrowPath_;  // path_ as the file system takes it
  std::mutex lock_;
  std::array<char, kLineSize> narrowLine_{};
};

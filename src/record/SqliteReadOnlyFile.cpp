/*
 * Turns a record path into the SQLite URI that a read-only connection opens. The choice depends on
 * which of the -wal and -shm files sit beside the file once links are resolved. Prepare picks a
 * way of reading in place, or falls back to ReadCopy, which copies the file and its log into a
 * fresh mkdtemp folder. That folder's path is the only state the destructor needs, and the object
 * must outlive the connection that uses the copy.
 */
#include "record/SqliteReadOnlyFile.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

namespace record {
namespace {

namespace fs = std::filesystem;

// The URI parameters of each way of reading in place.
constexpr const char kImmutable[] = "?mode=ro&immutable=1";
constexpr const char kLiveLog[] = "?mode=ro&readonly_shm=1";
constexpr const char kPrivateCopy[] = "?mode=ro";

// Only %, ? and # are escaped, as %XX, since they would otherwise end the path part of the URI or
// start an escape; a path a?b becomes file:a%3Fb followed by the parameters.
std::string FileUri(const std::string& path, const char* parameters) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  return uri + parameters;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// The file a link (or a chain of them) points to, absolute.
std::string RealPath(const std::string& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  // When canonical fails, for instance on a file that does not exist, the absolute and normalized
  // form of the path as given is used instead of failing.
  return error ? fs::absolute(path).lexically_normal().string() : real.string();
}

}  // namespace

// The whole folder is removed, not just the two copied files, so anything SQLite left beside the
// copy goes with it.
CSqliteReadOnlyFile::~CSqliteReadOnlyFile() {
  if (copyFolder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(copyFolder_, ignored);
}

bool CSqliteReadOnlyFile::Prepare(const std::string& path, std::string& error) {
  const std::string real = RealPath(path);
  if (!Exists(real + "-wal")) {
    uri_ = FileUri(real, kImmutable);
    return true;
  }
  if (Exists(real + "-shm")) {
    uri_ = FileUri(real, kLiveLog);
    return true;
  }
  return ReadCopy(real, error);
}

bool CSqliteReadOnlyFile::ReadCopy(const std::string& real, std::string& error) {
  // mkdtemp rewrites the trailing XXXXXX in place, so the name needs a writable, null-terminated
  // buffer of its own.
  std::string pattern = (fs::temp_directory_path() / "quendrix-record-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return error = "cannot make a folder for a copy of " + real, false;
  copyFolder_ = name.data();
  const std::string copy = copyFolder_ + "/production.db";
  std::error_code failed;
  // The file is copied before its log, and the first failure's error code gives the message; the
  // target folder is new, so no copy meets an existing file.
  if (!fs::copy_file(real, copy, failed) || !fs::copy_file(real + "-wal", copy + "-wal", failed)) {
    return error = "cannot copy " + real + " and its log to read them: " + failed.message(), false;
  }
  // A station that opened the file meanwhile made the -shm: the file is live, read in place.
  uri_ = Exists(real + "-shm") ? FileUri(real, kLiveLog) : FileUri(copy, kPrivateCopy);
  return true;
}

}  // namespace record

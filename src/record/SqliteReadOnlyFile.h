#pragma once

#include <string>

namespace record {

// How a reading tool opens a record file so that no file is created or changed, whatever
// state the station that writes it is in. Links are followed first: the write-ahead log
// (-wal) and its index (-shm) lie beside the real file, not beside a link to it.
//   no -wal          nothing is open and all of the record is in the file: read it as
//                    immutable, which makes neither -wal nor -shm;
//   -wal and -shm    a station has it open (or died with both): read it in place without
//                    writing the -shm (SQLite reads a log whose index it cannot write);
//   -wal alone       a station died and no writer can be live: SQLite would have to build
//                    the -shm, so a private copy of the file and its log is read instead,
//                    in a fresh temporary folder removed with this object.
// Any thread; one object per connection, kept until the connection is closed.
class CSqliteReadOnlyFile {
 public:
  CSqliteReadOnlyFile() = default;
  ~CSqliteReadOnlyFile();
  CSqliteReadOnlyFile(const CSqliteReadOnlyFile&) = delete;
  CSqliteReadOnlyFile& operator=(const CSqliteReadOnlyFile&) = delete;

  // Decides how `path` (an existing file) is read and makes the private copy where one is
  // needed. False, with the reason in `error`, when the copy cannot be made.
  [[nodiscard]] bool Prepare(const std::string& path, std::string& error);
  // The URI to open with SQLITE_OPEN_READONLY | SQLITE_OPEN_URI once prepared.
  const std::string& Uri() const { return uri_; }

 private:
  // Copies the file and its log into a fresh temporary folder and reads the copy.
  bool ReadCopy(const std::string& real, std::string& error);

  std::string uri_;
  std::string copyFolder_;  // empty when the file is read in place
};

}  // namespace record

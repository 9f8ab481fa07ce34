#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

// A second, plain connection to a record file, for what a test does behind the record's
// back: planting a failure (a trigger), back-dating a job, writing an old schema.
class RawDatabase {
 public:
  explicit RawDatabase(const std::string& path);
  ~RawDatabase();
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  // Runs the statements; a failure fails the test.
  void Exec(const std::string& sql);
  // The first column of the first row (0 when there is none).
  int64_t Int(const std::string& sql);
  std::string Text(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
};

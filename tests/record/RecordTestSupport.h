#pragma once

#include <memory>
#include <string>
#include <vector>

#include "record/ProductionRecord.h"
#include "support/TempDir.h"

// A record file in a fresh folder, and the steps of a write job as a station takes them.
class RecordFile {
 public:
  std::string Path() const { return dir.File("production.db"); }

  // Opens the file for writing; fails the test when it cannot.
  std::unique_ptr<record::CProductionRecord> Open(const std::string& station = "station-1") const;
  // What a restart does: open, then mark the jobs a crash left without a result.
  std::unique_ptr<record::CProductionRecord> Reopen(std::vector<record::JobRow>* interrupted = nullptr) const;

  TempDir dir;
};

std::vector<record::NewValue> Values(const std::string& sn, const std::string& wifiMac = {},
                                     const std::string& btMac = {});

// Begins a write job with the values, marks each written and gives it the result; returns
// the job id (0 when any step failed, which fails the test).
int64_t RunWriteJob(record::CProductionRecord& record, const std::vector<record::NewValue>& values,
                    record::JobResult result);
// Begins a write job and leaves it running, as a crash would; returns its id.
int64_t StartWriteJob(record::CProductionRecord& record, const std::vector<record::NewValue>& values);

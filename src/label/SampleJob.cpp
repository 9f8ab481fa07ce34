#include "label/SampleJob.h"

namespace label {

record::JobRow SampleJob(const std::string& station, const std::string& finished) {
  struct Sample {
    ItemId Item;
    const char* Value;
  };
  // Values of real shape: a serial number, three MACs in a row and an IMEI's fourteen digits
  // (a label adds the check digit).
  constexpr Sample kSamples[] = {{ItemId::DS, "QX2026000417"},
                                 {ItemId::WM, "0C8B95A1F0E2"},
                                 {ItemId::BM, "0C8B95A1F0E3"},
                                 {ItemId::LM, "0C8B95A1F0E4"},
                                 {ItemId::IM, "35693803564380"}};
  record::JobRow job;
  job.Id = 1042;
  job.Station = station;
  job.Result = record::JobResult::Pass;
  job.Finished = finished;
  for (const Sample& sample : kSamples)
    job.Values[ItemIndex(sample.Item)] = record::JobValue{sample.Item, sample.Value};
  return job;
}

}  // namespace label

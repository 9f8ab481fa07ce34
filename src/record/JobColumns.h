#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "items/ItemId.h"
#include "record/RecordTypes.h"

// The columns a job row is shown in, named once for every output: the CSV export, the
// record tool's table and the record window. Each output picks its order of the fields;
// the names and the texts are the same everywhere. No state; any thread.
namespace record {

// What a column holds of a job.
enum class JobField { Job, Station, Started, Finished, Kind, Result, ElapsedMs, Value, Detail, Operator };

// One column: a field, and for a Value column the item whose value it holds.
struct JobColumn {
  JobField Field = JobField::Job;
  ItemId Item = ItemId::DS;
};

// `fields` as columns in the order given, the one Value field standing for one column per
// item in handling order. A list without exactly one Value field does not compile.
template <size_t N>
consteval std::array<JobColumn, N + kItemCount - 1> JobColumnsOf(const std::array<JobField, N>& fields) {
  std::array<JobColumn, N + kItemCount - 1> columns{};
  size_t next = 0;
  for (JobField field : fields) {
    if (field != JobField::Value) {
      if (next == columns.size()) throw "a job column list needs exactly one Value field";
      columns[next++] = JobColumn{field};
      continue;
    }
    if (next + kItemCount > columns.size()) throw "a job column list needs exactly one Value field";
    for (ItemId item : kAllItems) columns[next++] = JobColumn{JobField::Value, item};
  }
  if (next != columns.size()) throw "a job column list needs exactly one Value field";
  return columns;
}

// The job row as exported and shown in the record window:
// job,station,operator,started,finished,kind,result,elapsed_ms,sn,wifi_mac,bt_mac,lan_mac,imei,detail.
inline constexpr auto kJobColumns =
    JobColumnsOf(std::array{JobField::Job, JobField::Station, JobField::Operator, JobField::Started, JobField::Finished,
                            JobField::Kind, JobField::Result, JobField::ElapsedMs, JobField::Value, JobField::Detail});

// The column's name: "job", "elapsed_ms", ..., an item's key for a Value column.
std::string JobColumnName(const JobColumn& column);

// The column's text for `row`: empty for a running job's result, an unknown elapsed time,
// an item the job holds no value for, a job that did not finish and a job nobody was
// signed in for; detail is DetailText.
std::string JobColumnText(const JobRow& row, const JobColumn& column);

}  // namespace record

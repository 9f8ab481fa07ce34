/*
 * Parses a label template once into a list of brace fields, then fills it per job. The constructor
 * resolves each {name} to a job item, an item's colon form, or the station, date or job number,
 * and stops at the first unknown name with a problem. Fill walks the fields in template order,
 * copying the text between them and each value, and fails whole when a value is missing or
 * refused; Document wraps the result as ZPL for CLabelForm.
 */
#include "label/LabelTemplate.h"

#include <algorithm>

#include "items/ItemChecks.h"
#include "record/ValueForm.h"
#include "text/TextCodec.h"

namespace label {
namespace {

// Only a to z, "_" and ":": a brace holding digits or capitals is kept as text.
bool IsNameCharacter(char c) { return (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }

// "AABBCCDDEEFF" as "AA:BB:CC:DD:EE:FF"; other texts as they are.
std::string WithColons(const std::string& mac) {
  // Only 12-character text gets colons: "0C8B95A1F0E2" becomes "0C:8B:95:A1:F0:E2".
  if (mac.size() != 12) return mac;
  std::string spaced;
  for (size_t i = 0; i < mac.size(); i += 2) {
    if (!spaced.empty()) spaced += ':';
    spaced += mac.substr(i, 2);
  }
  return spaced;
}

// The record keeps an IMEI's 14-digit body; the unit's label carries all 15 digits.
std::string LabelValue(ItemId item, const std::string& stored) {
  // Only an IM value of exactly 14 characters gets its check digit; any other value is returned as
  // stored.
  if (item != ItemId::IM || stored.size() != 14) return stored;
  return text::ToUtf8(ImeiWithCheckDigit(text::FromUtf8(stored)));
}

bool IsControlCharacter(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }
bool IsZplCommandCharacter(char c) { return c == '^' || c == '~'; }

// Why `value` cannot go on the label under `rule`, empty when it can.
std::string ValueProblem(ValueRule rule, const std::string& value) {
  if (std::any_of(value.begin(), value.end(), IsControlCharacter)) return "holds a control character";
  if (rule == ValueRule::Zpl && std::any_of(value.begin(), value.end(), IsZplCommandCharacter)) {
    return "holds a character the printer would take as a command (^ or ~)";
  }
  return {};
}

}  // namespace

CLabelTemplate::CLabelTemplate(std::string_view zpl, ValueRule rule) : zpl_(zpl), rule_(rule) {
  struct Named {
    std::string_view Name;
    Source From;
  };
  static constexpr Named kNamed[] = {{"station", Source::Station}, {"date", Source::Date}, {"job", Source::Job}};
  // Each search restarts one past the last '{', so in "{{sn}" the first brace fails the name test
  // and the second opens {sn}.
  for (size_t open = zpl_.find('{'); open != std::string::npos; open = zpl_.find('{', open + 1)) {
    size_t end = open + 1;
    while (end < zpl_.size() && IsNameCharacter(zpl_[end])) ++end;
    // An empty name, one running to the end, or one not closed by '}' leaves the brace as written.
    if (end == open + 1 || end >= zpl_.size() || zpl_[end] != '}') continue;
    const std::string name = zpl_.substr(open + 1, end - open - 1);
    Field field{open, end - open + 1, Source::Item, ItemId::DS, name};
    const auto colon = name.find(':');
    const auto item = record::ItemFromKey(name.substr(0, colon));
    const bool withColons = colon != std::string::npos && name.substr(colon) == ":colons";
    // A suffix is accepted only as ":colons" on a MAC item, so {sn:colons} and {wifi_mac:x} fall
    // through to the named fields and end as unknown.
    if (item && (colon == std::string::npos || (withColons && record::IsMacItem(*item)))) {
      field.Item = *item;
      field.From = withColons ? Source::ItemWithColons : Source::Item;
    } else if (auto named =
                   std::find_if(std::begin(kNamed), std::end(kNamed), [&](const Named& n) { return n.Name == name; });
               named != std::end(kNamed)) {
      field.From = named->From;
    } else {
      // The first unknown name ends the scan; once problem_ is set, Fill refuses every job.
      problem_ = "the label template has an unknown field {" + name + "}";
      return;
    }
    fields_.push_back(std::move(field));
  }
}

std::optional<std::string> CLabelTemplate::ValueOf(const Field& field, const record::JobRow& job,
                                                   std::string& problem) const {
  switch (field.From) {
    case Source::Station: return job.Station;
    // The first ten characters of Finished: "YYYY-MM-DDThh:mm:ss" gives "YYYY-MM-DD".
    case Source::Date: return job.Finished.substr(0, 10);
    case Source::Job: return std::to_string(job.Id);
    case Source::Item:
    case Source::ItemWithColons: break;
  }
  // An empty slot means the job did not write that item.
  const auto& value = job.Values[ItemIndex(field.Item)];
  if (!value) {
    problem = "the label template needs {" + field.Name + "}, which job " + std::to_string(job.Id) + " did not write";
    return std::nullopt;
  }
  return field.From == Source::ItemWithColons ? WithColons(value->Value) : LabelValue(field.Item, value->Value);
}

CLabelTemplate CLabelTemplate::Broken(std::string problem) {
  // Built from empty text, so it has no fields; the problem set after makes Fill refuse every job.
  CLabelTemplate broken({});
  broken.problem_ = std::move(problem);
  return broken;
}

FilledLabel CLabelTemplate::Fill(const record::JobRow& job) const {
  if (!problem_.empty()) return {{}, problem_};
  FilledLabel label;
  size_t copied = 0;
  for (const Field& field : fields_) {
    const auto value = ValueOf(field, job, label.Problem);
    if (!value) return {{}, label.Problem};
    if (const std::string refused = ValueProblem(rule_, *value); !refused.empty()) {
      return {{}, "the value of {" + field.Name + "} in job " + std::to_string(job.Id) + " " + refused};
    }
    // Fields are in rising offset order, so the text since the last field goes first, then the
    // value, and copying resumes past the '}': "A{sn}B" with sn "X" gives "AXB".
    label.Zpl.append(zpl_, copied, field.Offset - copied);
    label.Zpl += *value;
    copied = field.Offset + field.Length;
  }
  label.Zpl.append(zpl_, copied);
  return label;
}

FilledDocument CLabelTemplate::Document(const record::JobRow& job) const {
  FilledLabel filled = Fill(job);
  return {{DocumentFormat::Zpl, std::move(filled.Zpl)}, std::move(filled.Problem)};
}

CLabelTemplate LoadLabelTemplate(const std::string& path) {
  std::string text, problem;
  // An unreadable file gives a Broken template with the read problem; otherwise the text is parsed
  // under ValueRule::Zpl.
  if (!ReadLabelFile(path, text, problem)) return CLabelTemplate::Broken(std::move(problem));
  return CLabelTemplate(text);
}

}  // namespace label

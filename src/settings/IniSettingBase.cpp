#include "settings/IniSettingBase.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <variant>

#include "items/ItemTable.h"
#include "settings/IniDocument.h"
#include "text/Digits.h"
#include "text/TextCodec.h"

namespace {

// How a key's text becomes a field on loading, and the field a key's text on saving.
enum class KeyForm {
  Text,       // as stored
  FileName,   // as stored, cut to ItemSetting::kFileNameMax
  Number,     // signed decimal, no clamp
  Flag,       // set only by the number 1; saved as "1" or "0"
  Written,    // a number kept as read; saved as "1" when not 0, else "0"
  Language,   // 1 or 2, anything else 1
  FontSize,   // above 0, anything else 1
  Source,     // 0 to 3 (the item sources), anything else 0
  Count,      // not negative, a negative number 0
  MacType,    // 1 to 4, anything else 4
  Threshold,  // not negative, a negative number 0; 100 when the key is missing or empty
  Switch,     // off only by the number 0; on when the key is missing or empty
};

using FieldRef = std::variant<std::u16string*, int32_t*, bool*>;
using RecordMember =
    std::variant<std::u16string CIniSettingBase::*, int32_t CIniSettingBase::*, bool CIniSettingBase::*>;
using ItemMember = std::variant<std::u16string ItemSetting::*, int32_t ItemSetting::*>;

struct RecordKey {
  std::u16string_view Name;
  KeyForm Form;
  RecordMember Member;
  bool Saved;
};

// In the order in which Load reads them; Save writes the saved ones in the same order.
const RecordKey kLanguageKeys[] = {
    {u"LangPath", KeyForm::Text, &CIniSettingBase::LangPath, false},
    {u"Selected", KeyForm::Language, &CIniSettingBase::SelectedLanguage, true},
    {u"Lang1File", KeyForm::Text, &CIniSettingBase::Lang1File, false},
    {u"Lang2File", KeyForm::Text, &CIniSettingBase::Lang2File, false},
    {u"Lang1FontName", KeyForm::Text, &CIniSettingBase::Lang1FontName, false},
    {u"Lang2FontName", KeyForm::Text, &CIniSettingBase::Lang2FontName, false},
    {u"Lang1FontSize", KeyForm::FontSize, &CIniSettingBase::Lang1FontSize, false},
    {u"Lang2FontSize", KeyForm::FontSize, &CIniSettingBase::Lang2FontSize, false},
};

const RecordKey kSystemKeys[] = {
    {u"LogPath", KeyForm::Text, &CIniSettingBase::LogPath, true},
    {u"Debug", KeyForm::Flag, &CIniSettingBase::Debug, true},
    {u"READ", KeyForm::Flag, &CIniSettingBase::ReadMode, true},
    {u"AUTO", KeyForm::Flag, &CIniSettingBase::AutoMode, true},
    {u"Reboot", KeyForm::Flag, &CIniSettingBase::Reboot, true},
    {u"FailSound", KeyForm::Switch, &CIniSettingBase::FailSound, false},
    {u"LogLevel", KeyForm::Number, &CIniSettingBase::LogLevel, false},
};

struct RecordSection {
  std::u16string_view Name;
  std::span<const RecordKey> Keys;
};

// Where the production record is and whose station this is; set by the engineer, never
// written back.
const RecordKey kProductionKeys[] = {
    {u"Database", KeyForm::Text, &CIniSettingBase::Database, false},
    {u"Station", KeyForm::Text, &CIniSettingBase::Station, false},
    {u"SharedRanges", KeyForm::Flag, &CIniSettingBase::SharedRanges, false},
    {u"FailedValues", KeyForm::Text, &CIniSettingBase::FailedValues, false},
    {u"RequireOperator", KeyForm::Text, &CIniSettingBase::RequireOperator, false},
    {u"OperatorIdleMinutes", KeyForm::Text, &CIniSettingBase::OperatorIdleMinutes, false},
};

// How the station prints each unit's label; set by the engineer, never written back.
const RecordKey kLabelKeys[] = {
    {u"Printer", KeyForm::Text, &CIniSettingBase::LabelPrinter, false},
    {u"Template", KeyForm::Text, &CIniSettingBase::LabelTemplate, false},
    {u"Copies", KeyForm::Text, &CIniSettingBase::LabelCopies, false},
    {u"Enabled", KeyForm::Text, &CIniSettingBase::LabelEnabled, false},
};

// Where the station reports each finished job; set by the engineer, never written back.
// The token itself is never here: TokenFile= names the file that holds it.
const RecordKey kReportKeys[] = {
    {u"Endpoint", KeyForm::Text, &CIniSettingBase::ReportEndpoint, false},
    {u"TokenFile", KeyForm::Text, &CIniSettingBase::ReportTokenFile, false},
    {u"ClientCert", KeyForm::Text, &CIniSettingBase::ReportClientCert, false},
    {u"ClientKey", KeyForm::Text, &CIniSettingBase::ReportClientKey, false},
    {u"CaFile", KeyForm::Text, &CIniSettingBase::ReportCaFile, false},
    {u"Topic", KeyForm::Text, &CIniSettingBase::ReportTopic, false},
    {u"Enabled", KeyForm::Text, &CIniSettingBase::ReportEnabled, false},
};

const RecordSection kRecordSections[] = {{u"Language", kLanguageKeys}, {u"System", kSystemKeys}};

// Read after the items, whose plain keys are looked up in [System] as the section before
// them left it.
const RecordSection kProductionSection{u"Production", kProductionKeys};
const RecordSection kLabelSection{u"Label", kLabelKeys};
const RecordSection kReportSection{u"Report", kReportKeys};

struct ItemKey {
  std::u16string_view Suffix;
  KeyForm Form;
  ItemMember Member;
};

// The key of each field is the item's prefix (DS, WM, BM, LM, IM) and the field's suffix.
const ItemKey kItemKeys[] = {
    {u"WR", KeyForm::Written, &ItemSetting::Selected},       // write and read the item
    {u"AI", KeyForm::Source, &ItemSetting::SourceNumber},    // where its values come from
    {u"PF", KeyForm::Text, &ItemSetting::Prefix},            // serial number only
    {u"SF", KeyForm::Text, &ItemSetting::Suffix},            // serial number only
    {u"SS", KeyForm::Text, &ItemSetting::Start},             // segment start
    {u"SC", KeyForm::Text, &ItemSetting::Current},           // segment current
    {u"SD", KeyForm::Text, &ItemSetting::End},               // segment end
    {u"ST", KeyForm::Count, &ItemSetting::CountWhenStored},  // segment total
    {u"SR", KeyForm::Count, &ItemSetting::Left},             // segment remaining
    {u"TP", KeyForm::MacType, &ItemSetting::MacType},        // MAC items only
    {u"LW", KeyForm::Threshold, &ItemSetting::WarnBelow},    // low-range warning
    {u"FN", KeyForm::FileName, &ItemSetting::FileName},      // value file name
    {u"FP", KeyForm::Number, &ItemSetting::FileOffset},      // value file position
    {u"LC", KeyForm::Number, &ItemSetting::FileLineCount},   // value file line count
    {u"LP", KeyForm::Number, &ItemSetting::FileLine},        // value file line position
};

// The keys of each item, by suffix, in the order of loading and of saving. The IMEI has
// no type: an IMTP key in the file is left as it stands. LW (WarnBelow) is the engineer's:
// read, never written back.
constexpr std::u16string_view kSerialLoad[] = {u"WR", u"PF", u"SF", u"AI", u"SS", u"SC", u"SD", u"ST", u"SR", u"LW"};
constexpr std::u16string_view kSerialSave[] = {u"WR", u"PF", u"SF", u"SS", u"SC", u"SD", u"AI", u"ST", u"SR"};
constexpr std::u16string_view kMacLoad[] = {u"WR", u"ST", u"SR", u"AI", u"SS", u"SC", u"SD",
                                            u"TP", u"FN", u"FP", u"LC", u"LP", u"LW"};
constexpr std::u16string_view kMacSave[] = {u"SS", u"SC", u"SD", u"WR", u"ST", u"SR",
                                            u"AI", u"TP", u"FN", u"FP", u"LC", u"LP"};
constexpr std::u16string_view kImeiLoad[] = {u"WR", u"ST", u"SR", u"AI", u"SS", u"SC",
                                             u"SD", u"FN", u"FP", u"LC", u"LP", u"LW"};
constexpr std::u16string_view kImeiSave[] = {u"SS", u"SC", u"SD", u"WR", u"ST", u"SR",
                                             u"AI", u"FN", u"FP", u"LC", u"LP"};

struct ItemLayout {
  std::span<const std::u16string_view> Load;
  std::span<const std::u16string_view> Save;
};

// The key layout follows the item's form: the serial number, the MAC items, the IMEI.
ItemLayout LayoutOf(ItemForm form) {
  switch (form) {
    case ItemForm::Text: return {kSerialLoad, kSerialSave};
    case ItemForm::Mac: return {kMacLoad, kMacSave};
    case ItemForm::Imei: break;
  }
  return {kImeiLoad, kImeiSave};
}

// The named members, indexed by ItemId.
constexpr ItemSetting CIniSettingBase::*kItemsById[kItemCount] = {
    &CIniSettingBase::DS, &CIniSettingBase::WM, &CIniSettingBase::BM, &CIniSettingBase::LM, &CIniSettingBase::IM};

const ItemKey& FindItemKey(std::u16string_view suffix) {
  return *std::find_if(std::begin(kItemKeys), std::end(kItemKeys),
                       [&](const ItemKey& key) { return key.Suffix == suffix; });
}

template <typename Object, typename Member>
FieldRef Bind(Object& object, const Member& member) {
  return std::visit([&](auto pointer) -> FieldRef { return &(object.*pointer); }, member);
}

// A signed decimal number as the C library reads it. Beyond 32 bits it gives the limit.
int32_t ParseNumber(std::u16string_view text) { return text::ReadLeadingInteger<int32_t>(text); }

int32_t Clamp(KeyForm form, int32_t value) {
  switch (form) {
    case KeyForm::Language: return value == 1 || value == 2 ? value : 1;
    case KeyForm::FontSize: return value > 0 ? value : 1;
    case KeyForm::Source: return value >= 0 && value <= 3 ? value : 0;
    case KeyForm::Count:
    case KeyForm::Threshold: return std::max(value, 0);
    case KeyForm::MacType: return value >= 1 && value <= 4 ? value : 4;
    default: return value;
  }
}

// A file name is held to ItemSetting::kFileNameMax code units, without splitting a pair.
std::u16string CutFileName(std::u16string_view name) {
  size_t length = std::min(name.size(), ItemSetting::kFileNameMax);
  if (length < name.size() && length > 0 && name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF) --length;
  return std::u16string(name.substr(0, length));
}

// What a key that the engineer may leave out reads as when it is missing or empty.
std::u16string_view TextOrDefault(KeyForm form, const std::u16string& stored) {
  if (!stored.empty()) return stored;
  switch (form) {
    case KeyForm::Threshold: return u"100";
    case KeyForm::Switch: return u"1";
    default: return stored;
  }
}

void Assign(const FieldRef& field, KeyForm form, const std::u16string& stored) {
  const std::u16string_view text = TextOrDefault(form, stored);
  if (auto* value = std::get_if<std::u16string*>(&field)) {
    **value = form == KeyForm::FileName ? CutFileName(text) : std::u16string(text);
  } else if (auto* number = std::get_if<int32_t*>(&field)) {
    **number = Clamp(form, ParseNumber(text));
  } else {
    *std::get<bool*>(field) = form == KeyForm::Switch ? ParseNumber(text) != 0 : ParseNumber(text) == 1;
  }
}

std::u16string Render(const FieldRef& field, KeyForm form) {
  if (auto* text = std::get_if<std::u16string*>(&field))
    return form == KeyForm::FileName ? CutFileName(**text) : **text;
  if (auto* number = std::get_if<int32_t*>(&field)) {
    if (form == KeyForm::Written) return **number != 0 ? u"1" : u"0";
    return text::FromAscii(std::to_string(**number));
  }
  return *std::get<bool*>(field) ? u"1" : u"0";
}

// The keys of one section in a row: the first names the section, which the following
// plain keys then use.
class KeyRun {
 public:
  explicit KeyRun(std::u16string_view section) : prefix_(std::u16string(section) + u":") {}
  std::u16string Next(std::u16string_view name) {
    std::u16string key = prefix_ + std::u16string(name);
    prefix_.clear();
    return key;
  }

 private:
  std::u16string prefix_;
};

void LoadSection(CIniSettingBase& settings, const RecordSection& section) {
  KeyRun run(section.Name);
  for (const RecordKey& key : section.Keys) {
    Assign(Bind(settings, key.Member), key.Form, settings.GetValue(run.Next(key.Name)));
  }
}

}  // namespace

CIniSettingBase::CIniSettingBase() = default;
CIniSettingBase::~CIniSettingBase() = default;

bool CIniSettingBase::Load(const std::u16string& path) {
  auto guard = Guard();
  if (!LoadDocument(path)) return false;
  for (const RecordSection& section : kRecordSections) LoadSection(*this, section);
  for (const ItemInfo& info : ItemTable()) {
    ItemSetting& item = Item(info.Id);
    for (std::u16string_view suffix : LayoutOf(info.Form).Load) {
      const ItemKey& key = FindItemKey(suffix);
      Assign(Bind(item, key.Member), key.Form, GetValue(info.Prefix + std::u16string(suffix)));
    }
  }
  LoadSection(*this, kProductionSection);
  LoadSection(*this, kLabelSection);
  LoadSection(*this, kReportSection);
  return true;
}

std::vector<CIniSettingBase::SavedValue> CIniSettingBase::SavedValues() {
  auto guard = Guard();
  std::vector<SavedValue> values;
  for (const RecordSection& section : kRecordSections) {
    std::u16string_view starts = section.Name;
    for (const RecordKey& key : section.Keys) {
      if (!key.Saved) continue;
      values.push_back({std::u16string(starts), std::u16string(key.Name), Render(Bind(*this, key.Member), key.Form)});
      starts = {};
    }
  }
  for (const ItemInfo& info : ItemTable()) {
    ItemSetting& item = Item(info.Id);
    for (std::u16string_view suffix : LayoutOf(info.Form).Save) {
      const ItemKey& key = FindItemKey(suffix);
      values.push_back({{}, info.Prefix + std::u16string(suffix), Render(Bind(item, key.Member), key.Form)});
    }
  }
  return values;
}

bool CIniSettingBase::Save(const std::u16string& /*path*/) {
  auto guard = Guard();
  if (!document_) document_ = std::make_unique<CIniDocument>();
  for (const SavedValue& value : SavedValues()) {
    SetValue(value.Section.empty() ? value.Key : value.Section + u":" + value.Key, value.Value);
  }
  return document_->Save(filePath_);
}

std::u16string CIniSettingBase::GetValue(const std::u16string& key) {
  auto guard = Guard();
  return CSettingBase::GetValue(key);
}

bool CIniSettingBase::SetValue(const std::u16string& key, const std::u16string& value) {
  auto guard = Guard();
  return CSettingBase::SetValue(key, value);
}

bool CIniSettingBase::SetValue(const char16_t* key, const std::u16string& value) {
  return SetValue(std::u16string(key ? key : u""), value);
}

ItemSetting& CIniSettingBase::Item(ItemId id) { return this->*kItemsById[ItemIndex(id)]; }

const ItemSetting& CIniSettingBase::Item(ItemId id) const { return this->*kItemsById[ItemIndex(id)]; }

bool CIniSettingBase::RetiresFailedValues() const {
  std::u16string word;
  for (char16_t c : FailedValues) {
    if (c != u' ' && c != u'\t') word += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  }
  return !word.empty() && word != u"reuse";
}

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
enum class Form {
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
  std::u16string_view name;
  Form form;
  RecordMember member;
  bool saved;
};

// In the order in which Load reads them; Save writes the saved ones in the same order.
const RecordKey kLanguageKeys[] = {
    {u"LangPath", Form::Text, &CIniSettingBase::LangPath, false},
    {u"Selected", Form::Language, &CIniSettingBase::SelectedLanguage, true},
    {u"Lang1File", Form::Text, &CIniSettingBase::Lang1File, false},
    {u"Lang2File", Form::Text, &CIniSettingBase::Lang2File, false},
    {u"Lang1FontName", Form::Text, &CIniSettingBase::Lang1FontName, false},
    {u"Lang2FontName", Form::Text, &CIniSettingBase::Lang2FontName, false},
    {u"Lang1FontSize", Form::FontSize, &CIniSettingBase::Lang1FontSize, false},
    {u"Lang2FontSize", Form::FontSize, &CIniSettingBase::Lang2FontSize, false},
};

const RecordKey kSystemKeys[] = {
    {u"LogPath", Form::Text, &CIniSettingBase::LogPath, true},
    {u"Debug", Form::Flag, &CIniSettingBase::Debug, true},
    {u"READ", Form::Flag, &CIniSettingBase::ReadMode, true},
    {u"AUTO", Form::Flag, &CIniSettingBase::AutoMode, true},
    {u"Reboot", Form::Flag, &CIniSettingBase::Reboot, true},
    {u"FailSound", Form::Switch, &CIniSettingBase::FailSound, false},
    {u"LogLevel", Form::Number, &CIniSettingBase::LogLevel, false},
};

struct RecordSection {
  std::u16string_view name;
  std::span<const RecordKey> keys;
};

// Where the production record is and whose station this is; set by the engineer, never
// written back.
const RecordKey kProductionKeys[] = {
    {u"Database", Form::Text, &CIniSettingBase::Database, false},
    {u"Station", Form::Text, &CIniSettingBase::Station, false},
    {u"SharedRanges", Form::Flag, &CIniSettingBase::SharedRanges, false},
    {u"FailedValues", Form::Text, &CIniSettingBase::FailedValues, false},
};

const RecordSection kRecordSections[] = {{u"Language", kLanguageKeys}, {u"System", kSystemKeys}};

// Read after the items, whose plain keys are looked up in [System] as the section before
// them left it.
const RecordSection kProductionSection{u"Production", kProductionKeys};

struct ItemKey {
  std::u16string_view suffix;
  Form form;
  ItemMember member;
};

// The key of each field is the item's prefix (DS, WM, BM, LM, IM) and the field's suffix.
const ItemKey kItemKeys[] = {
    {u"WR", Form::Written, &ItemSetting::Selected},       // write and read the item
    {u"AI", Form::Source, &ItemSetting::SourceNumber},    // where its values come from
    {u"PF", Form::Text, &ItemSetting::Prefix},            // serial number only
    {u"SF", Form::Text, &ItemSetting::Suffix},            // serial number only
    {u"SS", Form::Text, &ItemSetting::Start},             // segment start
    {u"SC", Form::Text, &ItemSetting::Current},           // segment current
    {u"SD", Form::Text, &ItemSetting::End},               // segment end
    {u"ST", Form::Count, &ItemSetting::CountWhenStored},  // segment total
    {u"SR", Form::Count, &ItemSetting::Left},             // segment remaining
    {u"TP", Form::MacType, &ItemSetting::MacType},        // MAC items only
    {u"LW", Form::Threshold, &ItemSetting::WarnBelow},    // low-range warning
    {u"FN", Form::FileName, &ItemSetting::FileName},      // value file name
    {u"FP", Form::Number, &ItemSetting::FileOffset},      // value file position
    {u"LC", Form::Number, &ItemSetting::FileLineCount},   // value file line count
    {u"LP", Form::Number, &ItemSetting::FileLine},        // value file line position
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
  std::span<const std::u16string_view> load;
  std::span<const std::u16string_view> save;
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
                       [&](const ItemKey& key) { return key.suffix == suffix; });
}

template <typename Object, typename Member>
FieldRef Bind(Object& object, const Member& member) {
  return std::visit([&](auto pointer) -> FieldRef { return &(object.*pointer); }, member);
}

// A signed decimal number as the C library reads it. Beyond 32 bits it gives the limit.
int32_t ParseNumber(std::u16string_view text) { return text::ReadLeadingInteger<int32_t>(text); }

int32_t Clamp(Form form, int32_t value) {
  switch (form) {
    case Form::Language: return value == 1 || value == 2 ? value : 1;
    case Form::FontSize: return value > 0 ? value : 1;
    case Form::Source: return value >= 0 && value <= 3 ? value : 0;
    case Form::Count:
    case Form::Threshold: return std::max(value, 0);
    case Form::MacType: return value >= 1 && value <= 4 ? value : 4;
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
std::u16string_view TextOrDefault(Form form, const std::u16string& stored) {
  if (!stored.empty()) return stored;
  switch (form) {
    case Form::Threshold: return u"100";
    case Form::Switch: return u"1";
    default: return stored;
  }
}

void Assign(const FieldRef& field, Form form, const std::u16string& stored) {
  const std::u16string_view text = TextOrDefault(form, stored);
  if (auto* value = std::get_if<std::u16string*>(&field)) {
    **value = form == Form::FileName ? CutFileName(text) : std::u16string(text);
  } else if (auto* number = std::get_if<int32_t*>(&field)) {
    **number = Clamp(form, ParseNumber(text));
  } else {
    *std::get<bool*>(field) = form == Form::Switch ? ParseNumber(text) != 0 : ParseNumber(text) == 1;
  }
}

std::u16string Render(const FieldRef& field, Form form) {
  if (auto* text = std::get_if<std::u16string*>(&field)) return form == Form::FileName ? CutFileName(**text) : **text;
  if (auto* number = std::get_if<int32_t*>(&field)) {
    if (form == Form::Written) return **number != 0 ? u"1" : u"0";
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
  KeyRun run(section.name);
  for (const RecordKey& key : section.keys) {
    Assign(Bind(settings, key.member), key.form, settings.GetValue(run.Next(key.name)));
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
    for (std::u16string_view suffix : LayoutOf(info.Form).load) {
      const ItemKey& key = FindItemKey(suffix);
      Assign(Bind(item, key.member), key.form, GetValue(info.Prefix + std::u16string(suffix)));
    }
  }
  LoadSection(*this, kProductionSection);
  return true;
}

bool CIniSettingBase::Save(const std::u16string& /*path*/) {
  auto guard = Guard();
  if (!Document) Document = std::make_unique<CIniDocument>();
  for (const RecordSection& section : kRecordSections) {
    KeyRun run(section.name);
    for (const RecordKey& key : section.keys) {
      if (key.saved) SetValue(run.Next(key.name), Render(Bind(*this, key.member), key.form));
    }
  }
  for (const ItemInfo& info : ItemTable()) {
    ItemSetting& item = Item(info.Id);
    for (std::u16string_view suffix : LayoutOf(info.Form).save) {
      const ItemKey& key = FindItemKey(suffix);
      SetValue(info.Prefix + std::u16string(suffix), Render(Bind(item, key.member), key.form));
    }
  }
  return Document->Save(FilePath);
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

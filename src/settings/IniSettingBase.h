#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "items/ItemSetting.h"
#include "settings/SettingBase.h"

// The settings record of the whole system, kept in config.ini.
//
// The record is shared by the window's thread, the device monitor and the write job.
// Every access outside Load (reading a field on another thread, changing a field, and
// every Save) holds the record's lock: `auto guard = settings.Guard();`. The lock is
// recursive, so a holder may call Save.
class CIniSettingBase : public CSettingBase {
 public:
  CIniSettingBase();
  ~CIniSettingBase() override;

  [[nodiscard]] bool Load(const std::u16string& path) override;
  // Writes the record to GetFilePath(); the path argument is not used (callers pass u"").
  // The file is replaced atomically: a failed or interrupted save leaves the old file.
  [[nodiscard]] bool Save(const std::u16string& path) override;

  using CSettingBase::GetValue;
  using CSettingBase::SetValue;
  // Key lookups move the current section, so they take the record's lock as well.
  std::u16string GetValue(const std::u16string& key) override;
  bool SetValue(const std::u16string& key, const std::u16string& value) override;
  virtual bool SetValue(const char16_t* key, const std::u16string& value);

  std::unique_lock<std::recursive_mutex> Guard() const { return std::unique_lock(mutex_); }

  // A key Save writes, with its value as written: Section names the section when the key
  // starts one, empty when it follows the key before.
  struct SavedValue {
    std::u16string Section;
    std::u16string Key;
    std::u16string Value;
    bool operator==(const SavedValue&) const = default;
  };
  // Every key Save writes, in Save's order, each key once: what the engineer's and the
  // operator's changes are told apart by. Takes the record's lock.
  std::vector<SavedValue> SavedValues();

  ItemSetting& Item(ItemId id);
  const ItemSetting& Item(ItemId id) const;

  // The items, named like their ItemId and their config.ini key prefix; the other fields'
  // keys are in the binding table of IniSettingBase.cpp.
  ItemSetting WM, BM, LM;
  ItemSetting DS;
  ItemSetting IM;

  bool ReadMode = false;  // jobs read the devices' values instead of writing them
  bool AutoMode = false;  // a job starts by itself when a device arrives
  bool Reboot = false;
  bool FailSound = true;  // a short sound with every FAIL; 0 in config.ini turns it off

  std::u16string LangPath;
  int32_t SelectedLanguage = 1;  // 1 or 2: Lang1File or Lang2File
  std::u16string Lang1File, Lang2File;
  std::u16string Lang1FontName, Lang2FontName;
  int32_t Lang1FontSize = 1, Lang2FontSize = 1;

  bool Debug = false;
  int32_t LogLevel = 0;
  std::u16string LogPath;

  std::u16string Database;    // [Production]: the record's file; empty for production.db
  std::u16string Station;     // [Production]: this station's name; empty for the host name
  bool SharedRanges = false;  // [Production]: Auto items draw from the line's pool on the server
  // [Production]: what becomes of the values a failed or stopped job wrote, or may have
  // written, to its device: "reuse" (or nothing) offers them to the next device; "retire"
  // never issues them again. Any other text retires too: a mistyped word must not let a
  // value that a customer's rules forbid to reuse reach a second device.
  std::u16string FailedValues;
  bool RetiresFailedValues() const;
  // [Production]: whether writing waits for a signed-in operator, and after how many minutes
  // without a job an operator is signed out; as written, read through OperatorRules.
  std::u16string RequireOperator;
  std::u16string OperatorIdleMinutes;

  // [Label], as written: label::ReadLabelSetup reads them.
  std::u16string LabelPrinter, LabelTemplate, LabelCopies, LabelEnabled;
  // [Report], as written: report::ReadReportSetup reads them.
  std::u16string ReportEndpoint, ReportTokenFile, ReportClientCert, ReportClientKey, ReportCaFile, ReportTopic,
      ReportEnabled;

 private:
  mutable std::recursive_mutex mutex_;
};

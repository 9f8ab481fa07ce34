#pragma once

#include "app/ControlIds.h"
#include "items/ItemSetting.h"

// One labelled box of an item page: its label's and its box's control ids and the
// label's template caption. A row with ids of 0 does not exist on that page.
struct PageRow {
  int LabelId = 0;
  int BoxId = 0;
  const char* Caption = nullptr;

  constexpr bool Exists() const { return BoxId != 0; }
};

// Everything that tells one item page from another: its template, its item and the ids
// of its controls. The item's name in messages, its value check and its number base come
// from the item table (values/ItemTable.h).
struct ItemPageFamily {
  int Template;
  ItemId Item;
  int SelectId;
  int GroupId;
  int InputId;
  int AutoId;
  int FileId;
  PageRow Prefix;  // serial number only: its values are checked against prefix and suffix
  PageRow Suffix;
  PageRow Start;
  PageRow Current;
  PageRow End;
  PageRow Count;
  PageRow FilePath;
  int BrowseId;
  // How a stored source outside Input, Auto and File (only a hand-edited config.ini holds
  // one) is shown: as File, or with no source button checked and the boxes as they were.
  bool OtherSourceAsFile = false;

  constexpr bool HasAffixes() const { return Prefix.Exists(); }
};

// clang-format off
inline constexpr ItemPageFamily kSnPageFamily{
    IDD_SN_PAGE, ItemId::DS, 1016, 1002, 1017, 1018, 1092,
    {1020, 1021, "SNPrefix:"}, {1022, 1023, "SNSuffix:"},
    {1026, 1025, "Start:"}, {1027, 1028, "Current:"}, {1029, 1030, "End:"},
    {1031, 1032, "count:"}, {1033, 1034, "File Path:"}, 1035, true};

inline constexpr ItemPageFamily kWifiMacPageFamily{
    IDD_WIFIMAC_PAGE, ItemId::WM, 1036, 1003, 1037, 1038, 1019, {}, {},
    {1043, 1044, "Start:"}, {1045, 1046, "Current:"}, {1047, 1048, "End:"},
    {1049, 1050, "Count:"}, {1051, 1052, "File Path:"}, 1053};

inline constexpr ItemPageFamily kLanMacPageFamily{
    IDD_LANMAC_PAGE, ItemId::LM, 1054, 1004, 1055, 1056, 1057, {}, {},
    {1062, 1063, "Start:"}, {1064, 1065, "Current:"}, {1066, 1067, "End:"},
    {1068, 1069, "Count:"}, {1070, 1071, "File Path:"}, 1072};

inline constexpr ItemPageFamily kBtMacPageFamily{
    IDD_BTMAC_PAGE, ItemId::BM, 1073, 1005, 1074, 1075, 1076, {}, {},
    {1081, 1082, "Start:"}, {1064, 1084, "Current:"}, {1085, 1086, "End:"},
    {1087, 1088, "Count:"}, {1089, 1090, "File Path:"}, 1091};

inline constexpr ItemPageFamily kImeiPageFamily{
    IDD_IMEI_PAGE, ItemId::IM, 1097, 1098, 1099, 1100, 1101, {}, {},
    {1102, 1103, "Start:"}, {1104, 1105, "Current:"}, {1106, 1107, "End:"},
    {1108, 1109, "Count:"}, {1110, 1111, "File Path:"}, 1112};
// clang-format on

#pragma once

// Control and command ids of the main window (dialog 102) and its menu (129).
enum MainWindowControl : int {
  IDC_WRITE = 1001,
  IDC_SN_LABEL = 1002,
  IDC_WIFIMAC_LABEL = 1003,
  IDC_LANMAC_LABEL = 1004,
  IDC_BTMAC_LABEL = 1005,
  IDC_SN_BOX = 1006,
  IDC_WIFIMAC_BOX = 1007,
  IDC_LANMAC_BOX = 1008,
  IDC_BTMAC_BOX = 1009,
  IDC_RESULT = 1011,
  IDC_DEVICE_STATE = 1012,
  IDC_IMEI_BOX = 1013,
  IDC_LAMP = 1093,
  IDC_MESSAGE_LIST = 1094,
  IDC_LOADER_BUTTON = 1095,
  IDC_LOADER_BOX = 1096,
  IDC_IMEI_LABEL = 1098,
};

enum MenuCommand : int {
  ID_HELP_FOLDER = 32774,
  ID_SETTING_MODE = 32775,
  ID_SETTING_READ = 32776,
  ID_LANGUAGE_CHINESE = 32778,
  ID_LANGUAGE_ENGLISH = 32779,
  ID_SETTING_AUTO = 32780,
  ID_SETTING_RESET = 32781,
  IDM_ABOUTBOX = 16,
};

// Dialog template numbers, used as the language files' section names (DIALOG_<n>).
enum DialogTemplate : int {
  IDD_ABOUTBOX = 100,
  IDD_MAIN = 102,
  IDD_MODE = 130,
  IDD_SN_PAGE = 131,
  IDD_WIFIMAC_PAGE = 132,
  IDD_LANMAC_PAGE = 133,
  IDD_BTMAC_PAGE = 134,
  IDD_IMEI_PAGE = 135,
};

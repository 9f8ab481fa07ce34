#pragma once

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
  IDD_RECORD = 136,
  IDD_LABEL = 137,
};

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "engine/AutoAdvance.h"
#include "settings/IniSettingBase.h"
#include "support/TempDir.h"

namespace {

// A station's settings: the serial number and the Wi-Fi MAC from Auto ranges, the
// Bluetooth MAC typed in, the LAN MAC from a file, the IMEI from an Auto range that
// has run out.
const char kConfig[] =
    "[Language]\r\n"
    "Selected=1\r\n"
    "[System]\r\n"
    "DSWR=1\r\nDSAI=1\r\nDSPF=SN\r\nDSSF=X\r\nDSSS=SN0001X\r\nDSSC=SN0009X\r\nDSSD=SN0100X\r\nDSST=100\r\nDSSR=92\r\n"
    "WMWR=1\r\nWMAI=1\r\nWMSS=001122334400\r\nWMSC=00112233445F\r\nWMSD=0011223344FF\r\nWMST=256\r\nWMSR=161\r\n"
    "BMWR=1\r\nBMAI=0\r\nBMSS=0A0000000000\r\nBMSC=0A0000000001\r\nBMSD=0A00000000FF\r\nBMSR=7\r\n"
    "LMWR=1\r\nLMAI=2\r\nLMFN=macs.txt\r\nLMFP=3\r\nLMLP=7\r\nLMLC=9\r\nLMSC=0C0000000001\r\nLMSR=4\r\n"
    "IMWR=1\r\nIMAI=1\r\nIMSS=49015420323700\r\nIMSC=49015420323759\r\nIMSD=49015420323799\r\nIMSR=0\r\n";

class AutoAdvance : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("config.ini", kConfig);
    ASSERT_TRUE(settings.Load(ConfigPath()));
  }

  std::u16string ConfigPath() const { return dir.WidePath() + u"config.ini"; }

  // What a restart would find: a fresh record loaded from the file.
  std::unique_ptr<CIniSettingBase> Reloaded() const {
    auto fresh = std::make_unique<CIniSettingBase>();
    EXPECT_TRUE(fresh->Load(ConfigPath()));
    return fresh;
  }

  TempDir dir;
  CIniSettingBase settings;
};

TEST_F(AutoAdvance, SuccessMovesEverySelectedAutoItemOnAndSavesIt) {
  settings.LM.PendingFileOffset = 42;
  EXPECT_TRUE(AdvanceAutoValues(settings, true, ITEM_BITS_ALL));

  const auto saved = Reloaded();
  EXPECT_EQ(saved->DS.Current, u"SN0010X");
  EXPECT_EQ(saved->DS.Left, 91);
  EXPECT_EQ(saved->WM.Current, u"001122334460");
  EXPECT_EQ(saved->WM.Left, 160);
  // Input: nothing moves.
  EXPECT_EQ(saved->BM.Current, u"0A0000000001");
  EXPECT_EQ(saved->BM.Left, 7);
  // File: the position moves, the range does not.
  EXPECT_EQ(saved->LM.FileLine, 8);
  EXPECT_EQ(saved->LM.FileOffset, 42);
  EXPECT_EQ(saved->LM.FileLineCount, 9);
  EXPECT_EQ(saved->LM.Current, u"0C0000000001");
  EXPECT_EQ(saved->LM.Left, 4);
  // An exhausted range keeps Left at 0 while Current still moves on, check digit or not.
  EXPECT_EQ(saved->IM.Current, u"49015420323760");
  EXPECT_EQ(saved->IM.Left, 0);
  // Starts and ends stay.
  EXPECT_EQ(saved->DS.Start, u"SN0001X");
  EXPECT_EQ(saved->WM.End, u"0011223344FF");
  EXPECT_EQ(saved->DS.CountWhenStored, 100);
}

TEST_F(AutoAdvance, FailureMovesNothingButStillSaves) {
  settings.Reboot = true;  // a change made in memory only, to see the save
  settings.LM.PendingFileOffset = 42;
  EXPECT_TRUE(AdvanceAutoValues(settings, false, ITEM_BITS_ALL));

  const auto saved = Reloaded();
  EXPECT_TRUE(saved->Reboot);
  EXPECT_EQ(saved->DS.Current, u"SN0009X");
  EXPECT_EQ(saved->DS.Left, 92);
  EXPECT_EQ(saved->WM.Current, u"00112233445F");
  EXPECT_EQ(saved->WM.Left, 161);
  EXPECT_EQ(saved->LM.FileLine, 7);
  EXPECT_EQ(saved->LM.FileOffset, 3);
  EXPECT_EQ(saved->IM.Current, u"49015420323759");
}

// The items are the job's, fixed when it was prepared: one unticked during the job was
// still written and must move on, or the next device would get its value again.
TEST_F(AutoAdvance, AdvancesTheJobsItemsOnlyAndPassesOverAnUnknownSource) {
  settings.IM.Selected = 0;
  settings.BM.SourceNumber = 3;
  EXPECT_TRUE(AdvanceAutoValues(settings, true, ITEM_BIT_DS | ITEM_BIT_BM | ITEM_BIT_IM | ITEM_BIT_LM));

  EXPECT_EQ(settings.DS.Current, u"SN0010X");
  EXPECT_EQ(settings.WM.Current, u"00112233445F");  // its bit was not given
  EXPECT_EQ(settings.WM.Left, 161);
  EXPECT_EQ(settings.BM.Current, u"0A0000000001");
  EXPECT_EQ(settings.BM.Left, 7);
  EXPECT_EQ(settings.IM.Current, u"49015420323760");  // unticked after the job was prepared
  EXPECT_EQ(settings.LM.FileLine, 8);
}

TEST_F(AutoAdvance, ARefusedMacStaysButItsRangeStillRunsDown) {
  settings.WM.Current = u"0011-2233";
  EXPECT_TRUE(AdvanceAutoValues(settings, true, ITEM_BIT_WM));
  EXPECT_EQ(settings.WM.Current, u"0011-2233");
  EXPECT_EQ(settings.WM.Left, 160);
}

TEST_F(AutoAdvance, SerialNumberCountsUpTheBodyBetweenPrefixAndSuffix) {
  const struct {
    std::u16string prefix, suffix, current, next;
  } cases[] = {
      {u"SN", u"X", u"SN0009X", u"SN0010X"},
      {u"SN", u"", u"SN0999", u"SN1000"},
      {u"", u"", u"0099", u"0100"},
      {u"SN", u"X", u"SN9999X", u"SN0000X"},
      // Removed by count, not compared: a hand-edited Current gets the configured ends back.
      {u"SN", u"X", u"AB0009Z", u"SN0010X"},
      // The suffix only comes off when the rest is long enough to hold it.
      {u"SN", u"XYZ", u"SN1", u"SN2XYZ"},
      // Shorter than the prefix: the text as it stands counts up, nothing is added.
      {u"SN00", u"X", u"SN5", u"SN6"},
      {u"SN00", u"X", u"", u""},
  };
  for (const auto& c : cases) {
    settings.DS.Prefix = c.prefix;
    settings.DS.Suffix = c.suffix;
    settings.DS.Current = c.current;
    EXPECT_TRUE(AdvanceAutoValues(settings, true, ITEM_BIT_DS));
    EXPECT_EQ(settings.DS.Current, c.next) << std::string(c.current.begin(), c.current.end());
  }
}

TEST_F(AutoAdvance, WaitsForTheSettingsLock) {
  std::future<bool> advance;
  {
    auto guard = settings.Guard();
    advance = std::async(std::launch::async, [this] { return AdvanceAutoValues(settings, true, ITEM_BIT_WM); });
    EXPECT_EQ(advance.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(settings.WM.Current, u"00112233445F");
  }
  EXPECT_TRUE(advance.get());
  EXPECT_EQ(settings.WM.Current, u"001122334460");
}

}  // namespace

/*
 * Checks PrepareWriteJob and PrepareReadJob, which turn a press into a job, against a fake device
 * and a recording window. A Preparation pairs one JobTestContext with one FakeDevAccess and loads
 * a language table whose texts echo their own keys, so each refusal can be matched by the exact
 * box text it shows. The refusal table runs case by case: each case arranges settings and device,
 * calls one preparation, and expects no thread, no running claim, no device call, at most one
 * error box, and RESULT_FAIL only where the row asks for it. The later tests use WaitForJob to
 * follow successful preparations to what the job left behind: loader path, written items, boxes
 * and records.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/ControlIds.h"
#include "engine/JobPreparation.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "support/FakeDevAccess.h"
#include "support/JobTestContext.h"

namespace {

// Device state lines as the window shows them after a scan; Attach feeds one of them so
// preparation can decide whether a loader file is needed. The tests show that MASKROM takes the
// loader box, LOADER keeps the earlier path, and MSC, ADB or several devices need none.
constexpr char16_t kMaskrom[] = u"Found one device in MASKROM mode";
constexpr char16_t kLoader[] = u"Found one device in LOADER mode";
constexpr char16_t kMsc[] = u"Found one device in MSC mode";

// Every message text is its key followed by ":%s", so a plain message shows the "%s"
// as written and a value message shows its argument in its place.
const std::vector<std::string> kLanguage = {
    "IDS_ERROR_CAPTION=Error caption",
    "IDS_ERROR_NO_WRITE=IDS_ERROR_NO_WRITE:%s",
    "IDS_ERROR_OUT_OF_DEVSN=IDS_ERROR_OUT_OF_DEVSN:%s",
    "IDS_ERROR_INVALID_DEVSN=IDS_ERROR_INVALID_DEVSN:%s",
    "IDS_ERROR_OUT_OF_WIFIMAC=IDS_ERROR_OUT_OF_WIFIMAC:%s",
    "IDS_ERROR_INVALID_WIFIMAC=IDS_ERROR_INVALID_WIFIMAC:%s",
    "IDS_ERROR_OUT_OF_BTMAC=IDS_ERROR_OUT_OF_BTMAC:%s",
    "IDS_ERROR_INVALID_BTMAC=IDS_ERROR_INVALID_BTMAC:%s",
    "IDS_ERROR_OUT_OF_LANMAC=IDS_ERROR_OUT_OF_LANMAC:%s",
    "IDS_ERROR_INVALID_LANMAC=IDS_ERROR_INVALID_LANMAC:%s",
    "IDS_ERROR_OUT_OF_IMEI=IDS_ERROR_OUT_OF_IMEI:%s",
    "IDS_ERROR_INVALID_IMEI=IDS_ERROR_INVALID_IMEI:%s",
    "IDS_ERROR_NO_USB_WRITE=IDS_ERROR_NO_USB_WRITE:%s",
    "IDS_ERROR_NO_USB_READ=IDS_ERROR_NO_USB_READ:%s",
    "IDS_ERROR_INVALID_LOADER=IDS_ERROR_INVALID_LOADER:%s",
    "IDS_ERROR_NO_OPERATOR=IDS_ERROR_NO_OPERATOR:%s",
};

// Each case builds a fresh one, so no setting, box or device record carries over from one refusal
// into the next.
class Preparation {
 public:
  // Points the context at the fake device before any preparation looks for one, and loads
  // kLanguage so message boxes carry the key-based texts the cases compare against.
  Preparation() {
    Test.Ctx.Device = &Device;
    Test.LoadLanguage(kLanguage);
  }

  // Takes a device count and the state line the window shows; count 2 with the text "many" is how
  // the read case models two devices at once.
  void Attach(uint32_t count, const std::u16string& stateText) { Test.Attach(count, stateText); }
  // SN0001 in the serial box passes every write check, so cases that set it get past item
  // validation and are refused later, for example for lack of a device.
  void SelectValidSerial() { Test.SelectInput(ItemId::DS, IDC_SN_BOX, u"SN0001"); }
  ItemSetting& Item(ItemId id) { return Test.Settings.Item(id); }

  JobTestContext Test;
  FakeDevAccess Device;
};

enum class Op { Write, Read };

// One row of the refusal table: Arrange puts the station into the state to refuse, Message is the
// exact text of the single error box, and ResultFail says whether the window is told the unit
// failed. Every read row expects no RESULT_FAIL; every write row expects one except the silent
// Auto-mode row.
struct Refusal {
  const char* Name;
  Op Operation;
  std::function<void(Preparation&)> Arrange;
  std::u16string Message;  // empty: no message box
  bool ResultFail;         // whether RESULT_FAIL is posted
};

// The first check that fails decides the message. The first two rows have no device and nothing
// selected, yet write reports nothing selected while read reports no device, so write validates
// items before the device and read checks the device first. Where a message keeps "%s" no value is
// shown; where text follows the colon (XYZ, bad, 12345) the message names the rejected value. An
// empty Current is an invalid serial but a used-up Wi-Fi range.
const Refusal kRefusals[] = {
    {"write, nothing selected, no device", Op::Write, [](Preparation&) {}, u"IDS_ERROR_NO_WRITE:%s", true},
    {"read, no device comes first", Op::Read, [](Preparation&) {}, u"IDS_ERROR_NO_USB_READ:%s", false},
    {"read, two devices", Op::Read,
     [](Preparation& p) {
       // The serial is valid and a device count is given, but two devices are refused with the
       // same message as none.
       p.SelectValidSerial();
       p.Attach(2, u"many");
     },
     u"IDS_ERROR_NO_USB_READ:%s", false},
    {"read, nothing selected", Op::Read, [](Preparation& p) { p.Attach(1, kLoader); }, u"IDS_ERROR_NO_WRITE:%s", false},
    {"serial range used up although Current holds a text", Op::Write,
     [](Preparation& p) { p.Test.SelectAuto(ItemId::DS, u"SN0009", 0); }, u"IDS_ERROR_OUT_OF_DEVSN:%s", true},
    {"serial range with an empty Current", Op::Write, [](Preparation& p) { p.Test.SelectAuto(ItemId::DS, u"", 5); },
     u"IDS_ERROR_INVALID_DEVSN:", true},
    {"serial box empty", Op::Write, [](Preparation& p) { p.Test.SelectInput(ItemId::DS, IDC_SN_BOX, u""); },
     u"IDS_ERROR_INVALID_DEVSN:", true},
    {"Wi-Fi range with an empty Current", Op::Write, [](Preparation& p) { p.Test.SelectAuto(ItemId::WM, u"", 5); },
     u"IDS_ERROR_OUT_OF_WIFIMAC:%s", true},
    {"Wi-Fi range used up", Op::Write, [](Preparation& p) { p.Test.SelectAuto(ItemId::WM, u"001122334455", 0); },
     u"IDS_ERROR_OUT_OF_WIFIMAC:%s", true},
    {"Wi-Fi range Current malformed", Op::Write, [](Preparation& p) { p.Test.SelectAuto(ItemId::WM, u"XYZ", 5); },
     u"IDS_ERROR_INVALID_WIFIMAC:XYZ", true},
    {"Wi-Fi box empty", Op::Write, [](Preparation& p) { p.Test.SelectInput(ItemId::WM, IDC_WIFIMAC_BOX, u""); },
     u"IDS_ERROR_INVALID_WIFIMAC:", true},
    {"Bluetooth range used up", Op::Write, [](Preparation& p) { p.Test.SelectAuto(ItemId::BM, u"", 3); },
     u"IDS_ERROR_OUT_OF_BTMAC:%s", true},
    {"Bluetooth box malformed", Op::Write,
     [](Preparation& p) { p.Test.SelectInput(ItemId::BM, IDC_BTMAC_BOX, u"00:11:22:33:44:55"); },
     u"IDS_ERROR_INVALID_BTMAC:00:11:22:33:44:55", true},
    {"LAN range used up", Op::Write, [](Preparation& p) { p.Test.SelectAuto(ItemId::LM, u"", 3); },
     u"IDS_ERROR_OUT_OF_LANMAC:%s", true},
    {"LAN box malformed", Op::Write, [](Preparation& p) { p.Test.SelectInput(ItemId::LM, IDC_LANMAC_BOX, u"bad"); },
     u"IDS_ERROR_INVALID_LANMAC:bad", true},
    {"IMEI range used up", Op::Write, [](Preparation& p) { p.Test.SelectAuto(ItemId::IM, u"", 3); },
     u"IDS_ERROR_OUT_OF_IMEI:%s", true},
    {"IMEI box malformed", Op::Write, [](Preparation& p) { p.Test.SelectInput(ItemId::IM, IDC_IMEI_BOX, u"12345"); },
     u"IDS_ERROR_INVALID_IMEI:12345", true},
    {"File item without an earlier value", Op::Write,
     [](Preparation& p) {
       // A used-up IMEI range switched to the File source: the refusal becomes INVALID_IMEI with
       // an empty argument rather than OUT_OF_IMEI.
       p.Test.SelectAuto(ItemId::IM, u"", 0);
       p.Item(ItemId::IM).SourceNumber = static_cast<int32_t>(ItemSource::File);
     },
     u"IDS_ERROR_INVALID_IMEI:", true},
    {"write without a device", Op::Write, [](Preparation& p) { p.SelectValidSerial(); }, u"IDS_ERROR_NO_USB_WRITE:%s",
     true},
    {"write without a device in Auto mode: silent", Op::Write,
     [](Preparation& p) {
       // Auto mode without a device is refused silently, with no box and no RESULT_FAIL, since
       // Auto mode waits for a device to arrive.
       p.SelectValidSerial();
       p.Test.SetFlag(&CIniSettingBase::AutoMode, true);
     },
     u"", false},
    {"write, MASKROM without a loader file", Op::Write,
     [](Preparation& p) {
       // A valid LAN MAC is the only item selected, so preparation reaches the device; the MASKROM
       // refusal then carries that LAN value as its argument.
       p.Test.SelectInput(ItemId::LM, IDC_LANMAC_BOX, u"0011223344B0");
       p.Attach(1, kMaskrom);
     },
     u"IDS_ERROR_INVALID_LOADER:0011223344B0", true},
    {"read, MASKROM without a loader file", Op::Read,
     [](Preparation& p) {
       // A read with a MASKROM device and no loader file is refused like a write, but with an
       // empty argument and no RESULT_FAIL.
       p.SelectValidSerial();
       p.Attach(1, kMaskrom);
     },
     u"IDS_ERROR_INVALID_LOADER:", false},
};

// Each refusal must leave everything untouched: no job thread, neither Write nor Read claimed on
// the control, and no call on the fake device.
TEST(JobPreparation, EveryRefusalShowsItsMessageAndStartsNothing) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.Name);
    Preparation p;
    c.Arrange(p);
    const bool started = c.Operation == Op::Write ? PrepareWriteJob(p.Test.Ctx) : PrepareReadJob(p.Test.Ctx);
    EXPECT_FALSE(started);
    EXPECT_FALSE(p.Test.Ctx.JobThread.IsRunning());
    EXPECT_FALSE(p.Test.Ctx.State.Control.IsRunning(CJobControl::Kind::Write));
    EXPECT_FALSE(p.Test.Ctx.State.Control.IsRunning(CJobControl::Kind::Read));
    EXPECT_TRUE(p.Device.Calls().empty());

    const auto boxes = p.Test.Window.MessageBoxes();
    // An empty Message means the case expects silence; otherwise exactly one box with the shared
    // error caption and the error icon.
    if (c.Message.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].Text, c.Message);
      EXPECT_EQ(boxes[0].Caption, u"Error caption");
      EXPECT_EQ(boxes[0].Icon, MessageIcon::Error);
    }
    EXPECT_EQ(p.Test.Window.CountPosts(UI_RESULT, RESULT_FAIL), c.ResultFail ? 1 : 0);
  }
}

// Items are prepared in the order DS, WM, BM, LM. The malformed BM stops preparation, so DS and WM
// keep their prepared values and BM keeps its rejected text. LM comes after it and is neither
// shown in its box nor stored in Values, even though its Auto range is valid.
TEST(JobPreparation, AFailingItemLeavesTheBoxesAfterItUntouched) {
  Preparation p;
  p.Test.SelectAuto(ItemId::DS, u"SN0100", 5);
  p.Test.SelectInput(ItemId::WM, IDC_WIFIMAC_BOX, u"001122334455");
  p.Test.SelectInput(ItemId::BM, IDC_BTMAC_BOX, u"bad");
  p.Test.SelectAuto(ItemId::LM, u"0011223344B0", 5);
  EXPECT_FALSE(PrepareWriteJob(p.Test.Ctx));
  EXPECT_EQ(p.Test.Window.ControlText(IDC_SN_BOX), u"SN0100");  // an Auto item shows its Current
  EXPECT_EQ(p.Test.Ctx.State.Values[ItemId::DS], u"SN0100");
  EXPECT_EQ(p.Test.Ctx.State.Values[ItemId::WM], u"001122334455");
  EXPECT_EQ(p.Test.Ctx.State.Values[ItemId::BM], u"bad");
  EXPECT_EQ(p.Test.Window.ControlText(IDC_LANMAC_BOX), u"");
  EXPECT_EQ(p.Test.Ctx.State.Values[ItemId::LM], u"");
}

// A LOADER-mode device is already running a loader, so the empty loader box is not read:
// LoaderPath keeps earlier.bin, the job sets LoaderRunning and writes item 1, the serial.
TEST(JobPreparation, ALoaderDeviceNeedsNoLoaderBoxAndKeepsTheEarlierPath) {
  Preparation p;
  p.SelectValidSerial();
  p.Attach(1, kLoader);
  p.Test.Ctx.State.Values.LoaderPath = u"earlier.bin";
  p.Test.Window.SetControlText(IDC_LOADER_BOX, u"");

  ASSERT_TRUE(PrepareWriteJob(p.Test.Ctx));
  p.Test.WaitForJob();
  EXPECT_TRUE(p.Test.Ctx.State.LoaderRunning);
  EXPECT_EQ(p.Test.Ctx.State.Values.LoaderPath, u"earlier.bin");
  EXPECT_EQ(p.Device.WrittenItems(), (std::vector<int32_t>{1}));
  EXPECT_TRUE(p.Test.Window.MessageBoxes().empty());
}

// A MASKROM device gets the loader first: the path in the box becomes the job's first device call,
// SetFirmware with that path, and LoaderRunning is false after the job.
TEST(JobPreparation, AMaskromDeviceTakesTheChosenLoader) {
  Preparation p;
  p.SelectValidSerial();
  p.Attach(1, kMaskrom);
  p.Test.Window.SetControlText(IDC_LOADER_BOX, u"/tmp/boot.bin");
  ASSERT_TRUE(PrepareWriteJob(p.Test.Ctx));
  p.Test.WaitForJob();
  EXPECT_FALSE(p.Test.Ctx.State.LoaderRunning);
  EXPECT_EQ(p.Device.Calls().front(), "SetFirmware /tmp/boot.bin");
}

// Each state is attached with count 2; none of these modes makes preparation read the loader box,
// so LoaderPath stays empty and no box appears.
TEST(JobPreparation, OtherDeviceModesNeedNoLoaderFile) {
  for (const char16_t* state : {kMsc, u"Found one device in ADB mode", u"More than one device found"}) {
    Preparation p;
    p.SelectValidSerial();
    p.Attach(2, state);
    EXPECT_TRUE(PrepareWriteJob(p.Test.Ctx));
    p.Test.WaitForJob();
    EXPECT_EQ(p.Test.Ctx.State.Values.LoaderPath, u"");
    EXPECT_TRUE(p.Test.Window.MessageBoxes().empty());
  }
}

// The job puts the device's serial into the serial box, SN9 taken from the zero-terminated record.
// It releases its Read claim, disarms when it ends and writes nothing.
TEST(JobPreparation, ReadArmsTheWindowAndStartsTheReadJob) {
  Preparation p;
  p.SelectValidSerial();
  p.Attach(1, kLoader);
  p.Device.SetRecord(1, {'S', 'N', '9', 0});
  ASSERT_TRUE(PrepareReadJob(p.Test.Ctx));
  p.Test.WaitForJob();
  EXPECT_EQ(p.Test.Window.ControlText(IDC_SN_BOX), u"SN9");  // read from the device, not prepared
  EXPECT_FALSE(p.Test.Ctx.State.Control.IsRunning(CJobControl::Kind::Read));
  EXPECT_FALSE(p.Test.Ctx.State.Control.IsArmed());  // the read job disarms when it ends
  EXPECT_TRUE(p.Device.WrittenItems().empty());
}

}  // namespace

namespace {

// With RequireOperator=1 no write job starts, pressed or in Auto mode, until somebody signs
// in; then the job runs, bracketed for the idle rule, and its record names who was signed in.
// A read job records who too, but needs nobody.
TEST(JobPreparation, AStationThatRequiresAnOperatorWritesOnlyOnceOneIsSignedIn) {
  // The same sequence runs once for a pressed write and once in Auto mode; both must refuse with
  // the no-operator box while Current returns an empty name.
  for (const bool autoMode : {false, true}) {
    SCOPED_TRACE(autoMode ? "Auto mode" : "a press");
    Preparation p;
    std::string signedIn;
    int started = 0, ended = 0;
    // The engine calls these hooks; capturing locals lets the test change who is signed in between
    // jobs and count the start and end calls around each job.
    p.Test.Ctx.Operator.Current = [&signedIn] { return signedIn; };
    p.Test.Ctx.Operator.JobStarted = [&started] { ++started; };
    p.Test.Ctx.Operator.JobEnded = [&ended] { ++ended; };
    // RequireOperator is a text setting; "1" turns on the sign-in rule.
    p.Test.Settings.RequireOperator = u"1";
    p.Test.SetFlag(&CIniSettingBase::AutoMode, autoMode);
    p.SelectValidSerial();
    p.Attach(1, kLoader);

    // With nobody signed in, preparation refuses before touching the device and before JobStarted,
    // so the refusal lies outside the bracket.
    EXPECT_FALSE(PrepareWriteJob(p.Test.Ctx));
    ASSERT_EQ(p.Test.Window.MessageBoxes().size(), 1u);
    EXPECT_EQ(p.Test.Window.MessageBoxes()[0].Text, u"IDS_ERROR_NO_OPERATOR:%s");
    EXPECT_TRUE(p.Device.Calls().empty());
    EXPECT_EQ(started, 0);

    // Once a name is set, the same preparation starts and the job writes the serial; started and
    // ended each reach 1, one bracket per job.
    signedIn = "anna 7";
    ASSERT_TRUE(PrepareWriteJob(p.Test.Ctx));
    p.Test.WaitForJob();
    EXPECT_EQ(p.Device.WrittenItems(), (std::vector<int32_t>{1}));
    EXPECT_EQ(std::pair(started, ended), std::pair(1, 1));

    // Signing out does not block a read. The read is still bracketed, which brings both counters
    // to 2, and its record carries an empty operator.
    signedIn.clear();
    p.Device.SetRecord(1, {'S', 'N', '9', 0});
    ASSERT_TRUE(PrepareReadJob(p.Test.Ctx));
    p.Test.WaitForJob();
    EXPECT_EQ(std::pair(started, ended), std::pair(2, 2));

    // ListJobs with an empty query returns both jobs, newest first, so index 0 is the read and
    // index 1 is the write with the signed-in name.
    const auto jobs = p.Test.Ctx.Record.Get()->ListJobs(record::JobQuery{});
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 2u);
    EXPECT_EQ((*jobs)[0].Operator, "");  // the read job, newest first
    EXPECT_EQ((*jobs)[1].Operator, "anna 7");
  }
}

}  // namespace

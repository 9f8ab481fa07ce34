/*
 * Runs the built devsim command against the fixture's bus and checks what it prints and how it
 * ends. Refusals must give the right status and message, print nothing to standard output and
 * leave the bus text unchanged. Other tests cover the highest device id, words and options given
 * in any order, and JSON output read back with a strict parser.
 */
#include <stdlib.h>

#include "BusFixture.h"
#include "DevsimRun.h"
#include "JsonReader.h"
#include "bus/BusText.h"

namespace {

class DevsimCommand : public BusFixture {
 protected:
  // Gives the formatted state, or a text naming the read error, so that a comparison shows what
  // went wrong.
  std::string BusText() {
    auto state = control_.Snapshot();
    return state ? devsim::FormatBusState(*state) : "unreadable: " + control_.Error();
  }

  // Expects status 0 and output that parses; on failure it returns an empty value so the test goes
  // on and reports every failing field.
  JsonValue ParsedOutput(const std::string& arguments) {
    CommandRun run = RunDevsim(arguments);
    EXPECT_EQ(run.Status, 0) << arguments << ": " << run.Errors;
    auto parsed = JsonReader::Parse(run.Output);
    EXPECT_TRUE(parsed) << arguments << " printed " << run.Output;
    return parsed.value_or(JsonValue{});
  }
};

// Every refusal names the argument and what is wrong with it, goes to standard error
// only, and leaves the bus as it was.
TEST_F(DevsimCommand, BadArgumentsAreRefusedWithWhatIsWrong) {
  struct Case {
    const char* Arguments;
    int Status;
    const char* Message;
  };
  // Status 2 means the command line cannot be used and status 1 means it is well formed but names
  // device 42, which is not on the bus, or asks for a change that is refused; the device attached
  // below is device 1.
  const Case cases[] = {
      {"frobnicate", 2, "unknown command \"frobnicate\""},
      // options the command does not take, or without their value, or twice
      {"list --delay 5", 2, "unknown option --delay for list (it takes --json)"},
      {"attach --count 1", 2, "unknown option --count for attach (it takes --mode, --id, --json)"},
      {"detach 1 --erase", 2, "unknown option --erase for detach"},
      {"attach --id", 2, "--id needs a value"},
      {"fail 1 read --count", 2, "--count needs a value"},
      {"attach --mode adb --mode msc", 2, "--mode is given twice"},
      // numbers
      {"attach --id x7", 2, "--id \"x7\" is not a number"},
      {"mode 1.5 msc", 2, "device id \"1.5\" is not a number"},
      {"latency write 5ms", 2, "milliseconds \"5ms\" is not a number"},
      {"attach --id 0", 2, "--id 0 is out of range (1 to 1073741822)"},
      {"attach --id 1073741823", 2, "--id 1073741823 is out of range (1 to 1073741822)"},
      {"detach 99999999999", 2, "device id 99999999999 is out of range"},
      {"record 1 6 --erase", 2, "item 6 is out of range (1 to 5)"},
      {"fail 1 read --count -1", 2, "--count -1 is out of range (0 or more)"},
      {"after-reset 1 msc --delay 3600001", 2, "--delay 3600001 is out of range (0 to 3600000)"},
      {"latency write 600001", 2, "milliseconds 600001 is out of range (0 to 600000)"},
      // missing words
      {"records", 2, "missing device id"},
      {"detach", 2, "missing device id"},
      {"mode 1", 2, "missing mode"},
      {"fail 1", 2, "missing operation"},
      {"record 1", 2, "missing item"},
      {"latency write", 2, "missing milliseconds"},
      // names
      {"attach --mode sideways", 2, "unknown mode \"sideways\""},
      {"after-reset 1 elsewhere", 2, "unknown mode \"elsewhere\""},
      {"fail 1 jump", 2, "unknown operation \"jump\""},
      {"fail 1 read --kind odd", 2, "unknown fault kind \"odd\""},
      {"latency --profile slow", 2, "unknown latency profile \"slow\""},
      // too many, or words that exclude each other
      {"list extra", 2, "too many arguments: \"extra\""},
      {"mode 1 msc adb", 2, "too many arguments: \"adb\""},
      {"help me", 2, "too many arguments: \"me\""},
      {"detach 1 --all", 2, "give a device id or --all, not both"},
      {"latency --profile zero write 5", 2, "give --profile or OPERATION MS, not both"},
      {"record 1 1", 2, "give one of --text TEXT, --hex HEX or --erase"},
      {"record 1 1 --text a --erase", 2, "give one of --text TEXT, --hex HEX or --erase"},
      {"record 1 1 --hex 0g", 2, "--hex \"0g\" is not hex bytes"},
      {"record 1 1 --hex 123", 2, "--hex \"123\" is not hex bytes"},
      // the first problem is the one told
      {"mode x sideways", 2, "device id \"x\" is not a number"},
      // devices the bus does not know, and changes it refuses
      {"detach 42", 1, "no device 42 on the bus"},
      {"records 42", 1, "no device 42 on the bus"},
      {"mode 42 msc", 1, "no device 42 on the bus"},
      {"record 42 1 --erase", 1, "no device 42 on the bus"},
      {"fail 42 read", 1, "no device 42 on the bus"},
      {"after-reset 42 away", 1, "no device 42 on the bus"},
      {"attach --id 1", 1, "device 1 is already attached"},
      {"fail 1 write --kind corrupt", 1, "only reads can be corrupt, short or overcounted"},
  };
  AttachLoaderDevice();
  const std::string before = BusText();
  for (const Case& c : cases) {
    CommandRun run = RunDevsim(c.Arguments);
    EXPECT_EQ(run.Status, c.Status) << c.Arguments << ": " << run.Errors;
    EXPECT_NE(run.Errors.find(c.Message), std::string::npos) << c.Arguments << ": " << run.Errors;
    EXPECT_EQ(run.Output, "") << c.Arguments;
    // Each bad-use refusal except an unknown command is followed by the usage text on a new line.
    if (c.Status == 2 && run.Errors.find("unknown command") == std::string::npos) {
      EXPECT_NE(run.Errors.find("\nusage: devsim "), std::string::npos) << c.Arguments << ": " << run.Errors;
    }
  }
  // The bus state is read once before and once after all the refusals, so any change made by one
  // of them shows here.
  EXPECT_EQ(BusText(), before);
}

// The highest id once made the next free id unreadable, and the bus with it.
TEST_F(DevsimCommand, HighestDeviceIdLeavesTheBusReadable) {
  // After the highest id is taken, an attach without an id has none left and ends with status 1,
  // while list still reads the bus.
  ASSERT_EQ(RunDevsim("attach --id 1073741822").Status, 0);
  CommandRun next = RunDevsim("attach");
  EXPECT_EQ(next.Status, 1);
  EXPECT_NE(next.Errors.find("no new device id is left"), std::string::npos) << next.Errors;
  EXPECT_EQ(RunDevsim("list").Status, 0);
  EXPECT_EQ(RunDevsim("attach --id 3").Status, 0) << "a chosen free id still arrives";
}

TEST_F(DevsimCommand, WordsAndOptionsAreReadWhereverTheyStand) {
  AttachLoaderDevice();
  // Options stand before the device id, the kind before the operation, and names are written in
  // capitals; all of them are still read.
  EXPECT_EQ(RunDevsim("fail --count 2 1 --kind SHORT read").Status, 0);
  EXPECT_EQ(RunDevsim("after-reset 1 AWAY --delay 0").Status, 0);
  auto state = control_.Snapshot();
  ASSERT_TRUE(state);
  const devsim::SimDevice& device = state->Devices.at(0);
  ASSERT_EQ(device.Faults.size(), 1u);
  EXPECT_EQ(device.Faults[0].Kind, devsim::FaultKind::Short);
  EXPECT_EQ(device.Faults[0].Remaining, 2);
  // AWAY leaves no mode after reset.
  EXPECT_FALSE(device.ModeAfterReset);
  EXPECT_EQ(device.ResetDelayMs, 0);
}

// What a script gets from list --json, read back with a strict parser: a bus folder
// whose name needs escaping, a record with quotes and a backslash, a fault, a latency.
TEST_F(DevsimCommand, ListJsonReadsBackAsTheBusIs) {
  // The folder name holds quotes, a backslash, a tab, bytes outside ASCII and one byte that is not
  // UTF-8, so the JSON writer must escape and replace them.
  const std::string folder = busDir_.Path() +
                             "say \"bus\" C:\\ \t Stra\xc3\x9f"
                             "e \xff/";
  // The devsim runs that follow inherit this folder as their bus.
  setenv("DEVSIM_BUS_DIR", folder.c_str(), 1);
  ASSERT_EQ(RunDevsim("attach --mode loader").Status, 0);
  // The shell's single quotes pass the double quote and the backslash through; the stored item is
  // Q, ", 4, \, 2 and an added zero, six bytes in all, which gives the hex 5122345c3200 checked
  // below.
  ASSERT_EQ(RunDevsim(R"(record 1 1 --text 'Q"4\2')").Status, 0);
  ASSERT_EQ(RunDevsim("fail 1 read --kind short --count 2").Status, 0);
  ASSERT_EQ(RunDevsim("latency write 30").Status, 0);

  JsonValue list = ParsedOutput("list --json");
  // The byte that is not UTF-8 reads as U+FFFD; everything else as it is.
  EXPECT_EQ(list["bus"].Text, busDir_.Path() +
                                  "say \"bus\" C:\\ \t Stra\xc3\x9f"
                                  "e \xef\xbf\xbd/");
  EXPECT_EQ(list["attached"].Number, 1);
  EXPECT_EQ(list["latency"]["write"].Number, 30);
  // The latency object has eight members.
  EXPECT_EQ(list["latency"].Members.size(), 8u);
  ASSERT_EQ(list["devices"].Items.size(), 1u);
  const JsonValue& device = list["devices"].Items[0];
  EXPECT_EQ(device["id"].Number, 1);
  EXPECT_EQ(device["mode"].Text, "loader");
  EXPECT_TRUE(device["current"].Flag);
  // A device attached without a mode after reset reports msc for it.
  EXPECT_EQ(device["afterReset"]["mode"].Text, "msc");
  ASSERT_EQ(device["faults"].Items.size(), 1u);
  EXPECT_EQ(device["faults"].Items[0]["kind"].Text, "short");
  EXPECT_EQ(device["faults"].Items[0]["count"].Number, 2);
  // Every one of the five items is listed; item 2 was never written, so its hex is null.
  ASSERT_EQ(device["records"].Items.size(), 5u);
  const JsonValue& serial = device["records"].Items[0];
  EXPECT_EQ(serial["text"].Text, "Q\"4\\2");
  EXPECT_EQ(serial["hex"].Text, "5122345c3200");
  EXPECT_EQ(serial["length"].Number, 6);
  EXPECT_TRUE(device["records"].Items[1]["hex"].IsNull());
}

TEST_F(DevsimCommand, ChangeJsonShowsTheDeviceAsItNowIs) {
  AttachLoaderDevice();
  // away sets the mode after reset to null while the delay is kept as given.
  JsonValue device = ParsedOutput("after-reset 1 away --delay 20 --json");
  EXPECT_EQ(device["afterReset"]["mode"].Type, JsonValue::Kind::Null);
  EXPECT_EQ(device["afterReset"]["delayMs"].Number, 20);
  EXPECT_FALSE(device["current"].Flag) << "a change does not say which device Quendrix works on";
  EXPECT_TRUE(ParsedOutput("detach --all --json")["ok"].Flag);
}

}  // namespace

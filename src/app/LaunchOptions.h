#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the command line asks of quendrix. Qt's own options (-platform, -style, ...) are
// taken out by QApplication before these are read.
struct LaunchOptions {
  bool Help = false;
  bool Version = false;
  bool Arm = false;  // start armed, as after a Write press in Auto mode (unattended stations)
};

// One option of the table the command line is read with and the help text is made from.
// Every option so far is a switch that sets one flag of LaunchOptions.
struct LaunchOptionSpec {
  std::string_view Name;     // "--help"
  std::string_view Alias;    // "-h", or empty
  std::string_view Summary;  // one line for the help text
  bool LaunchOptions::*Flag;
};

inline constexpr LaunchOptionSpec kLaunchOptions[] = {
    {"--help", "-h", "show this text and exit", &LaunchOptions::Help},
    {"--version", "", "show the version and exit", &LaunchOptions::Version},
    {"--arm", "", "start armed: write each device as it arrives (Auto mode only)", &LaunchOptions::Arm},
};

enum class UnknownOptions { Refuse, Ignore };

// Reads the arguments after the program name. A word the table does not know is refused
// (nullopt, `problem` says which) or, with UnknownOptions::Ignore, passed over: that is how
// --help is found before Qt has taken its own options out.
std::optional<LaunchOptions> ParseLaunchOptions(const std::vector<std::string_view>& arguments,
                                                UnknownOptions unknown, std::string* problem);

// The text --help prints, naming the version.
std::string LaunchUsageText(std::string_view version);

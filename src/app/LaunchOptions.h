#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the command line asks of quendrix. It is read before QApplication is made, so that
// a wrong word ends the program with a hint rather than in the window system's start.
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

// One of the options every Qt program takes (QGuiApplication's and QApplication's), which
// QApplication uses and takes out of the command line. Each may start with "-" or "--"; one
// that takes a value has it in the next word, or after "=".
struct QtOptionSpec {
  std::string_view Name;  // "-platform"
  bool TakesValue;
};

// clang-format off
inline constexpr QtOptionSpec kQtOptions[] = {
    {"-platform", true},    {"-platformpluginpath", true}, {"-platformtheme", true}, {"-plugin", true},
    {"-qwindowgeometry", true}, {"-qwindowicon", true},    {"-qwindowtitle", true},  {"-session", true},
    {"-display", true},     {"-geometry", true},           {"-style", true},         {"-stylesheet", true},
    {"-qmljsdebugger", true}, {"-reverse", false},         {"-widgetcount", false},  {"-nograb", false},
    {"-dograb", false},     {"-sync", false},
};
// clang-format on

// Reads the arguments after the program name, passing over Qt's own options with their
// values. A word neither table knows, or a Qt option without its value, is refused:
// nullopt, and `problem` says which.
std::optional<LaunchOptions> ParseLaunchOptions(const std::vector<std::string_view>& arguments, std::string* problem);

// The text --help prints, naming the version.
std::string LaunchUsageText(std::string_view version);

#include "app/LaunchOptions.h"

#include <algorithm>

namespace {

const LaunchOptionSpec* SpecNamed(std::string_view word) {
  for (const LaunchOptionSpec& row : kLaunchOptions)
    if (word == row.Name || (!row.Alias.empty() && word == row.Alias)) return &row;
  return nullptr;
}

}  // namespace

std::optional<LaunchOptions> ParseLaunchOptions(const std::vector<std::string_view>& arguments,
                                                UnknownOptions unknown, std::string* problem) {
  LaunchOptions options;
  for (std::string_view word : arguments) {
    if (const LaunchOptionSpec* row = SpecNamed(word)) {
      options.*row->Flag = true;
    } else if (unknown == UnknownOptions::Refuse) {
      if (problem) *problem = (word.starts_with('-') ? "unknown option " : "unexpected argument ") + std::string(word);
      return std::nullopt;
    }
  }
  return options;
}

std::string LaunchUsageText(std::string_view version) {
  std::string text = "usage: quendrix [OPTION]... [Qt option]...\n"
                     "Quendrix " + std::string(version) +
                     ": writes serial numbers, MAC addresses and IMEIs into devices and reads them back.\n"
                     "It reads config.ini, lang/ and libdevaccess.so from the folder of its executable\n"
                     "(/usr/lib/quendrix when installed from the package) and writes its run log there.\n\n";
  size_t width = 0;
  for (const LaunchOptionSpec& row : kLaunchOptions) width = std::max(width, row.Name.size() + row.Alias.size());
  for (const LaunchOptionSpec& row : kLaunchOptions) {
    std::string names(row.Name);
    if (!row.Alias.empty()) names = std::string(row.Alias) + ", " + names;
    names.resize(std::max(names.size(), width + 4), ' ');
    text += "  " + names + "  " + std::string(row.Summary) + "\n";
  }
  text += "\nQt's own options work too, for example -platform offscreen. See quendrix(1).\n";
  return text;
}

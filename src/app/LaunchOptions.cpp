/*
 * Reads quendrix's own switches from kLaunchOptions and steps over Qt's options from kQtOptions,
 * taking the separate value word when one is needed. The same launch table also lays out the help
 * text, so the parser and the help list the same names.
 */
#include "app/LaunchOptions.h"

#include <algorithm>
#include <utility>

namespace {

const LaunchOptionSpec* SpecNamed(std::string_view word) {
  for (const LaunchOptionSpec& row : kLaunchOptions)
    if (word == row.Name || (!row.Alias.empty() && word == row.Alias)) return &row;
  return nullptr;
}

// The Qt option a word names ("-style", "--style" or "-style=fusion"), or nullptr. `inlineValue`
// tells whether the word carries the value after "=".
const QtOptionSpec* QtOptionNamed(std::string_view word, bool& inlineValue) {
  // A leading "--" is cut to "-" so both spellings match the table's single-dash names. For
  // example, "--style=x" becomes "-style=x", with name "-style" and inlineValue true.
  if (word.starts_with("--")) word.remove_prefix(1);
  const std::string_view name = word.substr(0, word.find('='));
  inlineValue = name.size() < word.size();
  for (const QtOptionSpec& row : kQtOptions)
    if (name == row.Name && (row.TakesValue || !inlineValue)) return &row;
  return nullptr;
}

void Refuse(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
}

}  // namespace

std::optional<LaunchOptions> ParseLaunchOptions(const std::vector<std::string_view>& arguments, std::string* problem) {
  LaunchOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    bool inlineValue = false;
    if (const LaunchOptionSpec* row = SpecNamed(word)) {
      // Flag is a pointer to member, so each row sets its own field; repeating a switch just sets
      // it again.
      options.*row->Flag = true;
    } else if (const QtOptionSpec* qt = QtOptionNamed(word, inlineValue)) {
      if (!qt->TakesValue || inlineValue) continue;
      // The increment skips the value word, so "-style" as the last word has no value and is
      // refused.
      if (++i == arguments.size()) {
        Refuse(problem, "option " + std::string(word) + " needs a value");
        return std::nullopt;
      }
    } else {
      Refuse(problem, (word.starts_with('-') ? "unknown option " : "unexpected argument ") + std::string(word));
      return std::nullopt;
    }
  }
  return options;
}

std::string LaunchUsageText(std::string_view version) {
  std::string text =
      "usage: quendrix [OPTION]... [Qt option]...\n"
      "Quendrix " +
      std::string(version) +
      ": writes serial numbers, MAC addresses and IMEIs into devices and reads them back.\n"
      "It reads config.ini, lang/ and libdevaccess.so from the folder of its executable\n"
      "(/usr/lib/quendrix when installed from the package) and writes its run log there.\n\n";
  size_t width = 0;
  // width is the longest Name plus Alias, here "--version" at 9. Each entry is padded to 13, so
  // "-h, --help" (10 characters) gets 3 spaces.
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

// Every "module/..." include in the sources names a module that the including module may
// depend on. Linking catches a module that calls up into another; this catches the
// header-only includes that linking cannot see.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What each module may include besides itself, lowest first. devsim is a program of its
// own on the device library's interface; it may use the bottom of the core only.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"text", {}},
    {"sys", {"text"}},
    {"items", {"text"}},
    {"port", {"text", "items"}},
    {"settings", {"text", "sys", "items", "port"}},
    {"log", {"text", "sys"}},
    {"record", {"text", "sys", "items", "settings"}},
    {"access", {"text", "sys"}},
    {"label", {"text", "sys", "items", "record"}},
    {"report", {"text", "sys", "items", "record"}},
    {"engine", {"text", "sys", "items", "port", "settings", "log", "record", "label", "report"}},
    {"app", {"text", "sys", "items", "port", "settings", "log", "record", "label", "report", "engine", "access"}},
    {"recordtool", {"text", "sys", "items", "settings", "record", "label"}},
    {"accesstool", {"text", "sys", "access"}},
    {"labeltool", {"text", "sys", "items", "record", "label"}},
    {"devsim", {"text", "sys", "items", "port", "bus", "command"}},
};

struct Include {
  std::string File;
  int Line;
  std::string Module;
};

std::vector<Include> ModuleIncludes(const fs::path& file) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([a-z]+)/)");
  std::vector<Include> includes;
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch match;
    if (std::regex_search(line, match, kInclude)) includes.push_back({file.string(), number, match[1]});
  }
  return includes;
}

bool IsSource(const fs::path& file) { return file.extension() == ".h" || file.extension() == ".cpp"; }

// The module a file belongs to: its first folder below src/, or devsim.
std::string ModuleOf(const fs::path& root, const fs::path& file) {
  const fs::path relative = fs::relative(file, root);
  if (*relative.begin() == "devsim") return "devsim";
  return (++relative.begin())->string();
}

}  // namespace

TEST(IncludeRules, NoModuleIncludesOneItMayNotDependOn) {
  const fs::path root = QUENDRIX_SOURCE_DIR;
  int filesRead = 0;
  for (const char* top : {"src", "devsim"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      const std::string module = ModuleOf(root, entry.path());
      if (entry.path().parent_path() == root / "src") continue;  // none today; a file there has no module
      ++filesRead;
      const auto allowed = kAllowed.find(module);
      ASSERT_NE(allowed, kAllowed.end()) << "module '" << module << "' has no row in the table: " << entry.path();
      for (const Include& include : ModuleIncludes(entry.path())) {
        if (include.Module == module) continue;
        EXPECT_TRUE(allowed->second.count(include.Module)) << include.File << ":" << include.Line << ": '" << module
                                                           << "' may not include '" << include.Module << "/'";
      }
    }
  }
  EXPECT_GT(filesRead, 50) << "the sources were not found";
}

TEST(IncludeRules, TheTableHasNoCycle) {
  // A module's allowed modules, followed transitively, never lead back to it.
  for (const auto& [module, direct] : kAllowed) {
    std::set<std::string> reached;
    std::vector<std::string> open(direct.begin(), direct.end());
    while (!open.empty()) {
      const std::string next = open.back();
      open.pop_back();
      if (!reached.insert(next).second) continue;
      if (auto it = kAllowed.find(next); it != kAllowed.end())
        open.insert(open.end(), it->second.begin(), it->second.end());
    }
    EXPECT_FALSE(reached.count(module)) << module << " depends on itself";
  }
}

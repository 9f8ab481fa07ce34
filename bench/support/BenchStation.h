#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <utility>

// A station folder for a benchmark, as the window finds it beside its executable: the
// default config.ini with the given keys set, the language files, the simulated bus
// library with a bus of its own (DEVSIM_BUS_DIR), and a loader file. Ends with "/".
inline std::string MakeBenchStation(std::span<const std::pair<const char*, const char*>> settings) {
  namespace fs = std::filesystem;
  const std::string bin = QUENDRIX_BIN_DIR;
  std::string folder = (fs::temp_directory_path() / "quendrix-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) std::exit(1);
  folder += "/";
  std::ifstream in(bin + "/config.ini.default", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string config = bytes.str();
  for (const auto& [key, value] : settings) {
    config = std::regex_replace(config, std::regex(std::string("(^|\n)") + key + "=[^\r\n]*"),
                                std::string("$1") + key + "=" + value);
  }
  std::ofstream(folder + "config.ini", std::ios::binary) << config;
  std::ofstream(folder + "loader.bin", std::ios::binary) << std::string(65536, '\x5a');
  fs::copy(bin + "/lang", folder + "lang", fs::copy_options::recursive);
  fs::create_symlink(bin + "/libdevaccess.so", folder + "libdevaccess.so");
  fs::create_directory(folder + "bus");
  setenv("DEVSIM_BUS_DIR", (folder + "bus").c_str(), 1);
  return folder;
}

// Load and save times of a large config.ini: 5,000 entries, a quarter of them Chinese
// text, read and written through the settings record as the program does.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/IniSettingBase.h"
#include "text/TextCodec.h"

namespace {

// Entries written after the two fixed sections. Since 7919 and 5000 share no factor, `i * 7919 %
// kEntries` gives each i a distinct key in scrambled order: i=1 → Key2919, i=2 → Key838.
constexpr int kEntries = 5000;
// Each round times one load and one save, so 30 samples each.
constexpr int kRounds = 30;

std::string MakeSettingsFile() {
  std::string bytes = "[Language]\r\nSelected=2\r\nLang1File=chinese.ini\r\n[System]\r\nDSWR=1\r\nDSSC=000100\r\n";
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "Key" + std::to_string(i * 7919 % kEntries);
    // "\xD0\xF2\xC1\xD0\xBA\xC5" is a three-character Chinese text in code page 936.
    const std::string value =
        i % 4 == 0 ? "\xD0\xF2\xC1\xD0\xBA\xC5 " + std::to_string(i) : "value " + std::to_string(i);
    // Lines end in CRLF with spaces around '=', so the parser handles both.
    bytes += name + " = " + value + "\r\n";
  }
  return bytes;
}

double MedianMilliseconds(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  // Never empty here, since every round adds one sample.
  return samples[samples.size() / 2];
}

template <typename Action>
double Time(Action action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::string folder = (std::filesystem::temp_directory_path() / "bench-settings-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string file = folder + "/config.ini";
  // Written in binary mode, so the CRLF endings and the code page 936 bytes reach the file
  // unchanged.
  std::ofstream(file, std::ios::binary) << MakeSettingsFile();
  const std::u16string path = text::FromUtf8(file);

  std::vector<double> loads, saves;
  bool ok = true;
  for (int round = 0; round < kRounds; ++round) {
    // A new settings object each round, so every load starts from a freshly constructed object.
    CIniSettingBase settings;
    // `ok` collects every load and save result. One failure makes the exit code 1, but the times
    // are still printed.
    loads.push_back(Time([&] { ok &= settings.Load(path); }));
    // A value that differs each round, so each save carries a change from the last.
    settings.DS.Current = text::FromAscii(std::to_string(round));
    saves.push_back(Time([&] { ok &= settings.Save(u""); }));
  }

  std::printf("config.ini with %d entries (%ju bytes), %d rounds\n", kEntries,
              static_cast<uintmax_t>(std::filesystem::file_size(file)), kRounds);
  std::printf("median load: %8.3f ms\n", MedianMilliseconds(loads));
  std::printf("median save: %8.3f ms (atomic: write, fsync, rename)\n", MedianMilliseconds(saves));
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}

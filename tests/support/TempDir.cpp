/*
 * Makes a unique folder under the system temporary folder, reads and writes whole files in it by
 * name, and removes it with everything in it on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "text/TextCodec.h"

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quendrix-test-XXXXXX").string();
  // Throws when no folder can be made, so every object has one; the trailing slash lets File,
  // Write and Read simply append the name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored so that destruction never throws.
  std::filesystem::remove_all(path_, ignored);
}

std::u16string TempDir::WidePath() const { return text::FromUtf8(path_); }

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ + name, std::ios::binary);
  // A missing file reads as empty.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

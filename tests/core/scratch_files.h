// Scratch folders and whole-file helpers for the core tests. Every folder
// is made under the system's temporary folder and removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct scratch_dir {
  std::string path;  // ends with "/"
  scratch_dir() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/torvale-test-XXXXXX";
    if (mkdtemp(pattern.data()))
      path = pattern + "/";
  }
  ~scratch_dir() {
    if (!path.empty())
      std::filesystem::remove_all(path);
  }
  std::string operator/(const std::string &name) const { return path + name; }
};

inline std::string scratch_read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void scratch_write(const std::string &path, const std::string &data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), (std::streamsize)data.size());
}

// A scratch folder for fake /proc and /sys trees, removed when the test ends.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace zov::testing {

// Gives a test its own folder under the system's temporary directory, fills it with files, folders
// and links named relative to that root, and deletes the whole tree on destruction. Copying is
// disabled because two owners would remove the same folder.
class FakeTree {
 public:
  FakeTree() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The counter separates trees within one process, and the hash of the working directory helps
    // separate processes started in different folders.
    std::string leaf = std::string("zov_") + (info ? info->name() : "tree") + "_" + std::to_string(counter++) + "_" +
                       std::to_string(std::hash<std::string>{}(std::filesystem::current_path().string()) % 100000);
    root_ = std::filesystem::temp_directory_path() / leaf;
    // Clears what an interrupted run may have left under the same name.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~FakeTree() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which would otherwise end the
    // program from a destructor.
    std::filesystem::remove_all(root_, ec);
  }
  FakeTree(const FakeTree&) = delete;
  FakeTree& operator=(const FakeTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(std::string_view relative) const { return root_ / relative; }

  // Writes `content` to `relative`, creating its folders.
  void write(std::string_view relative, std::string_view content) const {
    auto p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps newlines exactly as given; truncation replaces earlier content.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  void mkdir(std::string_view relative) const { std::filesystem::create_directories(root_ / relative); }
  void remove(std::string_view relative) const { std::filesystem::remove_all(root_ / relative); }
  void symlink(std::string_view target, std::string_view relative) const {
    auto p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_symlink(target, p);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace zov::testing

// A fontconfig configuration of a test's own: a few DejaVu fonts of the
// system linked into a scratch folder, with a scan-time rule that gives a
// font another family name, so that a test decides which families are
// "installed" whatever the machine has.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace zov::test {

inline const std::filesystem::path kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

inline bool dejavu_available() {
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"})
    if (!std::filesystem::is_regular_file(kDejaVuFolder / f)) return false;
  return true;
}

struct Rename {
  std::string from;
  std::string to;
};

// Writes the configuration into `dir` and returns its path.
inline std::filesystem::path write_hermetic_fonts(const TempDir& dir, const std::vector<Rename>& renames) {
  const auto fonts = dir / "fonts";
  std::filesystem::create_directories(fonts);
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"})
    if (!std::filesystem::exists(fonts / f)) std::filesystem::create_symlink(kDejaVuFolder / f, fonts / f);
  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  text += "  <dir>" + fonts.string() + "</dir>\n  <cachedir>" + (dir / "fc-cache").string() + "</cachedir>\n";
  for (const auto& r : renames) {
    text += "  <match target=\"scan\"><test name=\"family\"><string>" + r.from +
            "</string></test><edit name=\"family\" mode=\"assign_replace\"><string>" + r.to +
            "</string></edit></match>\n";
  }
  text += "</fontconfig>\n";
  const auto path = dir / "inherited.conf";
  write_text(path, text);
  return path;
}

}  // namespace zov::test

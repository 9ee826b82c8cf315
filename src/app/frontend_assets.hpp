// The front end and the program icon as the build packs them into the
// executable (cmake/EmbedFrontend.cmake writes the table): a library of its
// own below the app, so that only what links it carries the bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace zov::app {

// One packaged file, keyed by its absolute path.
struct FrontendAsset {
  std::string_view path;
  std::string_view bytes;
};

// The front end compiled into the executable: index.html, one script and one
// stylesheet, looked up by exact path.
struct FrontendAssets {
  const FrontendAsset* entries = nullptr;
  std::size_t count = 0;
  // The script's SHA-256 in Content-Security-Policy hash-source form, quotes included.
  std::string_view script_hash;

  const FrontendAsset* find(std::string_view path) const {
    for (std::size_t i = 0; i < count; ++i)
      if (entries[i].path == path) return &entries[i];
    return nullptr;
  }
};

// The generated table (from ui/dist at build time) and the packaged icon.
FrontendAssets packaged_frontend();
std::string_view packaged_app_icon_png();

}  // namespace zov::app

// The application context the shell is built from: identity, the one window,
// the icons, the package information and the packaged front end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frontend_assets.hpp"
#include "platform/shell.hpp"

namespace zov::app {

// The MIME type the page's loader needs for a packaged path (a module script
// is refused unless it is served as JavaScript).
std::string_view mime_type_for(std::string_view path);

struct AppVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

struct PackageInfo {
  std::string name;
  AppVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  std::string product_name;
  AppVersion version;
  std::string identifier;
  std::vector<platform::WindowSpec> windows;
  std::vector<std::string> bundle_icons;  // the installer's icon list
  std::optional<platform::IconImage> default_window_icon;
  PackageInfo package;
  FrontendAssets assets;
};

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "ZOV_AVODUZ — Windows PC 진단 및 유지보수";

// Builds the context around the asset table. Throws only on a broken fixed
// value (the version text), which is a programming error.
AppContext build_app_context(const FrontendAssets& assets);

}  // namespace zov::app

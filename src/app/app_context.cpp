/*
 * Assembles the fixed description of the application that the shell starts from: identity,
 * version, one window, icons and package data, with the caller's asset table copied in. The
 * version text is parsed on each build, and a malformed one throws instead of giving a partial
 * context. The MIME lookup stands apart and depends only on the path's ending.
 */
#include "app/app_context.hpp"

#include <charconv>
#include <stdexcept>

#include "common/constants.hpp"

namespace zov::app {

std::string_view mime_type_for(std::string_view path) {
  auto ends_with = [&](std::string_view ext) {
    // The size test comes first because the unsigned subtraction would wrap for a path shorter
    // than the extension. The comparison is case-sensitive, so "A.PNG" gets the fallback type.
    return path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  if (ends_with(".html")) return "text/html";
  if (ends_with(".js")) return "text/javascript";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".svg")) return "image/svg+xml";
  if (ends_with(".ico")) return "image/x-icon";
  if (ends_with(".json")) return "application/json";
  return "application/octet-stream";
}

namespace {

AppVersion parse_version(std::string_view text) {
  AppVersion v;
  // Points into v, so the loop fills its fields in order: "1.4.2" gives major 1, minor 4, patch 2.
  int* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) throw std::logic_error("the program's version text is not major.minor.patch");
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') throw std::logic_error("the program's version text is not major.minor.patch");
      ++p;
    }
  }
  // Anything after the third number is refused, so "1.4.2-beta" throws.
  if (p != end) throw std::logic_error("the program's version text is not major.minor.patch");
  return v;
}

platform::WindowSpec main_window() {
  platform::WindowSpec w;
  w.label = std::string(kMainWindowLabel);
  w.title = std::string(kMainWindowTitle);
  w.page = "index.html";
  w.width = 1280;
  w.height = 820;
  w.min_width = 1024;
  w.min_height = 680;
  // Resizable, maximizable, minimizable, closable, decorated, visible,
  // focused and in the taskbar; nothing fullscreen, maximized, transparent,
  // pinned above or below, sticky or hidden from capture; drops handled.
  return w;
}

}  // namespace

AppContext build_app_context(const FrontendAssets& assets) {
  AppContext ctx;
  ctx.product_name = "ZOV_AVODUZ";
  ctx.version = parse_version(kAppVersion);
  ctx.identifier = "com.talvex.zovavoduz";
  ctx.windows.push_back(main_window());
  ctx.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};
  // The program's own icon, which the window and the tray show; none when
  // the build carried no icon.
  if (std::string_view icon = packaged_app_icon_png(); !icon.empty()) ctx.default_window_icon = platform::IconImage{icon};
  // Reuses ctx.version, so it has to come after the parse above.
  ctx.package = PackageInfo{"ZOV_AVODUZ", ctx.version, "talvex", "ZOV_AVODUZ Windows PC 진단 및 유지보수 도구",
                            "zov-avoduz"};
  ctx.assets = assets;
  return ctx;
}

}  // namespace zov::app

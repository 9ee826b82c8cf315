// The application context and the front end packaged at build time.
#include <gtest/gtest.h>

#include <regex>

#include "app/app_context.hpp"

namespace zov::app {
namespace {

TEST(AppContext, OneMainWindowAsTheProgramOpensIt) {
  AppContext ctx = build_app_context(packaged_frontend());
  EXPECT_EQ(ctx.product_name, "ZOV_AVODUZ");
  EXPECT_EQ(ctx.identifier, "com.talvex.zovavoduz");
  EXPECT_EQ(ctx.version.major, 1);
  EXPECT_EQ(ctx.version.minor, 3);
  EXPECT_EQ(ctx.version.patch, 1);
  // A wrong window count must end the test here, since the next line takes the first element.
  ASSERT_EQ(ctx.windows.size(), 1u);
  const auto& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "ZOV_AVODUZ — Windows PC 진단 및 유지보수");
  // The size counts UTF-8 bytes, not characters: the dash and each of the seven Korean syllables
  // take three bytes, so 24 + 25 ASCII bytes make 49.
  EXPECT_EQ(w.title.size(), 49u);
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 1024);
  EXPECT_EQ(w.min_height, 680);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorated && w.visible && w.focus);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.skip_taskbar);
  EXPECT_EQ(ctx.package.package_name, "zov-avoduz");
  EXPECT_EQ(ctx.package.authors, "talvex");
  ASSERT_TRUE(ctx.default_window_icon.has_value());
  // Compares the eight-byte signature that opens every PNG file, so the icon must be encoded PNG
  // data and not raw pixels.
  EXPECT_EQ(ctx.default_window_icon->png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
}

TEST(PackagedFrontend, ThePageNamesExactlyTheScriptAndStylesheetTheTableHolds) {
  FrontendAssets assets = packaged_frontend();
  // The three entries are the page, one script and one stylesheet. The hashed file names change
  // between builds, so they are read from the page below instead of being written here.
  ASSERT_EQ(assets.count, 3u) << "build the front end (npm run build in ui/) before the program";
  const FrontendAsset* page = assets.find("/index.html");
  ASSERT_NE(page, nullptr);
  std::string html(page->bytes);
  EXPECT_NE(html.find("<html lang=\"ko\" class=\"dark\">"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);

  std::smatch m;
  ASSERT_TRUE(std::regex_search(html, m, std::regex(R"re(<script type="module" crossorigin src="(/assets/index-[^"]+\.js)")re")));
  // Copied out at once, because the match refers into html and the next search overwrites it.
  const std::string script = m[1];
  ASSERT_TRUE(std::regex_search(html, m, std::regex(R"re(<link rel="stylesheet" crossorigin href="(/assets/index-[^"]+\.css)")re")));
  const std::string style = m[1];
  ASSERT_NE(assets.find(script), nullptr);
  ASSERT_NE(assets.find(style), nullptr);
  EXPECT_GT(assets.find(script)->bytes.size(), 1000u);

  // Exact lookups only.
  EXPECT_EQ(assets.find("index.html"), nullptr);
  // A trailing slash, a bare directory and an empty path all find nothing. The lookup neither
  // trims its input nor falls back to the index page.
  EXPECT_EQ(assets.find("/index.html/"), nullptr);
  EXPECT_EQ(assets.find("/assets/"), nullptr);
  EXPECT_EQ(assets.find(""), nullptr);

  // A SHA-256 digest has 32 bytes, which base64 writes as 43 characters and one "=". The single
  // quotes are part of the stored value.
  EXPECT_TRUE(std::regex_match(std::string(assets.script_hash), std::regex(R"('sha256-[A-Za-z0-9+/]{43}=')")))
      << assets.script_hash;
}

// The type follows the extension, so "/js" has none and gets the same general type as "/data".
TEST(MimeTypes, ByExtensionWithScriptsAsJavaScript) {
  struct Case {
    const char* path;
    const char* mime;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/icon.png", "image/png"},
      {"/x.ico", "image/x-icon"},
      {"/data", "application/octet-stream"},
      {"/js", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.mime) << c.path;
}

}  // namespace
}  // namespace zov::app

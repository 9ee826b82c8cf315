#include "platform/linux/gtk/font_substitution.hpp"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>

#include "common/text.hpp"
#include "platform/durable_file.hpp"
#include "platform/linux/child_environment.hpp"
#include "platform/shared_read_file.hpp"

namespace zov::platform::gtk {

const std::vector<FontGroup>& page_font_groups() {
  // Noto Sans CJK KR (fonts-noto-cjk) carries Latin and Hangul, as Malgun
  // Gothic does on Windows; its monospaced cut stands in for Consolas.
  static const std::vector<FontGroup> groups = {
      {{"Pretendard Variable", "Pretendard", "Malgun Gothic", "Segoe UI"}, {"Noto Sans CJK KR", "Noto Sans KR"}},
      {{"Consolas"}, {"Noto Sans Mono CJK KR", "D2Coding", "NanumGothicCoding"}},
  };
  return groups;
}

std::vector<FontMapping> choose_font_mappings(const std::vector<FontGroup>& groups,
                                              const std::function<bool(std::string_view family)>& installed) {
  std::vector<FontMapping> out;
  for (const auto& group : groups) {
    bool present = false;
    for (const auto& family : group.families) present = present || installed(family);
    if (present) continue;
    for (const auto& stand_in : group.stand_ins) {
      if (!installed(stand_in)) continue;
      for (const auto& family : group.families) out.push_back({family, stand_in});
      break;
    }
  }
  return out;
}

namespace {

std::string xml_text(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string font_substitution_config(std::string_view included, const std::vector<FontMapping>& mappings) {
  std::string out =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<!-- Written by ZOV_AVODUZ for its window: the configuration that applies anyway,\n"
      "     then the families its pages name mapped to the installed fonts that stand in for them. -->\n"
      "<fontconfig>\n";
  out += "  <include ignore_missing=\"no\">" + xml_text(included) + "</include>\n";
  for (const auto& m : mappings) {
    out += "  <match target=\"pattern\">\n";
    out += "    <test qual=\"first\" name=\"family\"><string>" + xml_text(m.family) + "</string></test>\n";
    out += "    <edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>" + xml_text(m.stand_in) +
           "</string></edit>\n";
    out += "  </match>\n";
  }
  out += "</fontconfig>\n";
  return out;
}

std::optional<std::string> font_config_to_include(const char* inherited_file, const char* sysroot) {
  if (sysroot && *sysroot) return std::nullopt;
  if (!inherited_file) return std::string("fonts.conf");  // fontconfig's own name, found on its own path
  std::string_view name(inherited_file);
  if (name.empty() || !text::is_valid_utf8(name)) return std::nullopt;
  for (unsigned char c : name)
    if (c < 0x20 && c != '\t') return std::nullopt;
  return std::string(name);
}

std::filesystem::path font_substitution_path(const std::filesystem::path& folder, std::string_view included) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t h = fnv1a(included);
  std::string name = "webview-fonts-";
  for (int i = 15; i >= 0; --i) name.push_back(kHex[(h >> (4 * i)) & 15]);
  return folder / (name + ".conf");
}

namespace {

// How long the window waits for the check of the installed fonts. It takes a
// few milliseconds; a font cache that must be rebuilt first can take much
// longer, and then the window goes on with the file as it is.
constexpr std::chrono::milliseconds kCheckWait{400};

// The file this shell writes is a few kilobytes; anything far larger is
// rewritten rather than compared.
constexpr std::uint64_t kConfigReadCap = 1u << 20;

std::optional<std::string> read_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path, kConfigReadCap);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

// Whole or not at all: a reader sees the old file or the new one.
bool write_file(const std::filesystem::path& path, const std::string& text) {
  return write_file_durably(path, text).ok();
}

// The mappings under the configuration that applies anyway, read into a
// configuration of its own (the process's current one is left alone).
std::vector<FontMapping> installed_mappings(const std::string& included) {
  FcConfig* config = FcConfigCreate();
  if (!config) return {};
  std::vector<FontMapping> out;
  if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(included.c_str()), FcFalse) &&
      FcConfigBuildFonts(config)) {
    out = choose_font_mappings(page_font_groups(), [config](std::string_view family) {
      FcPattern* pattern = FcPatternCreate();
      if (!pattern) return false;
      std::string name(family);
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
      FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
      FcFontSet* found = fields ? FcFontList(config, pattern, fields) : nullptr;
      const bool any = found && found->nfont > 0;
      if (found) FcFontSetDestroy(found);
      if (fields) FcObjectSetDestroy(fields);
      FcPatternDestroy(pattern);
      return any;
    });
  }
  FcConfigDestroy(config);
  return out;
}

}  // namespace

FontSubstitution::~FontSubstitution() {
  if (check_.joinable()) check_.detach();
}

void FontSubstitution::begin(const std::filesystem::path& folder) {
  try {
    auto included = font_config_to_include(std::getenv("FONTCONFIG_FILE"), std::getenv("FONTCONFIG_SYSROOT"));
    if (!included || folder.empty()) return;
    // fontconfig looks a relative FONTCONFIG_FILE up on its own path, not here.
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::absolute(folder, ec);
    if (ec) return;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) return;
    const std::filesystem::path path = font_substitution_path(dir, *included);
    // A file left by an earlier run serves until the check has looked again;
    // the first run starts with the plain include, which changes nothing.
    if (!std::filesystem::is_regular_file(path, ec) && !write_file(path, font_substitution_config(*included, {})))
      return;
    // For WebKit's processes; programs we start get the inherited value.
    if (!linux_detail::set_own_variable("FONTCONFIG_FILE", path.c_str())) return;
    folder_ = dir;
    std::promise<void> done;
    done_ = done.get_future();
    check_ = std::thread([path, included = *included, done = std::move(done)]() mutable {
      try {
        std::string text = font_substitution_config(included, installed_mappings(included));
        if (read_file(path) != text) (void)write_file(path, text);
      } catch (...) {
        // The file stays as it was, which fontconfig reads as before.
      }
      done.set_value();
    });
  } catch (...) {
  }
}

void FontSubstitution::finish() {
  if (!check_.joinable()) return;
  // Left to finish on its own when it takes too long: the file is replaced
  // whole, so the web process reads one version or the other.
  if (done_.valid() && done_.wait_for(kCheckWait) == std::future_status::ready)
    check_.join();
  else
    check_.detach();
}

}  // namespace zov::platform::gtk

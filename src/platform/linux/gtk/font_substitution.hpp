// Font substitution for the web view on Linux. The page asks for the Korean
// and Windows UI families it is designed in (Pretendard, Malgun Gothic,
// Segoe UI, Consolas), which a Linux desktop rarely has. WebKit asks
// fontconfig for each family in turn and throws every stand-in fontconfig
// offers away, so each missing family costs a lookup per text size and
// weight, and Hangul text then falls back to a CJK font after all. As
// distributions do for Arial and Liberation Sans, we map those families to
// the installed font that stands in for them: a fontconfig file of our own
// that includes the configuration that would otherwise apply and then adds
// the mappings, named by FONTCONFIG_FILE so that WebKit's processes read it.
//
// The header is plain C++; fontconfig lives in the .cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zov::platform::gtk {

// Families the page names one after the other in one font list, and the
// fonts that stand in for them, best first.
struct FontGroup {
  std::vector<std::string> families;
  std::vector<std::string> stand_ins;
};

// The page's sans-serif and monospaced lists (ui/tailwind.config.js).
const std::vector<FontGroup>& page_font_groups();

struct FontMapping {
  std::string family;
  std::string stand_in;
};

// For each group of which no family is installed, every family mapped to the
// first stand-in that is. A group with an installed family is left alone:
// the page finds that family as it always has.
std::vector<FontMapping> choose_font_mappings(const std::vector<FontGroup>& groups,
                                              const std::function<bool(std::string_view family)>& installed);

// The configuration file's text: `included` (a path, or a name found the way
// fontconfig finds its own file) first, then one rule per mapping that, when
// the pattern asks for the family first, replaces the pattern's whole family
// list with the stand-in, strongly: fontconfig's answer carries the
// stand-in's name, so WebKit accepts it, and WebKit has no list of weak
// fallback names left to sift through for each text size and weight.
std::string font_substitution_config(std::string_view included, const std::vector<FontMapping>& mappings);

// What our file includes: the inherited FONTCONFIG_FILE, or fontconfig's own
// default name. None when the inherited setting cannot be carried over
// faithfully (set but empty, not UTF-8, characters XML cannot hold, or a
// FONTCONFIG_SYSROOT that would move our own file's path).
std::optional<std::string> font_config_to_include(const char* inherited_file, const char* sysroot);

// The file's name in `folder` for an included configuration: one file per
// included configuration, so that two runs with different settings never
// share one.
std::filesystem::path font_substitution_path(const std::filesystem::path& folder, std::string_view included);

// Set up in two steps around GTK's start: `begin` (before gtk_init, while
// the process has no other threads that read the environment) points
// FONTCONFIG_FILE at our file, writing a plain include of the inherited
// configuration if none is there yet, and starts the check of the installed
// fonts on a thread; `finish` (before the first web process starts) waits
// for it and writes the mappings. Any failure leaves fontconfig as it was.
class FontSubstitution {
 public:
  FontSubstitution() = default;
  FontSubstitution(const FontSubstitution&) = delete;
  FontSubstitution& operator=(const FontSubstitution&) = delete;
  ~FontSubstitution();

  void begin(const std::filesystem::path& folder);
  void finish();
  // The folder of our file once `begin` has put it in place, for the web
  // process sandbox.
  const std::optional<std::filesystem::path>& folder() const { return folder_; }

 private:
  std::optional<std::filesystem::path> folder_;
  std::thread check_;
  std::future<void> done_;
};

}  // namespace zov::platform::gtk

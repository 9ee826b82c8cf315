// The cleanup rules: a TOML document lists the folders worth cleaning and,
// for each, the action that selects its targets. The built-in document is
// compiled in; a rules.toml beside the program, in the working folder or in
// its parent replaces it whole. Everything here is stateless and may be
// called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace zov::cleaner {

struct RuleDef {
  std::string id;
  std::string name;
  std::string category;
  std::optional<std::uint8_t> tier;
  std::optional<std::string> reason_badge;
  std::string path;
  std::string action;
  std::string safety;
  std::string description;
  std::optional<std::uint64_t> days;
  std::vector<std::string> preserve;
};

struct RulesFile {
  std::vector<RuleDef> rules;
};

// The actions and safety values, compared as exact texts.
inline constexpr std::string_view kClearDir = "clear_dir";
inline constexpr std::string_view kRemoveDir = "remove_dir";
inline constexpr std::string_view kPruneOlderThan = "prune_older_than";
inline constexpr std::string_view kKeepLatestVersion = "keep_latest_version";
inline constexpr std::string_view kSafe = "safe";
inline constexpr std::uint64_t kDefaultPruneDays = 30;

// Reads a whole rules document: any syntax error, missing key, wrong type or
// out-of-range integer rejects it (the message says where). A leading
// byte-order mark is allowed.
Result<RulesFile> parse_rules_document(std::string_view text);

// The compiled-in document.
std::string_view builtin_rules_text();

// The places a rules.toml is looked for, in order: beside the executable,
// the working folder, the working folder's parent.
std::vector<std::filesystem::path> rules_candidates();

// The rules of the first candidate that is a regular file, private to the
// user (see below), valid UTF-8 and a valid document; else the built-in
// rules. Never fails; read anew on every call.
std::vector<RuleDef> load_rules();

// The reasonBadge shown beside a rule.
std::string rule_badge_label(const RuleDef& rule);
// The rule's tier, or its default from the safety value.
std::uint8_t rule_tier(const RuleDef& rule);

// %USERPROFILE%, %LOCALAPPDATA%, %APPDATA%, %TEMP% and %TMP% replaced, in
// that order, by the variables' values; a token whose variable is unset or
// not valid Unicode stays as written.
std::string expand_env_vars(std::string_view text);

// The version a folder name spells ("10.0.19041.1" -> 10, 0, 19041, 1): two
// or more runs of Unicode decimal digits separated by single dots; pieces
// that are not ASCII numbers within 64 bits are skipped.
std::optional<std::vector<std::uint64_t>> parse_version_name(std::string_view name);

// The child folder (not a reparse point) with the highest version name; the
// first in listing order among equal versions.
std::optional<std::string> latest_version_child(const std::filesystem::path& folder);

}  // namespace zov::cleaner

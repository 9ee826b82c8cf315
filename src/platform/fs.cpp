// The file-system seam and the path forms of the handle operations.
#include "platform/fs.hpp"

#include <vector>

#include "common/text.hpp"
#include "platform/seam.hpp"

namespace zov::platform::fs {
namespace {

Seam<FileSystem> g_file_system;

}  // namespace

FsResult<ParentDir> open_parent(FileSystem& fs, const Path& path) {
  Path name = path.filename();
  Path parent = path.parent_path();
  if (name.empty() || name == "." || name == "..") {
    // "a/b/" names b; "." and ".." are kept as they are by the system calls.
    const Path trimmed = path.has_relative_path() ? path.parent_path() : path;
    name = trimmed.filename();
    parent = trimmed.parent_path();
  }
  if (name.empty()) return FsError{0, "no name to act on in " + path_text(path)};
  if (parent.empty()) parent = ".";
  auto dir = fs.open_dir(parent);
  if (!dir) {
    // A parent reached through a link (a linked profile folder, say) is
    // still a parent: only the last component is never followed.
    auto target = fs.stat(parent, Follow::Yes);
    if (!target || !target->is_dir) return dir.error();
    std::error_code ec;
    const Path real = std::filesystem::canonical(parent, ec);
    if (ec) return dir.error();
    dir = fs.open_dir(real);
    if (!dir) return dir.error();
  }
  return ParentDir{std::move(dir.value()), name};
}

Path::string_type join_native(const Path::string_type& base, const Path::string_type& name) {
  if (base.empty()) return name;
  const auto last = base.back();
  const bool sep = last == '/' || (host_path_semantics() == PathSemantics::Windows && last == '\\');
  Path::string_type out;
  out.reserve(base.size() + 1 + name.size());
  out += base;
  if (!sep) out.push_back(Path::preferred_separator);
  out += name;
  return out;
}

Path::string_type parent_native(const Path::string_type& p) {
  auto is_sep = [](auto c) { return c == '/' || (host_path_semantics() == PathSemantics::Windows && c == '\\'); };
  std::size_t end = p.size();
  while (end > 1 && is_sep(p[end - 1])) --end;
  while (end > 0 && !is_sep(p[end - 1])) --end;
  while (end > 1 && is_sep(p[end - 1])) --end;
  return p.substr(0, end);
}

PathChain::Ptr PathChain::start(Path::string_type text) { return std::make_shared<const PathChain>(nullptr, std::move(text)); }

PathChain::Ptr PathChain::child(const Ptr& parent, Path::string_type name) {
  return std::make_shared<const PathChain>(parent, std::move(name));
}

PathChain::Ptr PathChain::up(const Ptr& p) {
  if (p->parent_) return p->parent_;
  return start(parent_native(p->name_));
}

Path::string_type PathChain::text() const {
  std::vector<const PathChain*> links;
  for (const PathChain* c = this; c; c = c->parent_.get()) links.push_back(c);
  std::size_t size = 0;
  for (const auto* c : links) size += c->name_.size() + 1;
  Path::string_type out;
  out.reserve(size);
  out = links.back()->name_;
  const bool windows = host_path_semantics() == PathSemantics::Windows;
  for (auto it = links.rbegin() + 1; it != links.rend(); ++it) {
    if (!out.empty() && out.back() != '/' && !(windows && out.back() == '\\')) out.push_back(Path::preferred_separator);
    out += (*it)->name_;
  }
  return out;
}

PathChain::~PathChain() {
  Ptr p = std::move(parent_);
  while (p && p.use_count() == 1) {
    Ptr next = std::move(p->parent_);
    p = std::move(next);
  }
}

FileSystem& file_system() {
  return g_file_system.get(default_file_system);
}

FileSystem* set_file_system_for_tests(FileSystem* replacement) { return g_file_system.set(replacement); }

FsStatus FileSystem::remove_file(const Path& path) {
  auto p = open_parent(*this, path);
  if (!p) return p.error();
  return remove_child_file(*p->dir, p->name);
}

FsStatus FileSystem::remove_dir(const Path& path) {
  auto p = open_parent(*this, path);
  if (!p) return p.error();
  return remove_child_dir(*p->dir, p->name);
}

FsStatus FileSystem::clear_readonly(const Path& path) {
  auto p = open_parent(*this, path);
  if (!p) return p.error();
  return clear_readonly_child(*p->dir, p->name);
}

FsResult<FileMeta> FileSystem::lstat_entry(const Path& path) {
  auto p = open_parent(*this, path);
  if (!p) return stat(path, Follow::No);
  return stat_child(*p->dir, p->name);
}

namespace {

constexpr std::string_view kMark = "\xEF\xBF\xBD";  // U+FFFD

void put_hex(std::string& out, unsigned v, int digits) {
  static const char* hex = "0123456789ABCDEF";
  out += kMark;
  for (int i = digits - 1; i >= 0; --i) out.push_back(hex[(v >> (4 * i)) & 15]);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
  if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
  if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
  if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // above U+10FFFF
  return n;
}

}  // namespace

std::string exact_path_text(const Path& p) {
  const auto& native = p.native();
  std::string out;
#ifdef _WIN32
  const std::u16string_view units(reinterpret_cast<const char16_t*>(native.data()), native.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u == 0xFFFD) {
      put_hex(out, u, 4);
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      out += text::utf16_to_utf8(units.substr(i, 2));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put_hex(out, u, 4);
    } else {
      out += text::utf16_to_utf8(units.substr(i, 1));
    }
  }
#else
  const std::string_view s(native);
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence(s, i);
    if (n == 0) {
      put_hex(out, static_cast<unsigned char>(s[i]), 2);
      ++i;
    } else if (s.substr(i, n) == kMark) {
      for (unsigned char c : kMark) put_hex(out, c, 2);
      i += n;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
#endif
  return out;
}

std::optional<Path> path_from_exact_text(std::string_view text) {
#ifdef _WIN32
  constexpr int kDigits = 4;
  std::u16string units;
  auto plain = [&](std::string_view piece) { units += text::utf8_to_utf16(piece); };
#else
  constexpr int kDigits = 2;
  std::string units;
  auto plain = [&](std::string_view piece) { units.append(piece); };
#endif
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = text.find(kMark, i);
    if (at == std::string_view::npos) {
      plain(text.substr(i));
      break;
    }
    plain(text.substr(i, at - i));
    std::size_t k = at + kMark.size();
    if (k + kDigits > text.size()) return std::nullopt;
    unsigned v = 0;
    for (int d = 0; d < kDigits; ++d) {
      const int h = hex_value(text[k + d]);
      if (h < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(h);
    }
    units.push_back(static_cast<decltype(units)::value_type>(v));
    i = k + kDigits;
  }
#ifdef _WIN32
  return Path(std::wstring(units.begin(), units.end()));
#else
  return Path(units);
#endif
}

}  // namespace zov::platform::fs

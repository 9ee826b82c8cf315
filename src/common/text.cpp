#include "common/text.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

#include <fmt/format.h>
#include "common/unicode_tables.hpp"

namespace zov::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i]; returns the length consumed, or 0 for an
// ill-formed sequence (then `bad_len` is the length of the maximal subpart).
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& cp, std::size_t& bad_len) {
  // Requires i < s.size(). The unsigned cast matters: where char is signed, bytes from 0x80 up
  // would be negative and fall into the ASCII branch.
  const auto b0 = static_cast<unsigned char>(s[i]);
  bad_len = 1;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t need;
  // Bounds for the second byte only; later bytes use the full 80..BF. E0 and F0 raise the lower
  // bound to refuse overlong forms, ED lowers the upper one to refuse surrogates, and F4 lowers it
  // to stop at U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5..FF can't start a sequence, so bad_len stays 1.
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad_len = k;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = (k == 1) ? lo : 0x80;
    const unsigned char h = (k == 1) ? hi : 0xBF;
    if (b < l || b > h) {
      // The offending byte is not counted, so it is decoded afresh next time. For E2 82 41, k is 2
      // here: two bytes are bad and the 'A' survives.
      bad_len = k;
      return 0;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return need + 1;
}

bool in_ranges(std::span<const ucd::CodeRange> table, char32_t c) {
  // Finds the first range starting after c; with sorted, disjoint ranges only the one before it
  // can contain c.
  auto it = std::upper_bound(table.begin(), table.end(), c,
                             [](char32_t v, const ucd::CodeRange& r) { return v < r.first; });
  return it != table.begin() && c <= std::prev(it)->last;
}

char32_t simple_lower_cp(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  const auto table = ucd::simple_lower();
  auto it = std::lower_bound(table.begin(), table.end(), c,
                             [](const ucd::CaseMapping& m, char32_t v) { return m.from < v; });
  return (it != table.end() && it->from == c) ? it->to : c;
}

const ucd::SpecialMapping* special_lower_cp(char32_t c) {
  const auto table = ucd::special_lower();
  auto it = std::lower_bound(table.begin(), table.end(), c,
                             [](const ucd::SpecialMapping& m, char32_t v) { return m.from < v; });
  return (it != table.end() && it->from == c) ? &*it : nullptr;
}

bool is_cased(char32_t c) { return in_ranges(ucd::cased(), c); }
bool is_case_ignorable(char32_t c) { return in_ranges(ucd::case_ignorable(), c); }

// Capital sigma at the end of a word lower-cases to final sigma: a cased
// letter (case-ignorable ones between) before it, none after it.
bool final_sigma(const std::vector<char32_t>& cps, std::size_t at) {
  bool before = false;
  for (std::size_t k = at; k-- > 0;) {
    // This test must precede is_cased, because some code points, such as modifier letters, are
    // both cased and case-ignorable.
    if (is_case_ignorable(cps[k])) continue;
    before = is_cased(cps[k]);
    break;
  }
  if (!before) return false;
  for (std::size_t k = at + 1; k < cps.size(); ++k) {
    if (is_case_ignorable(cps[k])) continue;
    return !is_cased(cps[k]);
  }
  return true;
}

std::vector<char32_t> decode_all(std::string_view s) {
  std::vector<char32_t> cps;
  // Each code point uses up at least one byte, so this capacity is never exceeded.
  cps.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(s, i, cp, bad);
    if (n == 0) {
      cps.push_back(kReplacement);
      i += bad;
    } else {
      cps.push_back(cp);
      i += n;
    }
  }
  return cps;
}

template <class F>
std::string map_code_points(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(s, i, cp, bad);
    if (n == 0) {
      append_utf8(out, kReplacement);
      i += bad;
    } else {
      append_utf8(out, f(cp));
      i += n;
    }
  }
  return out;
}

}  // namespace

std::optional<std::uint64_t> parse_digits(std::string_view s, unsigned base, std::uint64_t max) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    // Checked before multiplying so that v can't overflow. With max 255, base 10 and v = 25, the
    // digit 5 passes (250 / 10 = 25) but 6 is refused (249 / 10 = 24).
    if (v > (max - d) / base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}

// Encodes cp without checking it, so callers must keep out surrogates and values above U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(s, i, cp, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return map_code_points(bytes, [](char32_t c) { return c; });
}

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes, and a bad part
  // yields one.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(s, i, cp, bad);
    if (n == 0) {
      cp = kReplacement;
      i += bad;
    } else {
      i += n;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose top ten bits 0x3D give D83D and low ten bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      // Without a low half, only the high surrogate is replaced; the next unit is then examined on
      // its own.
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        append_utf8(out, cp);
        ++i;
      } else {
        append_utf8(out, kReplacement);
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

// The result is a view into the caller's storage. Ill-formed bytes at either edge stop the
// trimming and are kept.
std::string_view trim(std::string_view s) {
  // Forward: skip white space code points.
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(s, begin, cp, bad);
    if (n == 0 || !is_white_space(cp)) break;
    begin += n;
  }
  std::size_t end = s.size();
  // Steps back over at most three continuation bytes to reach a possible lead byte, since decoding
  // only runs forward.
  while (end > begin) {
    // Find the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(s, start, cp, bad);
    // The length check catches a stray continuation byte after a complete character: for a space
    // followed by 0x80, n is 1 but two bytes remain, so both stay.
    if (n == 0 || start + n != end || !is_white_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string_view trim_ascii(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // Bytes from 0x80 up are left alone, so multi-byte sequences come through intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  // Folding ASCII never changes the length, so unequal sizes settle the answer and b[i] stays in
  // range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool is_white_space(char32_t c) { return in_ranges(ucd::white_space(), c); }
bool is_decimal_digit(char32_t c) { return in_ranges(ucd::decimal_digit(), c); }
char32_t simple_lower(char32_t c) { return simple_lower_cp(c); }

char32_t next_code_point(std::string_view s, std::size_t& i) {
  char32_t cp;
  std::size_t bad;
  const std::size_t n = decode_one(s, i, cp, bad);
  if (n == 0) {
    i += bad;
    return kReplacement;
  }
  i += n;
  return cp;
}

std::string unicode_lower(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII needs neither decoding nor tables.
  if (ascii) return ascii_lower(s);
  // Decoded in full first because final_sigma looks both backward and forward from a position.
  const std::vector<char32_t> cps = decode_all(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t k = 0; k < cps.size(); ++k) {
    const char32_t c = cps[k];
    // Sigma comes first because its result depends on its neighbours: in "ΣΑΣ" the first becomes
    // U+03C3 and the last U+03C2. Special mappings precede simple ones because they can yield
    // several code points.
    if (c == 0x03A3) {
      append_utf8(out, final_sigma(cps, k) ? 0x03C2 : 0x03C3);
    } else if (const auto* sp = special_lower_cp(c)) {
      for (std::uint8_t j = 0; j < sp->length; ++j) append_utf8(out, sp->to[j]);
    } else {
      append_utf8(out, simple_lower_cp(c));
    }
  }
  return out;
}

std::string format_mb(std::uint64_t bytes, int decimals) {
  return fmt::format("{:.{}f} MB", static_cast<double>(bytes) / 1048576.0, decimals);
}

std::string format_gb(std::uint64_t bytes, int decimals) {
  return fmt::format("{:.{}f} GB", static_cast<double>(bytes) / 1073741824.0, decimals);
}

std::string format_size_mb_gb(std::uint64_t bytes) {
  return bytes >= 1073741824ull ? format_gb(bytes, 2) : format_mb(bytes, 1);
}

}  // namespace zov::text

/*
 * Converts command lines between three spellings: Windows quoting, the quoting of an Exec= value,
 * and the string escaping of the .desktop file around it. An argument list is the common form in
 * the middle. Writing goes through split_windows_command_line, exec_from_args and build; reading
 * goes through parse, args_from_exec and join_windows_command_line. The layers must be undone in
 * the reverse order, since build escapes the backslashes that exec_from_args has already added.
 * The functions share no state, and malformed input is read as far as it goes rather than
 * rejected.
 */
#include "platform/linux/desktop_entry.hpp"

#include "common/text.hpp"

namespace zov::platform::desktop_entry {
namespace {

bool is_ws(char c) { return c == ' ' || c == '\t'; }

// One of these in an argument makes exec_from_args quote the whole argument. '%' is not among them
// because doubling it is enough.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";
constexpr std::string_view kFieldCodes = "fFuUdDnNickvm";

bool needs_windows_quotes(std::string_view a) {
  return a.empty() || a.find_first_of(" \t\"") != std::string_view::npos;
}

void append_windows_quoted(std::string& out, std::string_view a) {
  out.push_back('"');
  std::size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
}

}  // namespace

std::vector<std::string> split_windows_command_line(std::string_view s) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < s.size() && is_ws(s[i])) ++i;
  if (i >= s.size()) return args;
  // The program: no escapes, just quotes.
  std::string prog;
  // The closing quote ends the program even without white space after it: "a"b gives the two
  // arguments a and b.
  if (s[i] == '"') {
    ++i;
    while (i < s.size() && s[i] != '"') prog.push_back(s[i++]);
    if (i < s.size()) ++i;
  } else {
    while (i < s.size() && !is_ws(s[i])) prog.push_back(s[i++]);
  }
  args.push_back(std::move(prog));
  while (true) {
    while (i < s.size() && is_ws(s[i])) ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool in_quotes = false;
    while (i < s.size() && (in_quotes || !is_ws(s[i]))) {
      if (s[i] == '\\') {
        std::size_t n = 0;
        while (i < s.size() && s[i] == '\\') {
          ++n;
          ++i;
        }
        // Half of a run before a quote is kept, and an odd one out makes the quote literal: three
        // backslashes and a quote give one backslash and a quote. After an even run the quote is
        // left for the next pass, where it opens or closes quoting.
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (s[i] == '"') {
        // A doubled quote inside quotes is one literal quote and quoting goes on: "a""b c" is the
        // single argument a"b c.
        if (in_quotes && i + 1 < s.size() && s[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
        } else {
          in_quotes = !in_quotes;
          ++i;
        }
      } else {
        arg.push_back(s[i++]);
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string join_windows_command_line(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0) out.push_back(' ');
    // The program goes between quotes unescaped, because the splitter reads backslashes there as
    // plain characters.
    if (k == 0) {
      out.push_back('"');
      out += args[0];
      out.push_back('"');
    } else if (needs_windows_quotes(args[k])) {
      append_windows_quoted(out, args[k]);
    } else {
      out += args[k];
    }
  }
  return out;
}

std::string exec_from_args(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0) out.push_back(' ');
    const std::string& a = args[k];
    // An empty argument needs its quotes, or nothing of it would be left to read back. With a
    // space and a percent sign, 50% off becomes "50%% off".
    const bool quote = a.empty() || a.find_first_of(kReserved) != std::string::npos;
    if (quote) out.push_back('"');
    for (char c : a) {
      if (c == '%') {
        out += "%%";
        continue;
      }
      if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) out.push_back('\\');
      out.push_back(c);
    }
    if (quote) out.push_back('"');
  }
  return out;
}

std::vector<std::string> args_from_exec(std::string_view s) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && (is_ws(s[i]) || s[i] == '\n')) ++i;
    if (i >= s.size()) break;
    std::string arg;
    // These flags tell an argument that vanishes from one that is merely empty. A bare %u is
    // dropped, --x=%u stays as --x=, and a quoted "" stays as an empty argument.
    bool quoted = false;
    bool only_field_code = true;
    bool saw_field_code = false;
    while (i < s.size() && !is_ws(s[i]) && s[i] != '\n') {
      if (s[i] == '"') {
        quoted = true;
        ++i;
        while (i < s.size() && s[i] != '"') {
          // Within quotes a backslash makes the next character literal and %% still becomes one
          // '%', but a field code such as %u is kept as text.
          if (s[i] == '\\' && i + 1 < s.size()) ++i;
          if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
          arg.push_back(s[i++]);
        }
        if (i < s.size()) ++i;
        only_field_code = false;
        continue;
      }
      if (s[i] == '%' && i + 1 < s.size()) {
        if (s[i + 1] == '%') {
          arg.push_back('%');
          i += 2;
          only_field_code = false;
          continue;
        }
        if (kFieldCodes.find(s[i + 1]) != std::string_view::npos) {
          saw_field_code = true;
          i += 2;
          continue;
        }
      }
      // A '%' at the very end, or before a character that is no field code, also lands here and
      // stays as it is.
      arg.push_back(s[i++]);
      only_field_code = false;
    }
    if (saw_field_code && only_field_code && !quoted) continue;
    args.push_back(std::move(arg));
  }
  return args;
}

std::string escape_value(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  // Readers trim the value, so a leading space must be spelled out.
  if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
  return out;
}

std::string unescape_value(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An unknown escape keeps both its characters, and a lone backslash at the end is kept too.
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      char r = n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == '\\' ? '\\' : 0;
      if (r) {
        out.push_back(r);
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

Entry parse(std::string_view file_text) {
  Entry e;
  bool in_group = false;
  std::size_t pos = 0;
  // After the last line pos is set one past the size, which ends the loop. The <= lets a last line
  // without a newline through the same path.
  while (pos <= file_text.size()) {
    auto nl = file_text.find('\n', pos);
    std::string_view line = file_text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? file_text.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // The header has to match exactly. Any other line starting with '[' ends the group, so keys
      // of later groups, such as actions with an Exec of their own, cannot overwrite ours.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    auto key = text::trim_ascii(line.substr(0, eq));
    // Trimmed first and unescaped afterwards; the other way round, a leading space written as \s
    // would be lost.
    auto value = unescape_value(text::trim_ascii(line.substr(eq + 1)));
    // The last Name or Exec wins, while hidden, once set, is not cleared by a later line.
    if (key == "Name") e.name = value;
    else if (key == "Exec") e.exec = value;
    else if (key == "Hidden" && value == "true") e.hidden = true;
    else if (key == "X-GNOME-Autostart-enabled" && value == "false") e.hidden = true;
  }
  return e;
}

std::string build(std::string_view name, std::string_view exec_value) {
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
  out += escape_value(name);
  out += "\nExec=";
  out += escape_value(exec_value);
  out += "\nTerminal=false\nNoDisplay=false\nHidden=false\nX-GNOME-Autostart-enabled=true\n";
  return out;
}

}  // namespace zov::platform::desktop_entry

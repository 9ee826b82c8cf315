// Writes small minidumps from the published layout for the reader's tests:
// the header, the stream directory, and the streams asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zov::test {

struct SynthSystemInfo {
  std::uint16_t architecture = 9;  // x64
  std::uint8_t processors = 8;
  std::uint8_t product_type = 1;  // workstation
  std::uint32_t major = 10, minor = 0, build = 22631;
  std::uint32_t platform = 2;  // Win32 NT
};

struct SynthException {
  std::uint32_t code = 0xC0000005;
  std::uint64_t address = 0x00007FF6'12345678;
  std::vector<std::uint64_t> parameters{1, 0x10};
};

struct SynthModule {
  std::uint64_t base = 0;
  std::u16string path;
  bool name_past_end = false;  // its name RVA points beyond the file
};

class MinidumpWriter {
 public:
  std::optional<SynthSystemInfo> system_info;
  std::optional<SynthException> exception;
  std::optional<std::uint32_t> threads;
  std::optional<std::vector<SynthModule>> modules;
  bool module_list_past_end = false;  // the module stream's RVA beyond the file

  // Builds the file front to back: a 32-byte header, 12 directory bytes per stream, the streams in
  // the order they were added, then the module names. Offsets are known only once everything is
  // appended, so the directory is reserved as zeros and filled in last.
  std::string bytes() const {
    std::vector<std::pair<std::uint32_t, std::string>> streams;
    if (system_info) streams.emplace_back(7, system_info_stream(*system_info));
    if (exception) streams.emplace_back(6, exception_stream(*exception));
    if (threads) {
      std::string s;
      put32(s, *threads);
      for (std::uint32_t i = 0; i < *threads; ++i) {
        // Only the thread id at offset 0 is set. Ids count up from 1000, so the first thread has
        // the id that exception_stream writes.
        std::string t(48, '\0');
        poke32(t, 0, 1000 + i);
        s += t;
      }
      streams.emplace_back(3, s);
    }
    // Taken before the push, so it is the module stream's own position. The empty placeholder
    // makes the stream count and the directory size right before the list is built.
    const std::size_t module_stream_index = streams.size();
    if (modules) streams.emplace_back(4, std::string());

    std::string out;
    put32(out, 0x504D444D);
    put32(out, 0xA793);
    put32(out, static_cast<std::uint32_t>(streams.size()));
    // The directory's offset: six 32-bit fields and one 64-bit field make 32 bytes, which is where
    // dir falls.
    put32(out, 32);
    put32(out, 0);
    put32(out, 0);
    put64(out, 0);
    const std::size_t dir = out.size();
    out.resize(dir + 12 * streams.size());
    // The module list: fixed entries first, names after all streams.
    std::vector<std::size_t> name_slots;
    if (modules) {
      std::string s;
      put32(s, static_cast<std::uint32_t>(modules->size()));
      for (const auto& m : *modules) {
        std::string e(108, '\0');
        poke64(e, 0, m.base);
        poke32(e, 8, 0x1000);
        // Where this entry's name RVA lies within the stream, noted before the entry is appended.
        // The count takes 4 bytes, so the first slot is 4 + 20 = 24 and the second 24 + 108 = 132.
        name_slots.push_back(s.size() + 20);
        s += e;
      }
      streams[module_stream_index].second = s;
    }
    std::vector<std::size_t> rvas;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      rvas.push_back(out.size());
      out += streams[i].second;
    }
    if (modules) {
      const std::size_t list_at = rvas[module_stream_index];
      for (std::size_t i = 0; i < modules->size(); ++i) {
        const auto& m = (*modules)[i];
        // Read before the name is appended, so it points at the name's length field.
        std::uint32_t rva = static_cast<std::uint32_t>(out.size());
        if (m.name_past_end) {
          rva = 0x7FFFFFF0;
        } else {
          // The length is in bytes and leaves out the two-byte terminator: the 12 characters of
          // C:\a\one.exe give 24.
          put32(out, static_cast<std::uint32_t>(m.path.size() * 2));
          for (char16_t c : m.path) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
          }
          out.append(2, '\0');
        }
        poke32(out, list_at + name_slots[i], rva);
      }
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      std::uint32_t rva = static_cast<std::uint32_t>(rvas[i]);
      // Only the directory entry is falsified; the list itself is still written at its usual
      // place.
      if (streams[i].first == 4 && module_list_past_end) rva = static_cast<std::uint32_t>(out.size() + 64);
      poke32(out, dir + 12 * i, streams[i].first);
      poke32(out, dir + 12 * i + 4, static_cast<std::uint32_t>(streams[i].second.size()));
      poke32(out, dir + 12 * i + 8, rva);
    }
    return out;
  }

  static void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  static void put64(std::string& s, std::uint64_t v) {
    put32(s, static_cast<std::uint32_t>(v));
    put32(s, static_cast<std::uint32_t>(v >> 32));
  }
  // Overwrites four bytes in place, low byte first, and never grows the string: at + 4 must not
  // exceed its size.
  static void poke32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void poke64(std::string& s, std::size_t at, std::uint64_t v) {
    poke32(s, at, static_cast<std::uint32_t>(v));
    poke32(s, at + 4, static_cast<std::uint32_t>(v >> 32));
  }

 private:
  static std::string system_info_stream(const SynthSystemInfo& i) {
    std::string s(56, '\0');
    s[0] = static_cast<char>(i.architecture & 0xFF);
    s[1] = static_cast<char>(i.architecture >> 8);
    s[6] = static_cast<char>(i.processors);
    s[7] = static_cast<char>(i.product_type);
    poke32(s, 8, i.major);
    poke32(s, 12, i.minor);
    poke32(s, 16, i.build);
    poke32(s, 20, i.platform);
    return s;
  }
  static std::string exception_stream(const SynthException& e) {
    std::string s(168, '\0');
    poke32(s, 0, 1000);
    poke32(s, 8, e.code);
    poke64(s, 24, e.address);
    poke32(s, 32, static_cast<std::uint32_t>(e.parameters.size()));
    // The stream has room for 15 parameters, from offset 40 up to 160 of its 168 bytes. Further
    // ones are not written, though the count above still includes them.
    for (std::size_t i = 0; i < e.parameters.size() && i < 15; ++i) poke64(s, 40 + 8 * i, e.parameters[i]);
    return s;
  }
};

}  // namespace zov::test

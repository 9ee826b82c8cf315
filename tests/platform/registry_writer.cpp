// registry_writer STORE_FILE NAME DATA: stores HKCU\Environment\NAME = DATA
// (REG_SZ) in the registry store at STORE_FILE; exit code = the Win32 code.
#include <memory>

#include "common/text.hpp"
#include "platform/linux/registry/linux_registry.hpp"

int main(int argc, char** argv) {
  using namespace zov::platform;
  if (argc != 4) return 87;
  LinuxRegistryPaths paths;
  paths.store_file = argv[1];
  LinuxRegistry reg(paths);
  std::unique_ptr<RegistryKey> key;
  if (auto rc = reg.open_key(RegHive::CurrentUser, u"Environment", RegAccess::SetValue, key)) return static_cast<int>(rc);
  std::u16string data = zov::text::utf8_to_utf16(argv[3]);
  data.push_back(0);
  std::vector<std::uint8_t> bytes;
  for (char16_t c : data) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return static_cast<int>(key->set_value(zov::text::utf8_to_utf16(argv[2]), RegType::Sz, bytes.data(),
                                         static_cast<std::uint32_t>(bytes.size())));
}

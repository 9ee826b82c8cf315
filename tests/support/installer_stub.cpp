// A harmless stand-in for a downloaded installer: it appends one line,
// "started argc=N", to the file named by ZOV_TEST_INSTALLER_MARKER and exits.
// Without that variable it does nothing at all.
#include <cstdlib>
#include <fstream>

int main(int argc, char**) {
  const char* marker = std::getenv("ZOV_TEST_INSTALLER_MARKER");
  if (!marker || !*marker) return 0;
  std::ofstream out(marker, std::ios::app | std::ios::binary);
  out << "started argc=" << argc << "\n";
  return 0;
}

#include <string_view>

#include <gtest/gtest.h>

#include "child_modes.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]).rfind(zov::wintest::kChildFlag, 0) == 0)
    return zov::wintest::child_main(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

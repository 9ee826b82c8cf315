// Variables the program sets for itself and its window's processes alone
// (the web view's font configuration): a program started through the
// platform layer gets the value the program inherited instead, or none.
#pragma once

#include <string>
#include <vector>

namespace zov::platform::linux_detail {

// Sets `name` to `value` for this process and remembers the inherited value
// for children. Call it before other threads read the environment.
bool set_own_variable(const char* name, const char* value);

// The environment for a child: this process's, with the variables set by
// set_own_variable put back as inherited. Built before the child is forked.
class ChildEnvironment {
 public:
  ChildEnvironment();
  char** get();

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace zov::platform::linux_detail

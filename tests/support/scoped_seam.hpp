// Puts a test's replacement of a platform facility in place for one scope and
// then puts back the replacement that was there before (an outer scope's, or
// none), so scopes nest and leave nothing behind.
#pragma once

#include "platform/process.hpp"
#include "platform/registry.hpp"
#include "platform/wmi.hpp"

namespace zov::test {

template <class Facility, Facility* (*Set)(Facility*)>
class ScopedSeam {
 public:
  explicit ScopedSeam(Facility& replacement) : previous_(Set(&replacement)) {}
  ~ScopedSeam() { Set(previous_); }
  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;

 private:
  Facility* previous_;
};

using ScopedRegistry = ScopedSeam<platform::Registry, &platform::set_registry_for_tests>;
using ScopedWmiClient = ScopedSeam<platform::WmiClient, &platform::set_wmi_client_for_tests>;
using ScopedProcessLauncher = ScopedSeam<platform::ProcessLauncher, &platform::set_process_launcher_for_tests>;

}  // namespace zov::test

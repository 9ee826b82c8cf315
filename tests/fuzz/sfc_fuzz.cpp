// libFuzzer target: the SFC summary of a component-servicing log with
// arbitrary contents (any bytes, any lines, any times) answers a summary.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "repair_mod/sfc_summary.hpp"

namespace {

// Feeds the fuzzer's bytes to the summary as an in-memory log instead of a disk file. The summary
// gets a factory that ignores the path, then drives the returned source through size, seek and
// read.
class MemoryLog final : public zov::repair::LogSource {
 public:
  explicit MemoryLog(std::string_view bytes) : bytes_(bytes) {}
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }
  bool seek(std::uint64_t offset) override {
    // Seeking to the very end is allowed. Keeping pos_ at or below the size stops the subtraction
    // in read from wrapping around.
    if (offset > bytes_.size()) return false;
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }
  zov::Result<std::size_t> read(char* buf, std::size_t n) override {
    const std::size_t k = std::min(n, bytes_.size() - pos_);
    std::memcpy(buf, bytes_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)zov::repair::summarize_cbs_log("CBS.log", [bytes](const std::filesystem::path&) {
    // Each open starts a new reader at position 0.
    return zov::Result<std::unique_ptr<zov::repair::LogSource>>(std::make_unique<MemoryLog>(bytes));
  });
  return 0;
}

// The enumeration's buffer growth, against a key that answers like Windows.
#include <gtest/gtest.h>

#include "support/scoped_seam.hpp"
#include "platform/registry.hpp"
#include "win_native/win_native.hpp"

namespace zov::win_native {
namespace {

using platform::RegHive;
using platform::RegType;

// A key that answers RegEnumValueW like Windows for one value larger than
// the first buffers, recording the buffer sizes it is offered.
class BigValueKey final : public platform::RegistryKey {
 public:
  // Too long for name buffers of 1024 and 2048 units, but fits in 4096.
  std::u16string name = std::u16string(3000, u'n');
  std::vector<std::uint8_t> data;
  bool report_name_length = true;  // some answers leave the length as passed in
  // One pair for each call at index 0: name capacity in UTF-16 units, then data capacity in bytes.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> offered;

  BigValueKey() {
    data.assign(10000, 0);
    // Fills the low bytes at 0, 2, up to 9996, which makes 4999 letters 'd' in UTF-16LE. The last
    // two of the 10000 bytes stay zero as the terminator.
    for (std::size_t i = 0; i + 1 < 9998; i += 2) data[i] = 'd';
  }
  std::uint32_t query_value(std::u16string_view, std::uint32_t*, std::uint8_t*, std::uint32_t*) override { return 2; }
  std::uint32_t set_value(std::u16string_view, RegType, const std::uint8_t*, std::uint32_t) override { return 5; }
  std::uint32_t delete_value(std::u16string_view) override { return 5; }
  // Both lengths go in as capacities and come out as sizes, so a caller must reset them before
  // each retry.
  std::uint32_t enum_value(std::uint32_t index, char16_t* n, std::uint32_t* n_len, std::uint32_t* type,
                           std::uint8_t* d, std::uint32_t* d_size) override {
    // 259 is ERROR_NO_MORE_ITEMS, which ends the enumeration after the single value.
    if (index > 0) return 259;
    offered.emplace_back(*n_len, *d_size);
    *type = 1;
    // The name needs one unit beyond its length for a NUL, hence the strict comparison. The data
    // already contains its own NUL, so an exact fit is enough.
    const bool name_fits = *n_len > name.size();
    const bool data_fits = *d_size >= data.size();
    if (!name_fits || !data_fits) {
      if (!name_fits && report_name_length) *n_len = static_cast<std::uint32_t>(name.size());
      *d_size = static_cast<std::uint32_t>(data.size());
      // 234 is ERROR_MORE_DATA. Nothing has been copied at this point, and the same index has to
      // be asked for again with larger buffers.
      return 234;
    }
    std::copy(name.begin(), name.end(), n);
    *n_len = static_cast<std::uint32_t>(name.size());
    std::copy(data.begin(), data.end(), d);
    *d_size = static_cast<std::uint32_t>(data.size());
    return 0;
  }
};

TEST(RegEnumGrowth, NameDoublesDataGrowsToTheReportedSizePlusFourThenDoubles) {
  // Stands in for the whole registry and outlives the key it hands out, so the recorded sizes can
  // still be read once the enumeration has closed that key.
  struct Recorder final : platform::Registry {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> offered;
    bool report_name_length = true;
    struct Key final : platform::RegistryKey {
      Recorder* owner;
      BigValueKey inner;
      explicit Key(Recorder* o) : owner(o) { inner.report_name_length = o->report_name_length; }
      // The caller owns the key and destroys it, so this is the last chance to save the log.
      ~Key() override { owner->offered = inner.offered; }
      std::uint32_t query_value(std::u16string_view a, std::uint32_t* b, std::uint8_t* c, std::uint32_t* d) override {
        return inner.query_value(a, b, c, d);
      }
      std::uint32_t set_value(std::u16string_view a, RegType b, const std::uint8_t* c, std::uint32_t d) override {
        return inner.set_value(a, b, c, d);
      }
      std::uint32_t delete_value(std::u16string_view a) override { return inner.delete_value(a); }
      std::uint32_t enum_value(std::uint32_t i, char16_t* n, std::uint32_t* nl, std::uint32_t* t, std::uint8_t* d,
                               std::uint32_t* ds) override {
        return inner.enum_value(i, n, nl, t, d, ds);
      }
    };
    std::uint32_t open_key(RegHive, std::u16string_view, platform::RegAccess,
                           std::unique_ptr<platform::RegistryKey>& out) override {
      // The key keeps a raw pointer back to this object, which must therefore live longer than the
      // key.
      out = std::make_unique<Key>(this);
      return 0;
    }
  };

  // Both modes must offer the same sizes, which shows that growth does not depend on the reported
  // name length.
  for (bool reports : {true, false}) {
    SCOPED_TRACE(reports ? "name length reported" : "name length left as passed");
    Recorder rec;
    rec.report_name_length = reports;
    std::vector<std::pair<std::string, std::string>> pairs;
    {
      test::ScopedRegistry scoped(rec);
      pairs = reg_enum_string_values(RegistryRoot::CurrentUser, "Any");
    }

    // The first round is short on both counts: the name doubles to 2048 and the data grows to
    // 10000 + 4 = 10004. In the second round the data fits but 2048 units cannot hold 3000. The
    // reported size plus four would be 10004 again, no growth, so the data doubles to 20008 while
    // the name reaches 4096.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{1024, 4096}, {2048, 10004}, {4096, 20008}};
    EXPECT_EQ(rec.offered, expected);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, std::string(3000, 'n'));
    EXPECT_EQ(pairs[0].second, std::string(4999, 'd'));  // trailing NULs dropped
  }
}

}  // namespace
}  // namespace zov::win_native

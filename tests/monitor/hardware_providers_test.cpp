// The host's own WMI answers on Linux, from fake /sys trees.
#include <gtest/gtest.h>

#include "common/record.hpp"
#include "monitor/physical_disks.hpp"
#include "monitor/security_posture.hpp"
#include "platform/default_impls.hpp"
#include "platform/linux/wmi/hardware_providers.hpp"
#include "support/fake_tree.hpp"
#include "win_native/win_native.hpp"

namespace zov::monitor {
namespace {

using zov::test::FakeTree;
using platform::WmiRow;

// The host's own answers from a fake /sys.
TEST(HardwareProviders, TpmRowOnlyWithADevice) {
  // Goes through three stages: no tpm class at all, the class folder without a device, and a
  // device in it. Only the last gives a row, since the class folder can exist on a machine that
  // has no TPM.
  FakeTree t;
  EXPECT_TRUE(platform::tpm_rows(t.root()).empty());
  t.mkdir("class/tpm");
  EXPECT_TRUE(platform::tpm_rows(t.root()).empty());
  t.mkdir("class/tpm/tpm0");
  auto rows = platform::tpm_rows(t.root());
  ASSERT_EQ(rows.size(), 1u);
  // The device folder is empty, so both flags follow from its existence alone.
  EXPECT_EQ(win_native::row_bool(rows[0], "IsEnabled_InitialValue"), true);
  EXPECT_EQ(win_native::row_bool(rows[0], "IsActivated_InitialValue"), true);
}

// Builds block devices the way the kernel lays them out and checks the rows after they have passed
// through the same mapping as real disk rows. The disk type comes from the rotational flag, and
// the bus from the device path behind the link.
TEST(HardwareProviders, PhysicalDisksFromSysBlock) {
  FakeTree t;
  auto device = [&](const std::string& name, const std::string& under, const std::string& rotational,
                    const std::string& sectors, const std::string& model) {
    std::string dir = "devices/" + under + "/block/" + name;
    t.write(dir + "/size", sectors + "\n");
    // An empty argument leaves the file out altogether, which is different from a file with blank
    // content: sdc has no flag and ends up Unspecified.
    if (!rotational.empty()) t.write(dir + "/queue/rotational", rotational + "\n");
    if (!model.empty()) t.write(dir + "/device/model", model);
    // Entries under block/ are links into devices/, and the link target is what reveals the bus.
    t.symlink("../" + dir, "block/" + name);
  };
  device("nvme0n1", "pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1", "0", "1953525168", "Samsung SSD 980 PRO 1TB\n");
  // The ATA and USB paths below also contain a SCSI host, so the more specific bus has to win;
  // only sdc, with nothing but the host, is SCSI.
  device("sda", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", "1", "100", "WDC WD10EZEX-08W \n");
  device("sdb", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", "0", "200", "Flash Disk");
  device("vda", "pci0000:00/0000:00:02.0/virtio1", "1", "300", "");
  device("sdc", "pci0000:00/0000:00:10.0/host2/target2:0:0/2:0:0:0", "", "400", "   ");
  device("mmcblk0", "platform/mmc0/mmc0:0001", "0", "500", "");
  for (auto skipped : {"loop0", "ram0", "zram0", "dm-0"}) device(skipped, "virtual/block", "0", "1", "");

  auto rows = platform::physical_disk_rows(t.root());
  // No reliability counters are passed in. The mapping must keep the order and number of rows,
  // because the loop pairs both lists by index.
  auto disks = collect_physical_disks(rows, {});
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < rows.size(); ++i)
    seen.push_back(win_native::row_string(rows[i], "DeviceId").value_or("?") + "|" + disks[i].friendly_name + "|" +
                   disks[i].media_type + "|" + disks[i].bus_type + "|" + disks[i].health_status + "|" +
                   std::to_string(disks[i].size_bytes));
  // Rows come sorted by name, not in the order of creation. Sizes are sectors times 512, so 100
  // becomes 51200 and 1953525168 becomes 1000204886016. Model names are trimmed, and a blank or
  // missing one becomes Unknown Disk.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "mmcblk0|Unknown Disk|SSD|-|Unknown|256000",
                      "nvme0n1|Samsung SSD 980 PRO 1TB|SSD|NVMe|Unknown|1000204886016",
                      "sda|WDC WD10EZEX-08W|HDD|SATA|Unknown|51200",
                      "sdb|Flash Disk|SSD|USB|Unknown|102400",
                      "sdc|Unknown Disk|Unspecified|SCSI|Unknown|204800",
                      "vda|Unknown Disk|HDD|Virtual|Unknown|153600",
                  }));
}

}  // namespace
}  // namespace zov::monitor

namespace zov::monitor {
namespace {

// The whole way: providers over a fake /sys, answered through the WMI layer.
TEST(HardwareProvidersThroughWmi, PostureAndDisksFromTheHost) {
  (void)platform::default_wmi_client();  // its own providers over the real /sys first, so that ours replace them
  FakeTree t;
  t.mkdir("class/tpm/tpm0");
  // Eight sectors of 512 bytes give the 4096 expected below.
  t.write("devices/pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1/size", "8\n");
  t.write("devices/pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1/queue/rotational", "0\n");
  t.symlink("../devices/pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1", "block/nvme0n1");
  platform::register_hardware_wmi_providers(t.root());

  SecurityPosture p = query_security_posture();
  // Only the TPM fields can be answered from /sys; the Defender and firewall values stay null,
  // meaning unknown and not switched off.
  EXPECT_EQ(rec::to_text(p),
            R"({"defenderEnabled":null,"realTimeProtection":null,"firewallDomain":null,"firewallPrivate":null,)"
            R"("firewallPublic":null,"tpmPresent":true,"tpmReady":true})");
  EXPECT_EQ(rec::to_text(query_physical_disks()),
            R"([{"friendlyName":"Unknown Disk","mediaType":"SSD","busType":"NVMe","healthStatus":"Unknown",)"
            R"("sizeBytes":4096,"temperatureC":null,"wearPercent":null,"readErrors":null,"writeErrors":null,)"
            R"("powerOnHours":null}])");

  // The providers are not registered again, so the changed answer shows that the tree is read at
  // each query. A missing device gives null for both fields, not false.
  t.remove("class/tpm/tpm0");
  p = query_security_posture();
  EXPECT_FALSE(p.tpm_present.has_value());
  EXPECT_FALSE(p.tpm_ready.has_value());
  // The registration is process-wide, so it is pointed back at the real tree before the fake one
  // goes away.
  platform::register_hardware_wmi_providers("/sys");
}

}  // namespace
}  // namespace zov::monitor

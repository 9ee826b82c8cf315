// Tests of the Linux stand-in event log: how many times a channel file has
// been read whole (each reading renders every record once).
#pragma once

namespace zov::platform {

long channel_file_readings_for_tests();

}  // namespace zov::platform

// The black box recorder: while it records, one sensor sample a second goes
// to the session file, each line forced to the disk before the next sample,
// so that after a freeze or a power loss the last minutes can be read back.
// One instance per process (AppState's `recorder`); start and stop are
// serialised, every wait on a child program or thread is bounded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/guarded.hpp"
#include "common/result.hpp"
#include "common/time_util.hpp"
#include "monitor/blackbox_files.hpp"
#include "monitor/sensors.hpp"
#include "platform/streaming_child.hpp"

namespace zov::monitor {

struct ActiveSession {
  std::string session_id;  // "bb_%Y%m%d_%H%M%S" (a suffix "_NN" when that name was taken)
  std::filesystem::path file_path;
  std::chrono::steady_clock::time_point started;
};

// The recorder's pace; tests shorten it.
struct RecorderTiming {
  std::chrono::milliseconds tick{100};  // stop checks between samples
  int ticks_per_sample = 10;
  std::chrono::milliseconds thermal_tick{500};
  int thermal_ticks_per_reading = 10;
  std::chrono::milliseconds child_wait{2000};    // for nvidia-smi to end after its kill
  std::chrono::milliseconds thread_wait{10000};  // for the recorder thread to end
};

// Where samples come from; tests give fakes.
struct SensorSources {
  std::function<std::optional<GpuSample>()> sample_gpu;
  std::function<std::optional<float>()> read_thermal;
  std::function<std::optional<std::filesystem::path>()> locate_nvidia_smi;
  std::function<LiveSensorSample(SamplingHandle&, bool prime, std::optional<GpuSample>, std::optional<float>,
                                 const timeutil::Clock&)>
      build;
  const timeutil::Clock* clock = nullptr;  // session names and timestamps; outlives the recorder
};
// The machine's own sensors and clock.
SensorSources real_sensor_sources();

class BlackboxRecorder : public std::enable_shared_from_this<BlackboxRecorder> {
 public:
  // Creates the folder (failure ignored) and the recorder's own sampling handle.
  static std::shared_ptr<BlackboxRecorder> create(std::filesystem::path storage_dir,
                                                  SensorSources sources = real_sensor_sources(),
                                                  RecorderTiming timing = {});
  ~BlackboxRecorder();

  // A recording runs when it succeeds (also when one already ran). Fails with
  // "블랙박스 파일 생성 실패: {}" and leaves the recorder idle.
  Status start_recording();
  // Never fails. On return: the stop flag is set, nvidia-smi has been killed,
  // the recorder thread has ended (or, past its bound, been given up), the
  // session file carries its marker, `recording` is false and no session is active.
  void stop_recording();
  // The latest sample while recording, otherwise a fresh measurement.
  LiveSensorSample take_sensor_snapshot();

  const std::filesystem::path& storage_dir() const { return storage_dir_; }
  bool recording() const { return recording_.load(); }
  std::uint64_t samples_written() const { return samples_written_.load(); }
  std::optional<ActiveSession> active_session() const;
  std::optional<LiveSensorSample> latest_sample() const;
  std::optional<GpuSample> gpu_reading() const;
  std::optional<float> thermal_c() const;
  // The running nvidia-smi child's pid (tests watch it end).
  std::optional<std::uint32_t> nvidia_smi_pid() const;

 private:
  struct RecorderThread {
    std::thread thread;
    std::shared_future<void> done;
  };

  BlackboxRecorder(std::filesystem::path storage_dir, SensorSources sources, RecorderTiming timing);
  Status start_locked();
  void stop_locked();
  void recorder_loop(const std::shared_ptr<std::atomic<bool>>& stop, SessionLog& log);
  void put_gpu(std::optional<GpuSample> g);
  void put_thermal(std::optional<float> t);

  const std::filesystem::path storage_dir_;
  const SensorSources sources_;
  const RecorderTiming timing_;

  std::mutex lifecycle_mu_;  // start and stop, one at a time
  std::atomic<std::uint64_t> samples_written_{0};
  std::atomic<bool> recording_{false};

  Guarded<std::shared_ptr<std::atomic<bool>>> stop_flag_;
  Guarded<std::optional<ActiveSession>> active_session_;
  Guarded<std::optional<LiveSensorSample>> latest_sample_;
  // Held while a stop waits for the thread, so it is a lock of its own.
  mutable std::mutex thread_mu_;
  std::optional<RecorderThread> recorder_thread_;
  Guarded<std::unique_ptr<platform::StreamingChild>> nvidia_smi_child_;
  Guarded<std::optional<GpuSample>> gpu_reading_;
  Guarded<std::optional<float>> thermal_c_;
  std::unique_ptr<SamplingHandle> system_;
};

// The black box folder: the data folder joined with "blackbox".
std::filesystem::path blackbox_storage_dir();
// The recorder of the process over that folder (created with its parents).
std::shared_ptr<BlackboxRecorder> init_blackbox_recorder();
// The storage folder as text (unrepresentable characters replaced).
std::string blackbox_dir_string(const BlackboxRecorder& recorder);

}  // namespace zov::monitor

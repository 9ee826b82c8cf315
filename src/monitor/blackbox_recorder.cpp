/*
 * Runs one recording at a time. A start creates the locked session file, takes first GPU and
 * temperature readings and sets up the threads. The nvidia-smi reader and the temperature poller
 * only fill guarded slots; the recorder thread combines those slots into a sample, appends it to
 * the session log and publishes it as the latest one. A stop goes in a fixed order: the flag, the
 * nvidia-smi child, the recorder thread, then the state that callers see. Start and stop hold the
 * lifecycle lock from beginning to end.
 */
#include "monitor/blackbox_recorder.hpp"

#include <system_error>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/data_dir.hpp"
#include "platform/env.hpp"

namespace zov::monitor {

namespace fs = std::filesystem;
using platform::SyncedFile;

namespace {

// The nvidia-smi child's output, a line at a time, into the GPU slot until
// the stream ends or the recording's flag is set.
void read_nvidia_smi_lines(std::unique_ptr<platform::ChildOutput> out, const std::shared_ptr<std::atomic<bool>>& stop,
                           const std::function<void(GpuSample)>& put) {
  // Carries an unfinished line from one read to the next: after "ab\ncd" the line "ab" is handled
  // and "cd" waits here for its line feed. What is left without one when the stream ends is
  // dropped.
  std::string pending;
  char buf[8192];
  for (;;) {
    const std::ptrdiff_t n = out->read(buf, sizeof buf);
    if (n <= 0) return;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (;;) {
      const auto nl = pending.find('\n', start);
      if (nl == std::string::npos) break;
      std::string_view line(pending.data() + start, nl - start);
      start = nl + 1;
      // Asked before each line, so output still buffered when a stop comes no longer reaches the
      // GPU slot.
      if (stop->load()) return;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!text::is_valid_utf8(line)) continue;
      if (auto g = parse_nvidia_smi_line(line)) put(std::move(*g));
    }
    pending.erase(0, start);
  }
}

// Opens a new session file under the clock's name; a name already taken
// (a start within the same second) gets the next free suffix instead of
// truncating the earlier session.
Result<std::pair<ActiveSession, SyncedFile>> create_session_file(const fs::path& dir, const timeutil::Clock& clock) {
  // A folder removed while the program runs is made again.
  std::error_code ec;
  // A failure here is not reported on its own; it shows when the file below cannot be opened.
  fs::create_directories(dir, ec);
  const std::string base = "bb_" + timeutil::format_local(clock.now(), timeutil::kFileStamp);
  std::string last_error;
  // Tries the plain name, then "_01" to "_99". Only a taken name moves on to the next suffix;
  // another error would meet every name alike, so it ends the loop at once.
  for (int n = 0; n < 100; ++n) {
    const std::string id = n == 0 ? base : fmt::format("{}_{:02}", base, n);
    const fs::path path = dir / (id + ".jsonl");
    bool taken = false;
    auto file = SyncedFile::open(path, SyncedFile::Mode::CreateNew, &taken);
    if (file) {
      // Held until the clean stop: other instances see the session as live.
      if (auto locked = file.value().lock_exclusive(); !locked)
        return fail(fmt::format("블랙박스 파일 생성 실패: {}", locked.error()));
      ActiveSession s{id, path, std::chrono::steady_clock::now()};
      return std::make_pair(std::move(s), std::move(file).value());
    }
    last_error = file.error();
    if (!taken) break;
  }
  return fail(fmt::format("블랙박스 파일 생성 실패: {}", last_error));
}

}  // namespace

SensorSources real_sensor_sources() {
  SensorSources s;
  s.sample_gpu = sample_gpu;
  s.read_thermal = read_thermal_zone_c;
  s.locate_nvidia_smi = locate_nvidia_smi;
  s.build = [](SamplingHandle& h, bool prime, std::optional<GpuSample> g, std::optional<float> t,
               const timeutil::Clock& clock) { return build_sensor_sample(h, prime, std::move(g), t, clock); };
  s.clock = &timeutil::system_clock();
  return s;
}

BlackboxRecorder::BlackboxRecorder(fs::path storage_dir, SensorSources sources, RecorderTiming timing)
    : storage_dir_(std::move(storage_dir)),
      sources_(std::move(sources)),
      timing_(timing),
      system_(std::make_unique<SamplingHandle>()) {}

std::shared_ptr<BlackboxRecorder> BlackboxRecorder::create(fs::path storage_dir, SensorSources sources,
                                                           RecorderTiming timing) {
  std::error_code ec;
  fs::create_directories(storage_dir, ec);
  // The recorder uses the clock without checking it, so a null one is replaced before the sources
  // become const.
  if (!sources.clock) sources.clock = &timeutil::system_clock();
  return std::shared_ptr<BlackboxRecorder>(new BlackboxRecorder(std::move(storage_dir), std::move(sources), timing));
}

BlackboxRecorder::~BlackboxRecorder() = default;

std::optional<ActiveSession> BlackboxRecorder::active_session() const { return active_session_.get(); }
std::optional<LiveSensorSample> BlackboxRecorder::latest_sample() const { return latest_sample_.get(); }
std::optional<GpuSample> BlackboxRecorder::gpu_reading() const { return gpu_reading_.get(); }
std::optional<float> BlackboxRecorder::thermal_c() const { return thermal_c_.get(); }
std::optional<std::uint32_t> BlackboxRecorder::nvidia_smi_pid() const {
  return nvidia_smi_child_.read([](const std::unique_ptr<platform::StreamingChild>& child) -> std::optional<std::uint32_t> {
    if (!child) return std::nullopt;
    return child->pid();
  });
}

void BlackboxRecorder::put_gpu(std::optional<GpuSample> g) {
  // An empty reading leaves the slot as it is: when a sensor fails once, the samples go on showing
  // its last value. The temperature slot below works the same way.
  if (g) gpu_reading_.set(std::move(g));
}
void BlackboxRecorder::put_thermal(std::optional<float> t) {
  if (t) thermal_c_.set(t);
}

Status BlackboxRecorder::start_recording() {
  std::lock_guard lifecycle(lifecycle_mu_);
  return start_locked();
}

Status BlackboxRecorder::start_locked() {
  // The exchange both tests and claims: a second start finds true and returns success without
  // touching the running session, its flag or its counter.
  if (recording_.exchange(true)) return ok_status();
  // Every recording gets a flag of its own, shared with its threads. A thread left over from an
  // earlier recording still sees its old flag set, so a new start cannot wake it again.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  stop_flag_.set(stop);
  samples_written_.store(0);

  auto created = create_session_file(storage_dir_, *sources_.clock);
  if (!created) {
    recording_.store(false);
    return fail(created.error());
  }
  auto [session, file] = std::move(created).value();
  active_session_.set(session);
  // Read once before the threads start, so that the first sample need not wait for the poller's
  // first round or the first nvidia-smi line.
  put_gpu(sources_.sample_gpu ? sources_.sample_gpu() : std::nullopt);
  put_thermal(sources_.read_thermal ? sources_.read_thermal() : std::nullopt);

  // Each thread holds this reference, so the recorder lives at least as long as the detached ones
  // that use its slots.
  auto self = shared_from_this();
  try {
    // The stream is optional: without the program, or when the child does not start, the recording
    // runs on with the GPU reading taken above.
    if (auto exe = sources_.locate_nvidia_smi ? sources_.locate_nvidia_smi() : std::nullopt) {
      auto child = platform::start_streaming_child(
          platform::path_to_text(*exe), {std::string(kGpuQueryArg), std::string(kGpuFormatArg), "-l", "1"});
      if (child) {
        // The output is taken out before the child goes into its slot: the reader thread owns the
        // stream, while a stop needs only the child to end it.
        auto out = child.value()->take_output();
        nvidia_smi_child_.set(std::move(child).value());
        if (out) {
          std::thread([self, stop, out = std::move(out)]() mutable {
            try {
              read_nvidia_smi_lines(std::move(out), stop, [&self](GpuSample g) { self->put_gpu(std::move(g)); });
            } catch (...) {
            }
          }).detach();
        }
      }
    }

    std::thread([self, stop] {
      try {
        // With the default timing a reading comes every 10 naps of 500 ms, about 5 seconds, while
        // the flag is looked at after each nap.
        const auto& t = self->timing_;
        int sleeps = 0;
        while (!stop->load()) {
          std::this_thread::sleep_for(t.thermal_tick);
          if (++sleeps >= t.thermal_ticks_per_reading) {
            sleeps = 0;
            if (stop->load()) break;
            self->put_thermal(self->sources_.read_thermal ? self->sources_.read_thermal() : std::nullopt);
          }
        }
      } catch (...) {
      }
    }).detach();

    // A std::thread cannot be joined with a time limit, so the thread reports its end through this
    // promise. It is fulfilled after the catch, so a loop that throws counts as ended too.
    auto done = std::make_shared<std::promise<void>>();
    RecorderThread rt;
    rt.done = done->get_future().share();
    auto log = std::make_shared<SessionLog>(session.file_path, std::move(file));
    rt.thread = std::thread([self, stop, log, done] {
      try {
        self->recorder_loop(stop, *log);
      } catch (...) {
      }
      done->set_value();
    });
    std::lock_guard lock(thread_mu_);
    recorder_thread_ = std::move(rt);
  } catch (const std::exception& e) {
    // A thread that cannot be created: nothing of this start stays behind.
    stop_locked();
    // The stop before this has set the flag, ended the child and cleared the recording state, so
    // the caller can try another start.
    return fail(fmt::format("블랙박스 시작 오류: {}", e.what()));
  }
  return ok_status();
}

void BlackboxRecorder::recorder_loop(const std::shared_ptr<std::atomic<bool>>& stop, SessionLog& log) {
  const fs::path active = log.path();
  // The new session's own file is passed along, so making room for it can never delete it.
  prune_sessions(storage_dir_, active);
  while (!stop->load()) {
    const auto gpu = gpu_reading();
    const auto thermal = thermal_c();
    LiveSensorSample sample = sources_.build(*system_, false, gpu, thermal, *sources_.clock);
    std::optional<std::string> line;
    try {
      line = serialize_live_sensor_sample(sample);
    } catch (...) {
    }
    // A sample that could not be serialised costs only its line in the file; it is still published
    // and counted below. So samples_written can be higher than the number of lines.
    if (line) log.append(std::move(*line));
    latest_sample_.set(std::move(sample));
    samples_written_.fetch_add(1);
    // The second between samples is cut into 10 naps of 100 ms, so a stop is noticed within about
    // one nap. The time spent measuring and writing comes on top.
    for (int i = 0; i < timing_.ticks_per_sample && !stop->load(); ++i) std::this_thread::sleep_for(timing_.tick);
  }
  (void)log.finish();
  prune_sessions(storage_dir_, active);
}

void BlackboxRecorder::stop_recording() {
  std::lock_guard lifecycle(lifecycle_mu_);
  stop_locked();
}

void BlackboxRecorder::stop_locked() {
  {
    // Taking the flag out makes a repeated stop harmless: it finds no flag, child or thread and
    // only resets the state again. The flag is set before the child is ended, so the reader drops
    // late lines.
    if (auto flag = stop_flag_.exchange(nullptr)) flag->store(true);
  }
  {
    if (auto child = nvidia_smi_child_.exchange(nullptr)) (void)child->terminate(timing_.child_wait);
  }
  {
    std::lock_guard lock(thread_mu_);
    if (recorder_thread_) {
      RecorderThread rt = std::move(*recorder_thread_);
      recorder_thread_.reset();
      // Once the promise is fulfilled the thread has only to return, so the join is short. The
      // wait itself ends after thread_wait, 10 seconds by default.
      if (rt.done.wait_for(timing_.thread_wait) == std::future_status::ready) {
        if (rt.thread.joinable()) rt.thread.join();
      } else if (rt.thread.joinable()) {
        // A storage device that no longer answers: the stop still returns.
        rt.thread.detach();
      }
    }
  }
  // Cleared only after the wait, so that during a stop the session still shows as active while its
  // marker is being written.
  recording_.store(false);
  active_session_.set(std::nullopt);
}

LiveSensorSample BlackboxRecorder::take_sensor_snapshot() {
  if (recording_.load()) {
    // Right after the first start there may be no sample yet; then the code falls through and
    // measures directly.
    if (auto latest = latest_sample_.get()) return std::move(*latest);
  }
  auto gpu = sources_.sample_gpu ? sources_.sample_gpu() : std::nullopt;
  auto thermal = sources_.read_thermal ? sources_.read_thermal() : std::nullopt;
  // The fresh readings go into the slots as well, but the sample is built from the local values: a
  // sensor that gave nothing now stays empty in it instead of showing an older value.
  put_gpu(gpu);
  put_thermal(thermal);
  LiveSensorSample sample = sources_.build(*system_, true, std::move(gpu), thermal, *sources_.clock);
  latest_sample_.set(sample);
  return sample;
}

fs::path blackbox_storage_dir() { return platform::zov_data_dir() / "blackbox"; }

std::shared_ptr<BlackboxRecorder> init_blackbox_recorder() {
  const fs::path dir = blackbox_storage_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  return BlackboxRecorder::create(dir);
}

std::string blackbox_dir_string(const BlackboxRecorder& recorder) { return platform::path_to_text(recorder.storage_dir()); }

}  // namespace zov::monitor

// cpu-sampler: the CPU time of two groups of Linux processes, read at a fine
// pace, so that stack_benchmark.sh can look up what each group spent
// between two moments another program marked on the same clock.
//   cpu-sampler <interval in microseconds> <pids of group 1> <pids of group 2>
// Pids are comma-separated (a group may be "-": none). Until SIGTERM or
// SIGINT it reads, every interval, CLOCK_MONOTONIC_RAW (the clock Wine's
// performance counter follows) and each group's time on a CPU (user and
// system, as the scheduler counts it in /proc/<pid>/task/<tid>/schedstat);
// then reads once more and prints one line per reading: "<clock ns>
// <group 1 ns> <group 2 ns>".
// A thread that ends keeps counting with its last reading. The sampler also
// ends with the process that started it.
// Exit code: 0 done, 2 bad usage.

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stopping = 0;

void Stop(int) { stopping = 1; }

long long ClockNs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

class Group {
 public:
  explicit Group(const char* pids) {
    if (std::strcmp(pids, "-") == 0) return;
    for (const char* at = pids;;) {
      char* end = nullptr;
      const long pid = std::strtol(at, &end, 10);
      if (end == at || pid <= 0 || (*end != ',' && *end != '\0')) {
        valid_ = false;
        return;
      }
      pids_.push_back(static_cast<int>(pid));
      if (*end == '\0') return;
      at = end + 1;
    }
  }
  bool Valid() const { return valid_; }

  // The time on a CPU of every thread seen so far.
  long long Read() {
    for (int pid : pids_) {
      const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
      DIR* dir = opendir(tasks.c_str());
      if (!dir) continue;
      while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = tasks + "/" + entry->d_name + "/schedstat";
        if (std::FILE* file = std::fopen(path.c_str(), "r")) {
          long long onCpu = 0;
          if (std::fscanf(file, "%lld", &onCpu) == 1) threads_[std::atoi(entry->d_name)] = onCpu;
          std::fclose(file);
        }
      }
      closedir(dir);
    }
    long long sum = 0;
    for (const auto& [thread, onCpu] : threads_) sum += onCpu;
    return sum;
  }

 private:
  std::vector<int> pids_;
  bool valid_ = true;
  // By thread id.
  std::map<int, long long> threads_;
};

struct Reading {
  long long at;
  long long first;
  long long second;
};

}  // namespace

int main(int argc, char** argv) {
  const long interval = argc == 4 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (interval <= 0) {
    std::fprintf(stderr, "usage: cpu-sampler <interval us> <pid,...|-> <pid,...|->\n");
    return 2;
  }
  Group first(argv[2]);
  Group second(argv[3]);
  if (!first.Valid() || !second.Valid()) {
    std::fprintf(stderr, "cpu-sampler: bad process ids\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = Stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  std::vector<Reading> readings;
  readings.reserve(1 << 16);
  // Each reading at its own deadline, so that the pace does not drift with
  // the time the reading takes.
  const auto read = [&] {
    const long long at = ClockNs(CLOCK_MONOTONIC_RAW);
    const long long one = first.Read();
    const long long two = second.Read();
    readings.push_back({at, one, two});
  };
  long long next = ClockNs(CLOCK_MONOTONIC);
  while (!stopping) {
    read();
    next += interval * 1000LL;
    const timespec wake{static_cast<time_t>(next / 1000000000LL),
                        static_cast<long>(next % 1000000000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
  }
  // The moment of the stop is read too: the readings reach up to it.
  read();
  for (const Reading& reading : readings)
    std::printf("%lld %lld %lld\n", reading.at, reading.first, reading.second);
  return 0;
}

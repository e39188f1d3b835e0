// Start-up time and idle memory of the program against two bare Tk programs:
// the full baseline builds the program's whole window, the minimal one only
// what its first paint shows. Each run spawns one program with a fresh HOME,
// waits (from outside, through the X server) for its main window to be mapped,
// reads its resident size a second later and ends it. Runs of the three
// programs are interleaved, the order rotating from run to run.
//
// Usage: startup_bench PROGRAM FULL_BASELINE MINIMAL_BASELINE RUNS
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

/// Both programs title their main window with this prefix.
constexpr const char* TITLE_PREFIX = "Pennywren";
/// How long a program may take to map its window before the run counts as failed.
constexpr auto MAP_TIMEOUT = std::chrono::seconds(20);
/// How long after the map the resident size is read.
constexpr auto IDLE_WAIT = std::chrono::seconds(1);

/// One run's measurements.
struct Sample {
  double map_ms;
  double rss_mib;
};

/// Ignores X errors (a window may vanish between its map and our look at its name).
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

/// Returns true if the window's WM_NAME starts with the title prefix.
bool is_main_window(Display* display, Window window) {
  char* name = nullptr;
  bool match = false;
  if (XFetchName(display, window, &name) && name != nullptr) {
    match = std::strncmp(name, TITLE_PREFIX, std::strlen(TITLE_PREFIX)) == 0;
    XFree(name);
  }
  return match;
}

/// Returns the environment for a child: ours, with HOME replaced and XDG_DATA_HOME removed.
std::vector<std::string> child_environment(const std::string& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with("HOME=") || text.starts_with("XDG_DATA_HOME=")) continue;
    env.emplace_back(text);
  }
  env.push_back("HOME=" + home);
  return env;
}

/// Returns the resident size of a process in MiB, or a negative number if it cannot be read.
double resident_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return -1;
}

/// Returns true if the window is viewable now.
bool is_viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

/// Waits for the MapNotify of a main window; returns false on timeout or when the child ends first.
/// Each new top-level is also watched on its own, so the map is seen even when a window manager
/// reparents the window into a frame of its own.
bool wait_for_map(Display* display, pid_t pid, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify) {
        XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
        // A map that happened before the selection took effect sent us nothing.
        if (is_viewable(display, event.xcreatewindow.window) && is_main_window(display, event.xcreatewindow.window))
          return true;
      }
      if (event.type == MapNotify && is_main_window(display, event.xmap.window)) return true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  return false;
}

/// Runs the program once; returns its time to a mapped window and its idle resident size.
std::optional<Sample> run_once(Display* display, const std::string& program) {
  char home_template[] = "/tmp/pennywren-bench-home-XXXXXX";
  if (mkdtemp(home_template) == nullptr) return std::nullopt;
  std::string home = home_template;
  std::vector<std::string> env = child_environment(home);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  XSync(display, True);  // forget events of earlier runs
  Clock::time_point start = Clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  std::optional<Sample> sample;
  if (spawned == 0) {
    if (wait_for_map(display, pid, start + MAP_TIMEOUT)) {
      Clock::time_point mapped = Clock::now();
      std::this_thread::sleep_until(mapped + IDLE_WAIT);
      double rss = resident_mib(pid);
      if (rss > 0) sample = Sample{std::chrono::duration<double, std::milli>(mapped - start).count(), rss};
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return sample;
}

/// Returns the median of the values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// Prints one result row: measure, program's value, baseline's value, unit, target ratio.
void print_row(const char* measure, double value, double baseline, const char* unit, double target) {
  std::printf("row\t%s\t%.3f\t%.3f\t%s\t%.2f\n", measure, value, baseline, unit, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PROGRAM FULL_BASELINE MINIMAL_BASELINE RUNS\n", argv[0]);
    return 2;
  }
  constexpr int PROGRAMS = 3;  // the program, the full baseline, the minimal baseline
  const std::string programs[PROGRAMS] = {argv[1], argv[2], argv[3]};
  int runs = std::atoi(argv[4]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_bench: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_x_error);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  std::vector<double> times[PROGRAMS], sizes[PROGRAMS];
  for (int run = -1; run < runs; ++run) {  // run -1 warms the caches and is not counted
    for (int k = 0; k < PROGRAMS; ++k) {
      int which = run < 0 ? k : (run + k) % PROGRAMS;  // rotate which program goes first
      std::optional<Sample> sample = run_once(display, programs[which]);
      if (!sample) {
        std::fprintf(stderr, "startup_bench: %s did not map its window\n", programs[which].c_str());
        return 1;
      }
      if (run < 0) continue;
      times[which].push_back(sample->map_ms);
      sizes[which].push_back(sample->rss_mib);
    }
  }
  XCloseDisplay(display);

  auto fastest = [&](int which) { return *std::min_element(times[which].begin(), times[which].end()); };
  std::printf("info\tstart-up runs per program\t%d\n", runs);
  std::printf("info\tfastest start-up: Pennywren, full, minimal\t%.1f ms, %.1f ms, %.1f ms\n", fastest(0),
              fastest(1), fastest(2));
  std::printf("info\tidle resident memory of the minimal baseline\t%.1f MiB\n", median(sizes[2]));
  print_row("Start-up to mapped window, vs full window", median(times[0]), median(times[1]), "ms", 1.25);
  print_row("Start-up to mapped window, vs first paint only", median(times[0]), median(times[2]), "ms", 1.05);
  print_row("Idle resident memory (1 s after map), vs full window", median(sizes[0]), median(sizes[1]), "MiB",
            1.15);
  return 0;
}

// Cold start to first paint and idle memory of the desktop program, beside the same window
// showing a trivial page (the engine's floor). Run under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/desktop/velmora_desktop_bench [runs]
//
// First paint: the first moment the window's pixels are not all one colour, polled from the
// X server every few milliseconds. Memory: RSS and PSS summed over the program and every
// process it started (web and network processes), 3 s after the first paint.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Sample {
  double start_ms = 0;
  double rss_mb = 0;
  double pss_mb = 0;
};

Window find_window(Display* display, Window root) {
  Window parent;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &name) && name && std::string(name) == "Velmora" &&
        XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        attributes.width > 100) {
      found = children[i];
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

bool painted(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool varied = false;
  for (int y = 0; y < image->height && !varied; ++y) {
    for (int x = 0; x < image->width && !varied; ++x) varied = XGetPixel(image, x, y) != first;
  }
  XDestroyImage(image);
  return varied;
}

std::set<pid_t> family(pid_t root) {
  std::set<pid_t> members{root};
  for (bool grew = true; grew;) {
    grew = false;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0 || members.count(pid)) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      const auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      char state;
      pid_t parent;
      rest >> state >> parent;
      if (members.count(parent)) {
        members.insert(pid);
        grew = true;
      }
    }
    closedir(proc);
  }
  return members;
}

void add_memory(pid_t pid, Sample& sample) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb;
  std::string unit;
  while (rollup >> key) {
    if (key == "Rss:" || key == "Pss:") {
      rollup >> kb >> unit;
      (key == "Rss:" ? sample.rss_mb : sample.pss_mb) += kb / 1024.0;
    } else {
      rollup.ignore(1 << 12, '\n');
    }
  }
}

std::optional<Sample> measure(Display* display, const char* program, int run) {
  const std::string home = "/tmp/velmora-bench-" + std::to_string(getpid()) + "-" + std::to_string(run);
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // Keep the banner's update check on loopback: https goes to a closed local proxy.
    setenv("https_proxy", "http://127.0.0.1:9", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::optional<Sample> sample;
  Window window = 0;
  while (Clock::now() - start < 30s) {
    if (!window) window = find_window(display, DefaultRootWindow(display));
    if (window && painted(display, window)) {
      sample = Sample{std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
      break;
    }
    std::this_thread::sleep_for(3ms);
  }
  if (sample) {
    std::this_thread::sleep_for(3s);
    for (const pid_t member : family(pid)) add_memory(member, *sample);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(home);
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "velmora_desktop_bench: no X display; run it under xvfb-run\n");
    return 1;
  }
  // Windows come and go while they are polled (GTK's own helper windows, the last run's).
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  struct Subject {
    const char* name;
    const char* program;
    std::vector<double> start, rss, pss;
  };
  Subject subjects[] = {{"client", VELMORA_PROGRAM, {}, {}, {}}, {"floor", VELMORA_FLOOR_PROGRAM, {}, {}, {}}};
  for (int run = 0; run < runs; ++run) {
    for (Subject& s : subjects) {
      const std::optional<Sample> sample = measure(display, s.program, run);
      if (!sample) {
        std::fprintf(stderr, "velmora_desktop_bench: %s never painted\n", s.name);
        return 1;
      }
      s.start.push_back(sample->start_ms);
      s.rss.push_back(sample->rss_mb);
      s.pss.push_back(sample->pss_mb);
    }
  }
  std::printf("%-7s %6s %18s %10s %10s\n", "page", "runs", "start->paint (ms)", "RSS (MB)", "PSS (MB)");
  for (const Subject& s : subjects) {
    std::printf("%-7s %6d %18.0f %10.0f %10.0f\n", s.name, runs, median(s.start), median(s.rss), median(s.pss));
  }
  const double start_ratio = median(subjects[0].start) / median(subjects[1].start);
  const double pss_ratio = median(subjects[0].pss) / median(subjects[1].pss);
  std::printf("start-up %.2fx the floor (goal 1.30x), PSS %.2fx the floor (goal 1.15x), medians of %d runs\n",
              start_ratio, pss_ratio, runs);
  XCloseDisplay(display);
  return start_ratio <= 1.3 && pss_ratio <= 1.15 ? 0 : 2;
}

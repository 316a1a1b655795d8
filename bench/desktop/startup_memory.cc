// Cold start to first paint and idle memory of the desktop program, beside the same window
// showing a trivial page (the engine's floor). Run under Xvfb, in a network namespace of its own
// (the backend stand-in takes the local client build's fixed ports 8000, 8080 and 8001):
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/desktop/velmora_desktop_bench [--check] [--out DIR] [runs=9]
//
// Five pages, in turns, each run in a fresh home folder:
// - floor: the trivial page;
// - framework: the framework's own floor, one routed component of the client's framework set up
//   as the client sets it up and built with its toolchain (client/bench/framework-floor);
// - sign-in: the program signed out, on its first screen (the sign-in page);
// - workbench: signed in, opened on the workspace page of a small workspace (one collection of
//   three requests), so the whole workbench is loaded;
// - tree: signed in, opened on the workspace page of a workspace of 5,000 items in 50 folders.
// The signed-in homes are made once, before the runs: the backend stand-in is filled through
// its real actions (bench/backend/fill_collections.py), and the automation build of the program,
// driven by WebKitWebDriver, stores the session and the workspace to open in its website data
// and shows that the page and its tree come up; each run starts the shipped program on a copy.
//
// First paint: the first moment the window's pixels are not all one colour, polled from the
// X server every few milliseconds. Memory: RSS and PSS summed over the program and every
// process it started (web and network processes), 3 s after the window last changed (it has
// stood still for 1 s, or 20 s have passed), and the goals' figure, the same PSS as it reads
// with no other web view program on the machine (own_pss_mb). The last run's settled window of each page is
// saved as <page>-window.ppm in DIR, or in a fresh folder under the temporary one, named at the
// end. Everything else (the backend's data, the homes) lives in a scratch folder removed when
// the bench ends, and every process it started is stopped, whether it ends well or not. With
// --check it sets up (the backend filled with a small workspace, the signed-in homes made) and
// stops before the first run.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "bench_options.h"
#include "main/backend_stand_in.h"
#include "main/test_process.h"
#include "main/webdriver_session.h"

// Last: Xlib's macros (Success, None, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using nlohmann::json;
using velmora::testing::Process;
using velmora::testing::WebDriverSession;

constexpr int kApiPort = velmora::testing::BackendStandIn::kApiPort;

// Ends the bench early: caught in main, so that every process and folder it made is stopped
// and removed on the way out.
[[noreturn]] void die(const std::string& message) { throw std::runtime_error(message); }

// A folder made under the temporary one (mkdtemp), removed with the object unless kept.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) die("could not make a folder under " + fs::temp_directory_path().string());
    m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!m_kept) fs::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return m_path; }
  void keep() { m_kept = true; }

 private:
  fs::path m_path;
  bool m_kept = false;
};

// Where a web process's PSS lies, by kind of mapping.
struct WebSplit {
  double engine_code = 0;  // the WebKit and JavaScriptCore libraries
  double other_code = 0;   // every other shared library
  double anonymous = 0;    // heaps: the script heap, DOM, styles, caches, JIT code
  double other = 0;        // files and shared memory (fonts, ICU data, the page's buffers)
};

struct Sample {
  double start_ms = 0;
  double rss_mb = 0;
  double pss_mb = 0;
  double own_pss_mb = 0;  // PSS with no other web view program on the machine (own_pss_mb)
  double web_pss_mb = 0;  // of that, the web process (the page's script heap, DOM, styles, engine)
  double net_pss_mb = 0;  // and the network process (connections, the disk cache's index)
  WebSplit web_split;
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

// The window's pixels as the X server holds them; null when the window has gone.
std::unique_ptr<XImage, int (*)(XImage*)> grab(Display* display, Window window) {
  XWindowAttributes attributes;
  XImage* image = nullptr;
  if (XGetWindowAttributes(display, window, &attributes)) {
    image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  }
  return {image, [](XImage* i) { return i ? XDestroyImage(i) : 0; }};
}

bool painted(Display* display, Window window) {
  const auto image = grab(display, window);
  if (!image) return false;
  const unsigned long first = XGetPixel(image.get(), 0, 0);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      if (XGetPixel(image.get(), x, y) != first) return true;
    }
  }
  return false;
}

std::size_t picture(Display* display, Window window) {
  const auto image = grab(display, window);
  if (!image) return 0;
  return std::hash<std::string_view>{}(
      std::string_view(image->data, static_cast<std::size_t>(image->bytes_per_line) * image->height));
}

// Waits until the window has not changed for a second, or 20 s have passed.
void settle(Display* display, Window window) {
  const auto deadline = Clock::now() + 20s;
  std::size_t last = picture(display, window);
  auto still_since = Clock::now();
  while (Clock::now() < deadline && Clock::now() - still_since < 1s) {
    std::this_thread::sleep_for(100ms);
    const std::size_t now = picture(display, window);
    if (now != last) {
      last = now;
      still_since = Clock::now();
    }
  }
}

void save_ppm(Display* display, Window window, const fs::path& path) {
  const auto image = grab(display, window);
  if (!image) return;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image->width << ' ' << image->height << "\n255\n";
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image.get(), x, y);
      const char rgb[3] = {static_cast<char>((p & image->red_mask) >> 16),
                           static_cast<char>((p & image->green_mask) >> 8), static_cast<char>(p & image->blue_mask)};
      out.write(rgb, 3);
    }
  }
}

void add_web_split(pid_t pid, WebSplit& split) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  double* bucket = &split.other;
  while (std::getline(smaps, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "Pss:") {
      long kb = 0;
      words >> kb;
      *bucket += kb / 1024.0;
    } else if (first.find('-') != std::string::npos && first.back() != ':') {
      // A mapping's header: "start-end perms offset dev inode [path]".
      std::string perms, offset, dev, inode, path;
      words >> perms >> offset >> dev >> inode;
      std::getline(words >> std::ws, path);
      if (path.empty() || path.starts_with("[heap]") || path.starts_with("[stack")) {
        bucket = &split.anonymous;
      } else if (path.find(".so") != std::string::npos) {
        const bool engine =
            path.find("libwebkit") != std::string::npos || path.find("libjavascriptcore") != std::string::npos;
        bucket = engine ? &split.engine_code : &split.other_code;
      } else {
        bucket = &split.other;
      }
    }
  }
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
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  // The kernel keeps 15 characters of "WebKitWebProcess" and "WebKitNetworkProcess".
  const bool web = name.starts_with("WebKitWebProces");
  const bool net = name.starts_with("WebKitNetworkPr");
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb;
  std::string unit;
  while (rollup >> key) {
    if (key == "Rss:" || key == "Pss:") {
      rollup >> kb >> unit;
      (key == "Rss:" ? sample.rss_mb : sample.pss_mb) += kb / 1024.0;
      if (web && key == "Pss:") sample.web_pss_mb += kb / 1024.0;
      if (net && key == "Pss:") sample.net_pss_mb += kb / 1024.0;
    } else {
      rollup.ignore(1 << 12, '\n');
    }
  }
  if (web) add_web_split(pid, sample.web_split);
}

// A file page: the device and inode of its file (or shared memory), and its page in the file.
using FilePage = std::tuple<std::string, unsigned long, unsigned long>;

// Calls `seen(page)` for every resident file page of the mapping [start, end) of `pagemap`'s
// process, and returns how many of its resident pages are anonymous (a private mapping's
// pages copied on write). /proc/<pid>/pagemap holds 8 bytes a page: bit 63 resident, bit 61 a
// page of a file or of shared memory; the frame numbers it also holds need no reading.
template <class Seen>
long read_mapping(int pagemap, unsigned long start, unsigned long end, const FilePage& first, Seen seen) {
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<std::uint64_t> entries((end - start) / page);
  const ssize_t got = pread(pagemap, entries.data(), entries.size() * sizeof(std::uint64_t),
                            static_cast<off_t>(start / page * sizeof(std::uint64_t)));
  entries.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(std::uint64_t) : 0);
  long anonymous = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!(entries[i] >> 63 & 1)) continue;
    if (entries[i] >> 61 & 1) {
      seen(FilePage{std::get<0>(first), std::get<1>(first), std::get<2>(first) + i});
    } else {
      ++anonymous;
    }
  }
  return anonymous;
}

// One mapping of /proc/<pid>/maps or the header of one in smaps: "start-end perms offset dev
// inode [path]"; false for any other line.
struct Mapping {
  unsigned long start = 0, end = 0, offset = 0, inode = 0;
  std::string dev, path;
};
bool read_header(const std::string& line, Mapping& m) {
  std::istringstream words(line);
  std::string range, perms;
  words >> range;
  const auto dash = range.find('-');
  if (dash == std::string::npos || range.back() == ':') return false;
  m.path.clear();
  words >> perms >> std::hex >> m.offset >> m.dev >> std::dec >> m.inode;
  std::getline(words >> std::ws, m.path);
  m.start = std::stoul(range.substr(0, dash), nullptr, 16);
  m.end = std::stoul(range.substr(dash + 1), nullptr, 16);
  return true;
}

bool web_view_program(const std::string& path) {
  return path.find("libwebkit2gtk") != std::string::npos || path.find("libjavascriptcoregtk") != std::string::npos;
}

// The family's PSS as it reads with no other web view program on the machine. PSS splits each
// page among every process that maps it, so other checkouts' WebKit processes, which map the
// same engine libraries, lower the floor and the pages alike by an amount that changes while
// they come and go (one floor read 129 MB instead of 190). Here a file page is split only among
// the family and the processes that map no WebKit library (the X server, shells, the desktop's
// own), as PSS splits it when the program runs alone; anonymous memory is each process's own
// and counted as PSS counts it. A process whose maps cannot be read (another user's, without
// privilege) counts as mapping nothing, which gives its share of those pages to the family.
double own_pss_mb(const std::set<pid_t>& members) {
  const long page_kb = sysconf(_SC_PAGESIZE) / 1024;
  std::map<FilePage, std::pair<int, int>> mappers;  // family, others
  std::set<std::pair<std::string, unsigned long>> files;
  double anonymous_kb = 0;
  for (const pid_t pid : members) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const int pagemap = open((proc + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) continue;
    std::ifstream smaps(proc + "/smaps");
    std::string line;
    Mapping m;
    while (std::getline(smaps, line)) {
      if (read_header(line, m)) continue;
      std::istringstream words(line);
      std::string key;
      long kb = 0;
      words >> key >> kb;
      if (key == "Pss:" && m.inode == 0) anonymous_kb += kb;
      if (key != "Rss:" || m.inode == 0 || kb == 0) continue;
      files.emplace(m.dev, m.inode);
      anonymous_kb +=
          page_kb * read_mapping(pagemap, m.start, m.end, FilePage{m.dev, m.inode, m.offset / 1024 / page_kb},
                                 [&](const FilePage& p) { ++mappers[p].first; });
    }
    close(pagemap);
  }
  DIR* proc_dir = opendir("/proc");
  while (dirent* entry = proc_dir ? readdir(proc_dir) : nullptr) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0 || members.count(pid)) continue;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream maps(proc + "/maps");
    std::vector<Mapping> shared;
    bool web_view = false;
    for (std::string line; std::getline(maps, line) && !web_view;) {
      Mapping m;
      if (!read_header(line, m)) continue;
      web_view = web_view_program(m.path);
      if (m.inode != 0 && files.count({m.dev, m.inode})) shared.push_back(m);
    }
    if (web_view || shared.empty()) continue;
    const int pagemap = open((proc + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) continue;
    for (const Mapping& m : shared) {
      read_mapping(pagemap, m.start, m.end, FilePage{m.dev, m.inode, m.offset / 1024 / page_kb},
                   [&](const FilePage& p) {
                     if (const auto found = mappers.find(p); found != mappers.end()) ++found->second.second;
                   });
    }
    close(pagemap);
  }
  if (proc_dir) closedir(proc_dir);
  double file_kb = 0;
  for (const auto& [page, count] : mappers) {
    file_kb += page_kb * static_cast<double>(count.first) / (count.first + count.second);
  }
  return (anonymous_kb + file_kb) / 1024;
}

// A program started in a process group of its own, ended with the object, the processes it
// started (the web and network processes) with it.
class StartedProgram {
 public:
  StartedProgram(const char* program, const fs::path& home) : m_pid(fork()) {
    if (m_pid == 0) {
      setpgid(0, 0);
      for (const auto& [name, value] : velmora::testing::window_env(home.string())) {
        setenv(name.c_str(), value.c_str(), 1);
      }
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (m_pid < 0) die("could not start " + std::string(program));
    setpgid(m_pid, m_pid);  // also here, so the group exists before the first kill
  }
  ~StartedProgram() {
    kill(-m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid;
};

// One cold start of `program` in a fresh home below `work`, a copy of `prepared` when one is given.
std::optional<Sample> measure(Display* display, const char* program, const fs::path& prepared, const fs::path& shot,
                              const fs::path& work) {
  const fs::path home = work / "run-home";
  fs::remove_all(home);
  fs::create_directories(home);
  if (!prepared.empty()) fs::copy(prepared, home, fs::copy_options::recursive);
  const auto start = Clock::now();
  const StartedProgram started(program, home);
  const pid_t pid = started.pid();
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
    settle(display, window);
    std::this_thread::sleep_for(3s);
    const std::set<pid_t> members = family(pid);
    for (const pid_t member : members) add_memory(member, *sample);
    sample->own_pss_mb = own_pss_mb(members);
    if (!shot.empty()) save_ppm(display, window, shot);
  }
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The backend stand-in on the local build's addresses, filled with the two workspaces.
class Backend {
 public:
  explicit Backend(const fs::path& work)
      : m_data(work / "backend"), m_stand_in(VELMORA_BACKEND_PROGRAM, work.string()) {
    if (auto failed = m_stand_in.start(); !failed.empty()) die(failed);
  }

  // Fills it through the backend bench's filler: a team workspace of `size` (its
  // "COLLECTIONS:REQUESTS", 50 folders a collection), which answers "<token>\n<team id> ...",
  // and the small workspace.
  void fill(const std::string& size) {
    const std::string command = "python3 '" + std::string(VELMORA_FILL_SCRIPT) +
                                "' http://127.0.0.1:" + std::to_string(kApiPort) + " '" + (m_data / "outbox").string() +
                                "' " + size;
    std::istringstream words(velmora::testing::shell(command));
    words >> m_token >> m_tree_workspace;
    if (m_token.empty() || m_tree_workspace <= 0) die("filling the backend failed: " + command);
    m_small_workspace = post("workspace_store", {{"name", "Small team"}})["data"]["id"].get<int>();
    const int collection =
        post("collection_store", {{"workspace_id", m_small_workspace}, {"name", "Small API"}})["data"]["id"].get<int>();
    for (int i = 1; i <= 3; ++i) {
      post("collection_item_store", {{"collection_id", collection},
                                     {"parent_id", nullptr},
                                     {"type", "request"},
                                     {"name", "Request " + std::to_string(i)},
                                     {"request",
                                      {{"method", "GET"},
                                       {"url", "{{base}}/users/" + std::to_string(i)},
                                       {"params", json::array()},
                                       {"headers", json::array()},
                                       {"auth", {{"type", "inherit"}}},
                                       {"body", {{"mode", "none"}, {"raw", ""}, {"language", "json"}}},
                                       {"scripts", {{"pre", ""}, {"test", ""}}}}}});
    }
    m_user = post("auth_me", json::object())["data"];
  }

  json post(const std::string& action, const json& body) {
    httplib::Client client("127.0.0.1", kApiPort);
    const auto reply =
        client.Post("/api/" + action, {{"Authorization", "Bearer " + m_token}}, body.dump(), "application/json");
    if (!reply || reply->status != 200) die(action + " failed: " + (reply ? reply->body : "no answer"));
    return json::parse(reply->body);
  }

  const std::string& token() const { return m_token; }
  const json& user() const { return m_user; }
  int tree_workspace() const { return m_tree_workspace; }
  int small_workspace() const { return m_small_workspace; }

 private:
  fs::path m_data;
  velmora::testing::BackendStandIn m_stand_in;
  std::string m_token;
  json m_user;
  int m_tree_workspace = 0;
  int m_small_workspace = 0;
};

// A home whose website data holds the session and `workspace` as the one to open, made by the
// automation build through WebKitWebDriver; it waits until the page shows `collection`.
void prepare_home(const fs::path& home, const Backend& backend, int workspace, const std::string& collection) {
  fs::create_directories(home);
  WebDriverSession page(VELMORA_AUTOMATION_PROGRAM, {}, velmora::testing::window_env(home.string()), home.string());
  if (!page.ready()) die("WebKitWebDriver could not start a session on the automation build");
  const json stored =
      page.execute("localStorage.setItem('vl_token', " + json(backend.token()).dump() +
                   "); localStorage.setItem('vl_user', " + json(backend.user().dump()).dump() +
                   "); localStorage.setItem('vl_last_workspace', '" + std::to_string(workspace) + "'); return true;");
  if (stored != json(true)) die("storing the session failed: " + stored.dump());
  if (!page.go("velmora://localhost/")) die("the window did not open the app's root");
  const std::string probe =
      "return location.pathname + ' ' + document.body.innerText.includes(" + json(collection).dump() + ");";
  const std::string want = "/w/" + std::to_string(workspace) + " true";
  json seen;
  for (int i = 0; i < 200 && seen != json(want); ++i) {
    std::this_thread::sleep_for(100ms);
    seen = page.execute(probe);
  }
  if (seen != json(want)) die("the workspace page did not show " + collection + ": " + seen.dump());
}

// The runs and their report; false when a goal is missed.
bool bench(const velmora::bench::BenchOptions& options) {
  for (const char* program : {VELMORA_PROGRAM, VELMORA_FLOOR_PROGRAM, VELMORA_FRAMEWORK_FLOOR_PROGRAM,
                              VELMORA_AUTOMATION_PROGRAM, VELMORA_BACKEND_PROGRAM, VELMORA_FILL_SCRIPT}) {
    if (!fs::exists(program)) die(std::string(program) + " is missing; build it first (scripts/build)");
  }
  const int runs = options.values[0];
  const std::unique_ptr<Display, int (*)(Display*)> opened(XOpenDisplay(nullptr), XCloseDisplay);
  Display* display = opened.get();
  if (!display) die("no X display; run it under xvfb-run");
  // Windows come and go while they are polled (GTK's own helper windows, the last run's).
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  const ScratchFolder work("velmora-desktop-bench");
  auto backend = std::make_unique<Backend>(work.path());
  // The tree's workspace: one collection of 50 folders of 100 requests (5,050 items); a check
  // needs only that the filling works.
  backend->fill(options.check ? "1:1" : "1:100");
  prepare_home(work.path() / "workbench-home", *backend, backend->small_workspace(), "Small API");
  prepare_home(work.path() / "tree-home", *backend, backend->tree_workspace(), "Bench API");
  if (options.check) {
    velmora::bench::report_set_up(options);
    return true;
  }
  // The settled windows go to the folder asked for, or to one of their own, kept and named.
  std::optional<ScratchFolder> made_shots;
  if (options.out.empty()) made_shots.emplace("velmora-desktop-windows");
  const fs::path shots = made_shots ? made_shots->path() : fs::path(options.out);
  fs::create_directories(shots);

  struct Subject {
    const char* name;
    const char* program;
    fs::path home;
    std::vector<double> start, rss, pss, own, web, net;
    WebSplit last_split;
  };
  Subject subjects[] = {{"floor", VELMORA_FLOOR_PROGRAM, {}},
                        {"framework", VELMORA_FRAMEWORK_FLOOR_PROGRAM, {}},
                        {"sign-in", VELMORA_PROGRAM, {}},
                        {"workbench", VELMORA_PROGRAM, work.path() / "workbench-home"},
                        {"tree", VELMORA_PROGRAM, work.path() / "tree-home"}};
  for (int run = 0; run < runs; ++run) {
    for (Subject& s : subjects) {
      const fs::path shot = run == runs - 1 ? shots / (std::string(s.name) + "-window.ppm") : fs::path();
      const std::optional<Sample> sample = measure(display, s.program, s.home, shot, work.path());
      if (!sample) die(std::string(s.name) + " never painted");
      s.start.push_back(sample->start_ms);
      s.rss.push_back(sample->rss_mb);
      s.pss.push_back(sample->pss_mb);
      s.own.push_back(sample->own_pss_mb);
      s.web.push_back(sample->web_pss_mb);
      s.net.push_back(sample->net_pss_mb);
      s.last_split = sample->web_split;
    }
  }
  backend.reset();

  std::printf("%-10s %5s %21s %9s %9s %12s %10s %12s %9s %9s\n", "page", "runs", "start->paint (ms)", "RSS (MB)",
              "PSS (MB)", "PSS min-max", "own PSS", "own min-max", "web PSS", "net PSS");
  for (const Subject& s : subjects) {
    const auto [low, high] = std::minmax_element(s.pss.begin(), s.pss.end());
    const auto [least, most] = std::minmax_element(s.own.begin(), s.own.end());
    const auto [fast, slow] = std::minmax_element(s.start.begin(), s.start.end());
    std::printf("%-10s %5d %8.0f (%4.0f-%4.0f) %9.0f %9.0f %6.0f-%-5.0f %10.1f %6.1f-%-5.1f %9.0f %9.1f\n", s.name,
                runs, median(s.start), *fast, *slow, median(s.rss), median(s.pss), *low, *high, median(s.own), *least,
                *most, median(s.web), median(s.net));
  }
  std::printf("\nweb process PSS by mapping, last run (MB): engine code, other libraries, anonymous, other\n");
  for (const Subject& s : subjects) {
    const WebSplit& w = s.last_split;
    std::printf("%-10s %8.1f %8.1f %8.1f %8.1f\n", s.name, w.engine_code, w.other_code, w.anonymous, w.other);
  }
  std::printf("\n");
  const Subject& floor = subjects[0];
  const Subject& framework = subjects[1];
  std::printf("%-30s %.2fx the floor (start to first paint %.2fx)\n", "framework floor memory",
              median(framework.own) / median(floor.own), median(framework.start) / median(floor.start));
  // PSS for comparison with the figures of before: it moves with what else maps the libraries.
  std::printf("%-30s sign-in %.2fx, workbench %.2fx, tree %.2fx the floor's %.0f MB\n", "PSS, for comparison",
              median(subjects[2].pss) / median(floor.pss), median(subjects[3].pss) / median(floor.pss),
              median(subjects[4].pss) / median(floor.pss), median(floor.pss));
  struct Goal {
    const char* what;
    double ratio, goal;
  };
  const Goal goals[] = {
      {"sign-in start to first paint", median(subjects[2].start) / median(floor.start), 1.30},
      {"sign-in memory", median(subjects[2].own) / median(floor.own), 1.15},
      {"workbench memory", median(subjects[3].own) / median(floor.own), 1.20},
      {"5,000-item tree memory", median(subjects[4].own) / median(floor.own), 1.25},
  };
  bool met = true;
  for (const Goal& g : goals) {
    std::printf("%-30s %.2fx the floor (goal %.2fx)%s\n", g.what, g.ratio, g.goal, g.ratio <= g.goal ? "" : "  MISSED");
    met = met && g.ratio <= g.goal;
  }
  std::printf("medians of %d runs; the last run's windows in %s\n", runs, shots.c_str());
  if (made_shots) made_shots->keep();
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr velmora::bench::BenchSetting kSettings[] = {{"runs", 9}};
  const auto options = velmora::bench::read_bench_options(argc, argv, kSettings, velmora::bench::OutFolder::Taken);
  if (!options) return 1;
  try {
    return bench(*options) ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora_desktop_bench: %s\n", e.what());
    return 1;
  }
}

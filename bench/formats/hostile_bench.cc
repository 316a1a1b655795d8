// Imports of hostile files (schemas fanned out through references, one example spread over
// many responses or request bodies, long parameter lists) beside plain files of the same
// size: wall time, processor time and peak memory of each, and how it ended. Each import
// runs in a child process of its own, so its peak memory is its own, held to a time and a
// memory cap: one that passes them is stopped and reported as not ended.
//
//   formats_hostile_bench [--check] [SECONDS (60)] [MEGABYTES (4096)]
//
// With --check it makes the files and stops before importing any.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench_options.h"
#include "formats/document.h"
#include "formats/imports.h"
#include "support/hostile_imports.h"

namespace {

namespace formats = velmora::backend::formats;
using velmora::backend::testing::ImportShape;

struct Run {
  std::string ending;
  double wall_ms = 0;
  double cpu_ms = 0;
  long peak_mb = 0;
};

double ms_of(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// The child's exit codes.
enum : int { kImported = 0, kRefused = 1, kNoMemory = 3 };

Run import_in_child(const std::string& text, int seconds, int megabytes) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    rlimit memory{static_cast<rlim_t>(megabytes) * 1024 * 1024, static_cast<rlim_t>(megabytes) * 1024 * 1024};
    setrlimit(RLIMIT_AS, &memory);
    try {
      auto imported = formats::import_text(text);
      _exit(imported ? kImported : kRefused);
    } catch (const std::bad_alloc&) {
      _exit(kNoMemory);
    }
  }
  Run run;
  int status = 0;
  rusage usage{};
  bool stopped = false;
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      stopped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.cpu_ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
  run.peak_mb = usage.ru_maxrss / 1024;
  if (stopped) {
    run.ending = "did not end in " + std::to_string(seconds) + " s";
  } else if (WIFSIGNALED(status)) {
    run.ending = "crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
  } else if (WEXITSTATUS(status) == kNoMemory) {
    run.ending = "out of memory at " + std::to_string(megabytes) + " MB";
  } else {
    run.ending = WEXITSTATUS(status) == kImported ? "imported" : "refused";
  }
  return run;
}

void print(const std::string& name, std::size_t bytes, const Run& run) {
  std::printf("%-44s %9.1f KB %10.0f ms %10.0f ms %7ld MB  %s\n", name.c_str(), bytes / 1024.0, run.wall_ms, run.cpu_ms,
              run.peak_mb, run.ending.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const velmora::bench::BenchSetting settings[] = {{"SECONDS", 60}, {"MEGABYTES", 4096}};
  const auto options = velmora::bench::read_bench_options(argc, argv, settings);
  if (!options) return 1;
  const int seconds = options->values[0];
  const int megabytes = options->values[1];

  std::vector<ImportShape> shapes = velmora::backend::testing::hostile_import_shapes();
  // The spread example again as JSON text, as a JSON file arrives without its anchors.
  for (const ImportShape& shape : std::vector<ImportShape>(shapes)) {
    if (shape.name.rfind("one example over", 0) != 0) continue;
    auto document = formats::parse_document(shape.text);
    if (!document) {
      std::fprintf(stderr, "%s: %s\n", shape.name.c_str(), document.error().c_str());
      return 1;
    }
    shapes.push_back({shape.name + ", as JSON", document->dump()});
  }
  if (options->check) {
    std::printf("%zu hostile files made, from %zu to %zu bytes\n", shapes.size(), shapes.front().text.size(),
                shapes.back().text.size());
    velmora::bench::report_set_up(*options);
    return 0;
  }

  std::printf("%-44s %12s %13s %13s %10s\n", "file", "size", "wall", "processor", "peak");
  for (const ImportShape& shape : shapes) {
    print(shape.name, shape.text.size(), import_in_child(shape.text, seconds, megabytes));
    std::string plain = velmora::backend::testing::plain_openapi(shape.text.size());
    print("  plain file of that size", plain.size(), import_in_child(plain, seconds, megabytes));
  }
  return 0;
}

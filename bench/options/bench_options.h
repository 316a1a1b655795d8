// A bench's command line: `[--check] [--out DIR] [setting...]`. The settings are positional,
// each a positive whole number with a default; `--check` asks the bench to parse its command
// line and run its set-up (servers started and stopped, scratch folders made and removed, the
// files it needs found), then stop before measuring; `--out DIR` names the folder for what the
// bench keeps, and only benches that keep files take it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora::bench {

struct BenchSetting {
  std::string_view name;
  int fallback;
};

enum class OutFolder { Refused, Taken };

struct BenchOptions {
  std::string program;  // the bench's name, for its messages
  bool check = false;
  std::string out;          // empty when not given
  std::vector<int> values;  // one per setting, in the settings' order
};

// The options on `args` (the words after the program's name), or the error with the usage line.
Result<BenchOptions> parse_bench_options(std::string_view program, std::span<const std::string_view> args,
                                         std::span<const BenchSetting> settings, OutFolder out = OutFolder::Refused);

// The same for main's own argc and argv; nothing, once the error is on standard error.
std::optional<BenchOptions> read_bench_options(int argc, const char* const* argv,
                                               std::span<const BenchSetting> settings,
                                               OutFolder out = OutFolder::Refused);

// Says on standard output that a --check run has set up and measured nothing.
void report_set_up(const BenchOptions& options);

}  // namespace velmora::bench

/*
 * Reads the words in one pass that takes options wherever they stand and sets the rest aside in
 * order, then pairs those with the settings by position and fills the gaps from the defaults. On
 * success there is one value per setting, so callers may index values by setting. The first fault
 * found ends the parse, and its message carries the usage line. Printing is left to the wrapper
 * for main, so the parser can be run on plain lists of words.
 */
#include "bench_options.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

namespace velmora::bench {
namespace {

std::string usage(std::string_view program, std::span<const BenchSetting> settings, OutFolder out) {
  std::string line = "usage: " + std::string(program) + " [--check]";
  if (out == OutFolder::Taken) line += " [--out DIR]";
  for (const BenchSetting& s : settings) line += " [" + std::string(s.name) + "=" + std::to_string(s.fallback) + "]";
  return line;
}

}  // namespace

Result<BenchOptions> parse_bench_options(std::string_view program, std::span<const std::string_view> args,
                                         std::span<const BenchSetting> settings, OutFolder out) {
  const auto wrong = [&](const std::string& why) {
    return Error{std::string(program) + ": " + why + "\n" + usage(program, settings, out)};
  };
  BenchOptions options;
  options.program = std::string(program);
  std::vector<std::string_view> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--check") {
      options.check = true;
    } else if (arg == "--out" && out == OutFolder::Taken) {
      // The next word is taken as the folder whatever it looks like, and the increment below keeps
      // it from being read again as a setting.
      if (i + 1 == args.size() || args[i + 1].empty()) return wrong("--out needs a folder");
      options.out = std::string(args[++i]);
    } else if (arg.starts_with("--")) {
      // "-2" does not come here: with one dash it goes on as a setting and fails the number check.
      return wrong("unknown option " + std::string(arg));
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() > settings.size()) return wrong("too many settings");
  for (std::size_t k = 0; k < settings.size(); ++k) {
    if (k >= positional.size()) {
      options.values.push_back(settings[k].fallback);
      continue;
    }
    const std::string_view text = positional[k];
    int value = 0;
    // from_chars stops at the first character that does not fit, so "2x" yields 2 with end at the
    // x; only comparing end catches the tail. A number too large for int comes back as an error
    // code.
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size() || value < 1) {
      return wrong(std::string(settings[k].name) + " must be a positive whole number, not '" + std::string(text) + "'");
    }
    options.values.push_back(value);
  }
  return options;
}

std::optional<BenchOptions> read_bench_options(int argc, const char* const* argv,
                                               std::span<const BenchSetting> settings, OutFolder out) {
  // Needs argc of at least 1, as argv[0] is read too.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = parse_bench_options(std::filesystem::path(argv[0]).filename().string(), args, settings, out);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return std::nullopt;
  }
  return std::move(*options);
}

void report_set_up(const BenchOptions& options) {
  std::printf("%s: set up, nothing measured (--check)\n", options.program.c_str());
}

}  // namespace velmora::bench

// The mask over published texts (publishing/secret_mask.h) at scale: made from VALUES secret
// values, then run over MIB MiB of saved examples that echo some of them, beside two floors:
// folding the same text's case (one pass that touches every byte, as the mask's does) and
// searching the text for each value in turn (what masking without the automaton costs; on
// the first MiB only, since it grows with the number of values).
//
//   velmora_secret_mask_floor [--check] [values=2000] [mib=10] [runs=7]
//
// Prints the medians of RUNS runs after one warm-up: making the mask, masking, the case
// floor, and the per-value search. With --check it makes the mask and the text, and stops.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "bench_options.h"
#include "publishing/secret_mask.h"
#include "timing.h"

namespace {

using namespace velmora::backend;
using velmora::ascii_lower;
using velmora::ascii_upper;
using velmora::bench::median;
using velmora::bench::time_ms;

// "sk-live-000042-bench": the value of the 42nd variable.
std::string value_of(std::size_t i) {
  std::string number = std::to_string(i);
  return "sk-live-" + std::string(6 - std::min<std::size_t>(6, number.size()), '0') + number + "-bench";
}

}  // namespace

constexpr velmora::bench::BenchSetting kSettings[] = {{"values", 2000}, {"mib", 10}, {"runs", 7}};

int main(int argc, char** argv) {
  const auto options = velmora::bench::read_bench_options(argc, argv, kSettings);
  if (!options) return 2;
  const auto count = static_cast<std::size_t>(options->values[0]);
  const auto mib = static_cast<std::size_t>(options->check ? 1 : options->values[1]);
  const int runs = options->values[2];
  std::vector<std::string> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(value_of(i));
  // Example bodies of about 200 bytes, every tenth echoing a value in capitals.
  std::string text;
  for (std::size_t i = 0; text.size() < mib * 1024 * 1024; ++i) {
    text += R"({"id": )" + std::to_string(i) + R"(, "name": "thing )" + std::to_string(i) +
            R"(", "tags": ["alpha", "beta"], "note": "a saved example of a request that answered", "key": ")" +
            (i % 10 == 0 ? ascii_upper(value_of(i % count)) : std::string("none")) + "\"}\n";
  }

  if (options->check) {
    if (!SecretMask::of(values)) return 1;
    velmora::bench::report_set_up(*options);
    return 0;
  }

  std::vector<double> make, mask, fold;
  std::size_t kept = 0;
  for (int r = 0; r <= runs; ++r) {
    std::optional<SecretMask> built;
    double m = time_ms([&] { built = SecretMask::of(values); });
    std::string out;
    double k = time_ms([&] { out = built->masked(text); });
    double f = time_ms([&] { kept += ascii_lower(text).size(); });
    kept += out.size();
    if (r == 0) continue;
    make.push_back(m);
    mask.push_back(k);
    fold.push_back(f);
  }
  const std::string first(text, 0, 1024 * 1024);
  double search = time_ms([&] {
    const std::string folded = ascii_lower(first);
    for (const auto& value : values) kept += folded.find(ascii_lower(value)) != std::string::npos;
  });
  std::printf("%zu values, %zu bytes of text (%zu kept)\n", count, text.size(), kept % 10);
  std::printf("make the mask: %.2f ms\n", median(make));
  std::printf("mask the text: %.1f ms (%.0f MB/s)\n", median(mask), text.size() / median(mask) / 1000);
  std::printf("fold its case: %.1f ms (%.0f MB/s)\n", median(fold), text.size() / median(fold) / 1000);
  std::printf("search for each value in the first MiB: %.1f ms, against %.1f ms to mask that MiB\n", search,
              median(mask) / static_cast<double>(mib));
  return 0;
}

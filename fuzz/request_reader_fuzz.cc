// Request heads as they reach the local agent: read whole and read a byte at a time, the
// reader must come to the same state, use the same bytes and keep the same head; a whole
// head then goes through the agent's own checks of its framing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/head_check.h"
#include "agent/request_reader.h"

namespace {

using velmora::agent::RequestHead;
using velmora::agent::RequestReader;

bool same_head(const RequestHead& a, const RequestHead& b) {
  if (a.method != b.method || a.target != b.target || a.major != b.major || a.minor != b.minor) return false;
  if (a.headers.size() != b.headers.size()) return false;
  for (std::size_t i = 0; i < a.headers.size(); ++i) {
    if (a.headers[i].name != b.headers[i].name || a.headers[i].value != b.headers[i].value) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  RequestReader whole;
  const std::size_t used_whole = whole.feed(input);
  if (used_whole > input.size()) std::abort();

  RequestReader bytewise;
  std::size_t used_bytewise = 0;
  while (used_bytewise < input.size() && bytewise.state() == RequestReader::State::Reading) {
    used_bytewise += bytewise.feed(input.substr(used_bytewise, 1));
  }
  if (bytewise.state() != whole.state() || used_bytewise != used_whole) std::abort();
  if (!same_head(whole.head(), bytewise.head())) std::abort();

  if (whole.state() == RequestReader::State::Complete) (void)velmora::agent::check_head(whole.head());
  return 0;
}

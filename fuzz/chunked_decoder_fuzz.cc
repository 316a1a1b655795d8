// Chunked request bodies as they reach the local agent: decoded whole and a byte at a
// time, the decoder must come to the same state, use the same bytes and give the same
// data, and never more data than it was given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/chunked_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::agent::ChunkedDecoder;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  ChunkedDecoder whole;
  std::string whole_out;
  const std::size_t used_whole = whole.feed(input, whole_out);
  if (used_whole > input.size() || whole_out.size() > used_whole) std::abort();

  ChunkedDecoder bytewise;
  std::string bytewise_out;
  std::size_t used_bytewise = 0;
  while (used_bytewise < input.size() && bytewise.state() == ChunkedDecoder::State::Reading) {
    used_bytewise += bytewise.feed(input.substr(used_bytewise, 1), bytewise_out);
  }
  if (bytewise.state() != whole.state() || used_bytewise != used_whole || bytewise_out != whole_out) std::abort();
  return 0;
}

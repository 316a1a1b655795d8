/*
 * Finds embedded files by key and unpacks them. resolve_request_path turns a request path into
 * candidate keys and tries each through find_file; decompress then expands the chosen entry into a
 * string.
 */
#include "context/embedded_files.h"

#include <algorithm>

#include <brotli/decode.h>

#include "base/ascii.h"

namespace velmora {

const EmbeddedFile* find_file(const EmbeddedFiles& files, std::string_view key) {
  // Relies on the table being in string_view order; an unsorted entry could be missed.
  const auto it = std::lower_bound(files.files.begin(), files.files.end(), key,
                                   [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == files.files.end() || it->key != key) return nullptr;
  return &*it;
}

const EmbeddedFile* resolve_request_path(const EmbeddedFiles& files, std::string_view path) {
  std::string decoded = percent_decode(path);
  if (!decoded.empty() && decoded.back() == '/') decoded.pop_back();
  if (!decoded.empty() && decoded.front() != '/') decoded.insert(decoded.begin(), '/');
  if (!decoded.empty()) {
    // For example, "/guide/" is looked up as "/guide", "/guide.html" and "/guide/index.html". The
    // path "/" is empty by now and goes straight to the index page.
    for (const std::string& candidate : {decoded, decoded + ".html", decoded + "/index.html"}) {
      if (const EmbeddedFile* file = find_file(files, candidate)) return file;
    }
  }
  return find_file(files, "/index.html");
}

Result<std::string> decompress(const EmbeddedFile& file) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return Error{"The embedded file decoder could not be created."};
  std::string out;
  const std::uint8_t* next_in = file.data;
  std::size_t available_in = file.size;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each pass drains up to 64 KiB; all input is supplied at once, so a request for more input
  // means a truncated stream and ends the loop.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    char chunk[64 * 1024];
    std::uint8_t* next_out = reinterpret_cast<std::uint8_t*>(chunk);
    std::size_t available_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(chunk, sizeof chunk - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Bytes left over after a complete stream count as corruption too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
    return Error{"The embedded file \"" + std::string(file.key) + "\" is corrupt."};
  }
  return out;
}

}  // namespace velmora

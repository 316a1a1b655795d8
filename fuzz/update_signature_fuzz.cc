// A release's signature as the updater checks it. The input is the signature file's four
// lines, then, each after a NUL byte, the downloaded file and the version the endpoint
// announced. The signature file is checked as the manifest carries it (base64 of the
// file) and as given, so the base64 and text checks are reached as well as the lines.
// The public key is one made for the seeds of this target; its secret half was thrown
// away, so only the seeds verify, and the fuzzer reaches the version check through them.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "update/signature.h"

namespace {

constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key 60597FDA616807E3\n"
    "RWTjB2hh2n9ZYIka7/eTZ/FCq5OgnFL1xz83gxxpFDk+rLIjLgSqqaAv\n";

// The text before the next NUL byte; `rest` keeps what follows it.
std::string_view take_field(std::string_view& rest) {
  const std::size_t nul = rest.find('\0');
  const std::string_view field = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view signature_file = take_field(rest);
  const std::string_view file = take_field(rest);
  const std::string_view version = take_field(rest);
  static const std::string pubkey = velmora::base64::encode(kPublicKeyFile);
  (void)velmora::verify_update_signature(file, velmora::base64::encode(signature_file), pubkey, version);
  (void)velmora::verify_update_signature(file, signature_file, pubkey, version);
  return 0;
}

// Absolute URLs by the WHATWG URL Standard (https://url.spec.whatwg.org/): parsing,
// resolving against a base, and the standard serialisation.
//
// The parser lower-cases the scheme and a domain, converts international domain names
// with UTS #46 (libidn2), reads IPv4 addresses in all their forms, compresses IPv6
// addresses, drops a default port and resolves "." and ".." segments. It is pure and
// may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"

namespace velmora::url {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // serialised: domain, dotted IPv4, "[v6]", opaque or empty
  std::optional<std::uint16_t> port;  // never the scheme's default port
  bool has_opaque_path = false;
  std::string opaque_path;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // http, https, ws, wss, ftp and file.
  bool special() const;
  // The scheme's default port, if it has one.
  std::optional<std::uint16_t> default_port() const;
  // The port in effect: the explicit one, else the default one.
  std::optional<std::uint16_t> effective_port() const;
  // The full serialisation (the `href`).
  std::string href() const;
  // Scheme, host and effective port: two URLs share an origin when these are equal.
  std::string origin_key() const;
};

// Parses `input` (UTF-8) as an absolute URL, or relative to `base` when one is given.
// Returns nothing when the standard's parser fails.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Percent-decoding a URL's parts ("%41" -> "A", malformed escapes kept) is the floor's one
// decoder (base/ascii.h).
using velmora::percent_decode;

}  // namespace velmora::url

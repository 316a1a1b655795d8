/*
 * Turns the command line into one Settings value, or into the first error met. Each flag is split
 * from an inline value, matched by name, and its value checked before it is stored; a repeated
 * flag overwrites the earlier value, except for allowed origins, which add up. No file is opened
 * here: the file flags only record paths. Defaults come from the initializers in Settings, apart
 * from the origins, which are filled in after the last argument.
 */
#include "core/settings.h"

#include <cctype>
#include <charconv>

namespace velmora::backend {

namespace {

// The whole text must be digits: from_chars takes no sign for an unsigned and no leading space,
// and it stops at the first other character, so "80a" fails the end check. "70000" parses but is
// out of range, and a number too large for unsigned sets ec.
Result<std::uint16_t> read_port(const std::string& flag, const std::string& text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) {
    return Error{flag + " needs a port number from 0 to 65535, not \"" + text + "\"."};
  }
  return static_cast<std::uint16_t>(value);
}

// Parses as signed, so "-5" reads as a number and is then refused along with "0"; callers may rely
// on a result of 1 or more.
Result<std::int64_t> read_limit(const std::string& flag, const std::string& text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) {
    return Error{flag + " needs a whole number of at least 1, not \"" + text + "\"."};
  }
  return value;
}

// An origin is compared with the browser's Origin header exactly, so it must look like one.
bool looks_like_origin(const std::string& origin) {
  auto scheme_end = origin.find("://");
  return scheme_end != std::string::npos && scheme_end > 0 && origin.size() > scheme_end + 3 && origin.back() != '/' &&
         origin.find('/', scheme_end + 3) == std::string::npos;
}

}  // namespace

const std::vector<std::string>& default_allowed_origins() {
  static const std::vector<std::string> origins = {"velmora://localhost", "http://localhost:4200",
                                                   "http://127.0.0.1:4200"};
  return origins;
}

std::string settings_help() {
  // The defaults are repeated here as plain text, so a changed initializer in Settings or a
  // changed origin in default_allowed_origins needs the same change here.
  return "Usage: velmora-backend [flags]\n"
         "\n"
         "  --listen ADDRESS          address to listen on (default 127.0.0.1)\n"
         "  --port PORT               API port; 0 picks a free one (default 8000)\n"
         "  --broadcast-port PORT     websocket broadcast port; 0 picks a free one (default 8080)\n"
         "  --mock-port PORT          mock servers' port, an origin of their own; 0 picks a free one (default 8001)\n"
         "  --data-dir DIR            data folder: velmora.sqlite, outbox/, secrets (default ./velmora-data)\n"
         "  --allowed-origin ORIGIN   browser origin allowed to call the API; repeatable\n"
         "                            (default velmora://localhost, http://localhost:4200, http://127.0.0.1:4200)\n"
         "  --client-url URL          origin of the web client that mailed links open (default http://localhost:4200)\n"
         "  --broadcast-key KEY       public broadcast application key (default 5e1f0c2a9b7d4e3f8a6c1b0d2e4f6a8c)\n"
         "  --broadcast-secret-file FILE  file holding the broadcast signing secret (default:\n"
         "                            $VELMORA_BROADCAST_SECRET, else generated into DIR/broadcast-secret)\n"
         "  --secrets-key-file FILE   file holding the 64 hex characters that seal secret values at\n"
         "                            rest (default: generated into DIR/secrets-key)\n"
         "  --daily-send-limit N      sends each user may make per UTC day (default: no limit)\n"
         "  --docs-reads-per-minute N public documentation reads per client address and minute (default 600)\n"
         "  --allow-loopback-targets  let the server's own outbound requests reach loopback (tests only)\n"
         "  --help                    show this text\n";
}

Result<Settings> parse_settings(const std::vector<std::string>& args) {
  Settings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> inline_value;
    // Only the first "=" splits, so a value may hold more of them: "--data-dir=a=b" gives "a=b".
    if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    }
    // Advances i past a separate value so the loop does not read it as a flag; call it once per
    // flag.
    auto value = [&]() -> Result<std::string> {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) return Error{flag + " needs a value."};
      return args[++i];
    };
    auto no_value = [&]() -> Result<void> {
      if (inline_value) return Error{flag + " takes no value."};
      return {};
    };

    if (flag == "--help" || flag == "-h") {
      // Parsing goes on after this, so a bad later flag still gives an error instead of the help.
      if (auto none = no_value(); !none) return Error{none.error()};
      settings.help = true;
    } else if (flag == "--allow-loopback-targets") {
      if (auto none = no_value(); !none) return Error{none.error()};
      settings.allow_loopback_targets = true;
    } else if (flag == "--listen" || flag == "--port" || flag == "--broadcast-port" || flag == "--mock-port" ||
               flag == "--data-dir" || flag == "--allowed-origin" || flag == "--client-url" ||
               flag == "--broadcast-key" || flag == "--broadcast-secret-file" || flag == "--secrets-key-file" ||
               flag == "--daily-send-limit" || flag == "--docs-reads-per-minute") {
      auto v = value();
      if (!v) return Error{v.error()};
      if (v->empty()) return Error{flag + " needs a value."};
      if (flag == "--listen") {
        settings.listen = *v;
      } else if (flag == "--port" || flag == "--broadcast-port" || flag == "--mock-port") {
        auto port = read_port(flag, *v);
        if (!port) return Error{port.error()};
        (flag == "--port"        ? settings.port
         : flag == "--mock-port" ? settings.mock_port
                                 : settings.broadcast_port) = *port;
      } else if (flag == "--data-dir") {
        settings.data_dir = *v;
      } else if (flag == "--allowed-origin") {
        if (!looks_like_origin(*v)) {
          return Error{"--allowed-origin needs an origin such as http://localhost:4200, not \"" + *v + "\"."};
        }
        settings.allowed_origins.push_back(*v);
      } else if (flag == "--client-url") {
        std::string url = *v;
        while (!url.empty() && url.back() == '/') url.pop_back();
        settings.client_url = url;
      } else if (flag == "--broadcast-key") {
        settings.broadcast_key = *v;
      } else if (flag == "--secrets-key-file") {
        settings.secrets_key_file = *v;
      } else if (flag == "--daily-send-limit") {
        auto limit = read_limit(flag, *v);
        if (!limit) return Error{limit.error()};
        settings.daily_send_limit = *limit;
      } else if (flag == "--docs-reads-per-minute") {
        auto limit = read_limit(flag, *v);
        if (!limit) return Error{limit.error()};
        // read_limit has ruled out negative values, which would turn huge when made unsigned.
        settings.docs_reads_per_minute = static_cast<std::size_t>(*limit);
      } else {
        // Only --broadcast-secret-file is left here; a flag added to the outer list without a
        // branch of its own would overwrite this path.
        settings.broadcast_secret_file = *v;
      }
    } else if (flag == "--broadcast-secret") {
      return Error{
          "--broadcast-secret is not accepted: the process list would show the secret. Use "
          "--broadcast-secret-file or VELMORA_BROADCAST_SECRET."};
    } else {
      return Error{"Unknown flag \"" + args[i] + "\"; see --help."};
    }
  }
  // Done last so that one given origin replaces the defaults instead of adding to them.
  if (settings.allowed_origins.empty()) settings.allowed_origins = default_allowed_origins();
  return settings;
}

}  // namespace velmora::backend

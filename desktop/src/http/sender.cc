#include "http/sender.h"

namespace velmora {

// Placeholder until the libcurl road lands (same series of commits).
Result<HttpResponse> send_request(HttpRequest) {
  return Error{"The native sender is not available yet."};
}

}  // namespace velmora

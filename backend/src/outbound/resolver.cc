/*
 * Runs getaddrinfo on a detached thread and waits for its answer on a condition variable, up to
 * the caller's budget. Caller and thread share one Lookup, whose mutex guards the flags and the
 * addresses.
 */
#include "outbound/resolver.h"

#include <netdb.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::backend::outbound {
namespace {

struct Lookup {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  bool failed = false;
  std::vector<IpAddress> addresses;
};

void run_lookup(const std::string& host, Lookup& lookup) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Fixing the socket type keeps getaddrinfo from listing an address once per type; the find below
  // drops duplicates that remain.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::vector<IpAddress> found;
  const bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0;
  for (addrinfo* p = ok ? list : nullptr; p; p = p->ai_next) {
    auto address = IpAddress::from_sockaddr(p->ai_addr);
    if (address && std::find(found.begin(), found.end(), *address) == found.end()) found.push_back(*address);
  }
  if (list) freeaddrinfo(list);
  // Locked only after the slow lookup: a waiter must retake this mutex to return, even on a
  // time-out.
  std::lock_guard lock(lookup.mutex);
  lookup.failed = found.empty();
  lookup.addresses = std::move(found);
  lookup.done = true;
  lookup.done_cv.notify_all();
}

}  // namespace

Result<std::vector<IpAddress>> resolve_host(const std::string& host, std::chrono::milliseconds budget) {
  // RFC 6761 §6.3: localhost names are loopback, whatever a resolver or hosts file says
  // (libcurl answers them the same way, without a lookup).
  if (host == "localhost" || (host.size() > 10 && host.ends_with(".localhost"))) {
    return std::vector<IpAddress>{IpAddress::v4(127, 0, 0, 1), *IpAddress::parse("::1")};
  }
  // Shared ownership keeps the Lookup alive for whichever side finishes last; the thread copies
  // host for the same reason.
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([host, lookup] {
      try {
        run_lookup(host, *lookup);
      } catch (...) {
        // An exception leaving the thread would end the process, so it becomes a failed lookup
        // that wakes the caller.
        std::lock_guard lock(lookup->mutex);
        lookup->failed = true;
        lookup->done = true;
        lookup->done_cv.notify_all();
      }
    }).detach();
  } catch (const std::system_error&) {
    return Error{"Could not resolve host: " + host};
  }
  std::unique_lock lock(lookup->mutex);
  // Testing done covers spurious wake-ups and a lookup that finished before the wait began.
  if (!lookup->done_cv.wait_for(lock, budget, [&] { return lookup->done; })) {
    return Error{"The server did not answer in time."};
  }
  if (lookup->failed) return Error{"Could not resolve host: " + host};
  return std::move(lookup->addresses);
}

}  // namespace velmora::backend::outbound

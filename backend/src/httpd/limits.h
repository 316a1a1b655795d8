// The HTTP layer's deadlines and caps, in one place; the defaults are the server's.
//
// Deadlines are whole: each is set once when its phase starts and never moved by
// the bytes that arrive, so a client trickling one byte at a time gains nothing.
#pragma once

#include <chrono>
#include <cstddef>

namespace velmora::backend::httpd {

struct Limits {
  // A connection may stay silent this long before (the first byte of) each request.
  std::chrono::milliseconds idle_timeout{5000};
  // From the first byte of a request until its head is complete.
  std::chrono::milliseconds head_deadline{10000};
  // From the end of the head until the whole body is in: this, plus the body's
  // size at min_body_rate, so a large upload on a fair line still fits.
  std::chrono::milliseconds body_deadline{10000};
  // Writing a reply: this, plus its size at min_body_rate.
  std::chrono::milliseconds write_deadline{10000};
  std::size_t min_body_rate = 64 * 1024;  // bytes per second
  // After a refusal the rest of the request is read and thrown away this long at
  // most, so the client sees the answer instead of a reset.
  std::chrono::milliseconds linger{2000};

  // Request line and header fields together (RFC 9112 §2.1 "head").
  std::size_t max_head = 8 * 1024;

  // Open connections: in total, and from one client address. Beyond either the
  // connection is answered 503 and closed; but at the total, the connection idle the
  // longest (waiting for a request) is closed first and the newcomer admitted.
  std::size_t max_connections = 1024;
  std::size_t max_connections_per_address = 64;
  // Connections lingering at one time before they close (refused ones, and those the
  // server ends after their last reply); beyond, they are closed at once.
  std::size_t max_refused_lingering = 256;

  std::size_t keep_alive_requests = 1000;

  // Actions running at once; 0 lets the backend choose from the cores. They run on
  // their connections' event loops, which have as many spare threads, so reading,
  // deadlines and refusals always have threads even while every slot is taken;
  // requests beyond wait for a slot.
  std::size_t action_slots = 0;
};

}  // namespace velmora::backend::httpd

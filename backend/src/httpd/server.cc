#include "httpd/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/ascii.h"
#include "httpd/connection_caps.h"
#include "httpd/framing.h"
#include "httpd/pieces_body.h"

namespace velmora::backend::httpd {

namespace {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using Parser = bhttp::request_parser<bhttp::string_body>;
using Reply = bhttp::response<PiecesBody>;
using Clock = net::steady_timer::clock_type;

// Unparsed input a connection may hold: a whole head and then some.
constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr std::size_t kReadSome = 16 * 1024;
// After the process runs out of descriptors, accepting pauses this long.
constexpr std::chrono::milliseconds kAcceptPause{100};

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// The deadline of a transfer: a fixed part plus the time the bytes take at the
// slowest rate a fair client is held to.
std::chrono::milliseconds transfer_deadline(std::chrono::milliseconds base, std::uint64_t bytes,
                                            std::size_t bytes_per_second) {
  auto extra = bytes_per_second == 0 ? 0 : bytes * 1000 / bytes_per_second;
  return base + std::chrono::milliseconds(extra);
}

bool is_parse_error(const error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category();
}

RequestHead head_of(const Parser::value_type& message, const std::string& address) {
  RequestHead head;
  head.method = std::string(message.method_string());
  std::string_view target = message.target();
  auto question = target.find('?');
  head.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) head.query = std::string(target.substr(question + 1));
  for (const auto& field : message)
    head.headers.emplace_back(ascii_lower(field.name_string()), std::string(field.value()));
  head.client_address = address;
  head.version = message.version();
  return head;
}

}  // namespace

class Session;

// A step of a reply waiting for an action slot, with the connection it is for.
struct Waiting {
  std::shared_ptr<Session> session;
  ReplyStep step;  // empty: the first, respond() to the connection's request
};

struct Server::State {
  EventLoops& loops;
  Application& application;
  Limits limits;
  // The acceptor and its pause timer share one strand; each connection has its own.
  net::strand<net::io_context::executor_type> accepting;
  tcp::acceptor acceptor;
  net::steady_timer accept_pause;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> actions_running{0};  // slots taken
  std::atomic<std::size_t> waiting_count{0};    // waiting.size(), read without the lock

  std::mutex mutex;  // guards what follows: connections end on any I/O thread
  ConnectionCaps caps;
  std::size_t refused_lingering = 0;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::deque<Waiting> waiting;

  State(EventLoops& event_loops, Application& app, Limits l)
      : loops(event_loops),
        application(app),
        limits(l),
        accepting(net::make_strand(event_loops.next().io())),
        acceptor(accepting),
        accept_pause(accepting),
        caps(l.max_connections, l.max_connections_per_address) {}

  void accept(const std::shared_ptr<State>& self);
  void admit(const std::shared_ptr<State>& self, tcp::socket socket, EventLoops::Loop& loop);
  std::shared_ptr<Session> evict_longest_idle();
  void run_action(const std::shared_ptr<Session>& session, ReplyStep step);
  void release_slot();
};

// One client connection, from accept to close, on one event loop. Its handlers run one at a
// time on its own strand of that loop (a spare thread may join the loop). Its action runs
// on the thread that read the request when an action slot is free; otherwise it waits, and
// whoever frees a slot hands it to the connection's strand.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // How the connection counts: against the caps, among the lingering ones being
  // closed (refused ones, and those the server ends), or no more (its place was given
  // to a newcomer).
  enum class Place { Admitted, Refused, Evicted };

  Session(std::shared_ptr<Server::State> state, tcp::socket socket, EventLoops::Loop& loop, std::string address,
          Place place)
      : m_state(std::move(state)),
        m_loop(loop),
        m_socket(std::move(socket)),
        m_timer(m_socket.get_executor()),
        m_buffer(kReadBuffer),
        m_address(std::move(address)),
        m_place(place) {}

  ~Session() {
    std::lock_guard lock(m_state->mutex);
    m_state->sessions.erase(this);
    if (m_place == Place::Admitted) {
      m_state->caps.release(m_address);
    } else if (m_place == Place::Refused) {
      --m_state->refused_lingering;
    }
  }

  // Starts serving; `refused` answers a connection refused at accept and closes it.
  void start(std::optional<Refusal> refused) {
    {
      std::lock_guard lock(m_state->mutex);
      m_state->sessions.emplace(this, weak_from_this());
    }
    net::dispatch(m_socket.get_executor(), [self = shared_from_this(), refused] {
      if (refused) return self->refuse(*refused);
      self->wait_for_request();
    });
  }

  // For the server's stop, from any thread.
  void shut_on_strand() {
    net::post(m_socket.get_executor(), [self = shared_from_this()] { self->shut(); });
  }

  // When it began waiting for the first byte of a request, or 0 while it is busy.
  Clock::rep idle_since() const { return m_idle_since.load(); }

  // Ends a connection that has been idle since `since`, unless it has just woken up;
  // its place is given back at once. Any thread, with the state's mutex held.
  bool evict(Clock::rep since) {
    if (!m_idle_since.compare_exchange_strong(since, 0)) return false;
    m_place = Place::Evicted;
    m_state->caps.release(m_address);
    shut_on_strand();
    return true;
  }

 private:
  const Limits& limits() const { return m_state->limits; }

  void shut() {
    error_code ignored;
    m_timer.cancel();
    m_socket.close(ignored);
  }

  // Sets the deadline of the current phase; when it passes, the phase's pending
  // operation is cancelled and `m_timed_out` tells its handler why. The timer is
  // lazy: a deadline that moves later (the usual case, one per phase) only changes
  // a number, and the timer, when it fires early, waits on for the rest.
  void arm(std::chrono::milliseconds deadline) {
    m_timed_out = false;
    m_deadline = Clock::now() + deadline;
    if (m_timer_waits == 0 || m_deadline < m_timer.expiry()) wait_for_deadline();
  }

  void disarm() { m_deadline = Clock::time_point::max(); }

  void wait_for_deadline() {
    ++m_timer_waits;
    m_timer.expires_at(m_deadline);
    m_timer.async_wait([self = shared_from_this()](const error_code& ec) { self->on_timer(ec); });
  }

  void on_timer(const error_code& ec) {
    --m_timer_waits;
    if (ec) return;  // shut, or moved earlier: the newer wait carries on
    if (m_deadline == Clock::time_point::max()) return;
    if (Clock::now() < m_deadline) return wait_for_deadline();
    m_timed_out = true;
    error_code ignored;
    m_socket.cancel(ignored);
  }

  void wait_for_request() {
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(limits().max_head));
    // Lengths are judged against the request's own limit once its head is known.
    // (Not boost::none: this Beast compares lengths with an empty limit as larger.)
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    m_head.reset();
    if (m_buffer.size() > 0) return read_head();
    arm(limits().idle_timeout);
    m_idle_since = std::max<Clock::rep>(1, Clock::now().time_since_epoch().count());
    m_socket.async_read_some(m_buffer.prepare(kReadSome),
                             [self = shared_from_this()](const error_code& ec, std::size_t n) {
                               self->m_buffer.commit(n);
                               // Evicted while idle: its place is already someone else's.
                               bool evicted = self->m_idle_since.exchange(0) == 0;
                               // Silence or a goodbye before any byte of a request: nothing to answer.
                               if (ec || evicted) return self->shut();
                               self->read_head();
                             });
  }

  void read_head() {
    arm(limits().head_deadline);
    bhttp::async_read_header(m_socket, m_buffer, *m_parser,
                             [self = shared_from_this()](const error_code& ec, std::size_t) { self->on_head(ec); });
  }

  void on_head(const error_code& ec) {
    if (ec) {
      if (m_timed_out) return refuse(Refusal::Timeout);
      if (ec == bhttp::error::header_limit)
        return refuse(line_complete() ? Refusal::HeadTooLarge : Refusal::TargetTooLong);
      if (ec == bhttp::error::bad_content_length || ec == bhttp::error::bad_transfer_encoding) {
        return refuse(Refusal::UnclearLength);
      }
      if (is_parse_error(ec) && ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
        return refuse(Refusal::Malformed);
      }
      return shut();
    }
    m_head = head_of(m_parser->get(), m_address);
    if (auto why = framing_refusal(*m_head)) return refuse(*why);
    auto limit = m_state->application.body_limit(*m_head);
    auto length = m_parser->content_length();
    if (length && *length > limit) return refuse(Refusal::BodyTooLarge);
    if (m_parser->is_done()) return dispatch();
    m_parser->body_limit(limit);
    auto deadline = transfer_deadline(limits().body_deadline, length.value_or(limit), limits().min_body_rate);
    if (m_parser->get().version() == 11 && equals_ignore_case(m_head->header("expect"), "100-continue")) {
      arm(limits().write_deadline);
      net::async_write(m_socket, net::buffer(kContinue.data(), kContinue.size()),
                       [self = shared_from_this(), deadline](const error_code& ec, std::size_t) {
                         if (ec) return self->shut();
                         self->read_body(deadline);
                       });
      return;
    }
    read_body(deadline);
  }

  // True when the request line was read whole, so the fields are what overflowed
  // (the parser hands the line on as soon as it has it).
  bool line_complete() const { return !m_parser->get().target().empty(); }

  void read_body(std::chrono::milliseconds deadline) {
    arm(deadline);
    bhttp::async_read(m_socket, m_buffer, *m_parser,
                      [self = shared_from_this()](const error_code& ec, std::size_t) { self->on_body(ec); });
  }

  void on_body(const error_code& ec) {
    if (ec) {
      if (m_timed_out) return refuse(Refusal::Timeout);
      if (ec == bhttp::error::body_limit) return refuse(Refusal::BodyTooLarge);
      if (is_parse_error(ec) && ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
        return refuse(Refusal::Malformed);
      }
      return shut();
    }
    dispatch();
  }

  void dispatch() {
    disarm();
    auto message = m_parser->release();
    m_keep_alive = message.keep_alive();
    m_version = message.version();
    m_request.emplace();
    static_cast<RequestHead&>(*m_request) = std::move(*m_head);
    m_request->body = std::move(message.body());
    m_is_head = m_request->method == "HEAD";
    m_state->run_action(shared_from_this(), {});
  }

  // One step of the reply: the application's respond(), or a step it handed back
  // after a wait; it may block. On the strand, with an action slot held.
  Response build(const ReplyStep& step) const {
    EventLoops::InAction busy(m_loop);
    try {
      return step ? step() : m_state->application.respond(*m_request);
    } catch (const std::exception& e) {
      std::cerr << "velmora-backend: answering " << m_request->path << " failed: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "velmora-backend: answering " << m_request->path << " failed\n";
    }
    return failed_reply();
  }

  // Writes the reply, or lets the application wait for it without a slot. On the strand.
  void conclude(Response response) {
    if (!response.later) return write(std::move(response));
    // The wait's owner may call this from any thread: the next step is queued for a
    // slot from this connection's strand, like a request.
    Resume resume = [self = shared_from_this()](ReplyStep step) {
      if (!step) step = [self] { return self->failed_reply(); };
      net::post(self->m_socket.get_executor(),
                [self, step = std::move(step)]() mutable { self->m_state->run_action(self, std::move(step)); });
    };
    try {
      response.later(std::move(resume));
    } catch (...) {
      write(failed_reply());
    }
  }

  // Only reached when the application broke its contract; its refusal() words it.
  Response failed_reply() const {
    try {
      return m_state->application.refusal(Refusal::Failed, nullptr);
    } catch (...) {
      return Response{500, {}, {}, true};
    }
  }

  friend struct Server::State;

  void write(Response response) {
    m_request.reset();
    bool keep = m_keep_alive && !response.close && !m_state->stopping && ++m_served < limits().keep_alive_requests;
    send(std::move(response), keep);
  }

  void refuse(Refusal why) {
    Response response;
    try {
      response = m_state->application.refusal(why, m_head ? &*m_head : nullptr);
    } catch (...) {
      response = Response{500, {}, {}, true};
    }
    m_is_head = m_head && m_head->method == "HEAD";
    m_version = m_head ? m_parser->get().version() : 11;
    send(std::move(response), false);
  }

  void send(Response response, bool keep) {
    m_reply.emplace();
    m_reply->version(m_version);
    m_reply->result(static_cast<unsigned>(response.status));
    for (auto& [name, value] : response.headers) m_reply->insert(name, value);
    // RFC 9112 §6.3: 1xx, 204 and 304 replies end at their head, so they carry neither a
    // body nor a Content-Length; bytes after the head would be read as the next response.
    const bool bodiless = response.status < 200 || response.status == 204 || response.status == 304;
    auto& body = m_reply->body();
    if (!bodiless) body = {std::move(response.body), std::move(response.shared), std::move(response.tail)};
    auto size = body.size();
    m_reply->keep_alive(keep);
    // HTTP/1.0 closes by default, so Beast writes no "close" for it; say it anyway.
    if (!keep) m_reply->set(bhttp::field::connection, "close");
    if (!bodiless) m_reply->content_length(size);
    if (m_is_head) m_reply->body().clear();

    // The last reply's place goes back before the reply leaves, so that the client's next
    // connection, opened as soon as it reads the reply, finds it free.
    const bool lingers = !keep && leave_caps();

    arm(transfer_deadline(limits().write_deadline, size, limits().min_body_rate));
    bhttp::async_write(m_socket, *m_reply,
                       [self = shared_from_this(), keep, lingers](const error_code& ec, std::size_t) {
                         self->m_reply.reset();
                         if (ec) return self->shut();
                         if (keep) return self->wait_for_request();
                         if (lingers) return self->linger();
                         self->shut();
                       });
  }

  // Ends our side, then reads and drops what the client still sends for a while,
  // so closing does not reset the connection before the client read our answer.
  void linger() {
    error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    arm(limits().linger);
    drain();
  }

  // A connection that sent its last reply takes no more requests, so its place under the
  // caps goes back; it lingers among the lingering ones, or, when those are full, is
  // closed once the reply is written (false).
  bool leave_caps() {
    std::lock_guard lock(m_state->mutex);
    if (m_place != Place::Admitted) return true;
    m_state->caps.release(m_address);
    if (m_state->refused_lingering >= limits().max_refused_lingering) {
      m_place = Place::Evicted;
      return false;
    }
    ++m_state->refused_lingering;
    m_place = Place::Refused;
    return true;
  }

  void drain() {
    m_buffer.consume(m_buffer.size());
    m_socket.async_read_some(m_buffer.prepare(kReadSome),
                             [self = shared_from_this()](const error_code& ec, std::size_t) {
                               if (ec) return self->shut();
                               self->drain();
                             });
  }

  std::shared_ptr<Server::State> m_state;
  EventLoops::Loop& m_loop;
  tcp::socket m_socket;
  net::steady_timer m_timer;
  boost::beast::flat_buffer m_buffer;
  std::string m_address;
  Place m_place;  // guarded by the state's mutex
  std::atomic<Clock::rep> m_idle_since{0};

  Clock::time_point m_deadline = Clock::time_point::max();
  int m_timer_waits = 0;  // waits started and not yet completed
  bool m_timed_out = false;
  std::optional<Parser> m_parser;
  std::optional<RequestHead> m_head;
  // The request being answered, kept until its reply is written, however long the
  // application waits.
  std::optional<Request> m_request;
  std::optional<Reply> m_reply;
  unsigned m_version = 11;
  bool m_keep_alive = false;
  bool m_is_head = false;
  std::size_t m_served = 0;
};

void Server::State::accept(const std::shared_ptr<State>& self) {
  auto& loop = loops.next();
  acceptor.async_accept(net::make_strand(loop.io()), [self, &loop](const error_code& ec, tcp::socket socket) {
    if (self->stopping) return;
    if (ec) {
      // Out of descriptors: let some connections end before trying again.
      self->accept_pause.expires_after(kAcceptPause);
      self->accept_pause.async_wait([self](const error_code& wait) {
        if (!wait && !self->stopping) self->accept(self);
      });
      return;
    }
    self->admit(self, std::move(socket), loop);
    self->accept(self);
  });
}

void Server::State::admit(const std::shared_ptr<State>& self, tcp::socket socket, EventLoops::Loop& loop) {
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  std::string address = socket.remote_endpoint(ignored).address().to_string();
  std::optional<Refusal> refused;
  std::shared_ptr<Session> evicted;  // let go after the lock: it may be the last owner
  {
    std::lock_guard lock(mutex);
    refused = caps.admit(address);
    // A full server makes room by ending its longest-idle connection, so idle ones
    // can never lock out a client with a request to make.
    if (refused == Refusal::ServerFull && (evicted = evict_longest_idle())) refused = caps.admit(address);
    if (refused) {
      if (refused_lingering >= limits.max_refused_lingering) return;  // closed without a word
      ++refused_lingering;
    }
  }
  auto place = refused ? Session::Place::Refused : Session::Place::Admitted;
  auto session = std::make_shared<Session>(self, std::move(socket), loop, std::move(address), place);
  session->start(refused);
}

// With the mutex held. A session in the table is alive or waiting on this mutex in
// its destructor, so its idle time can be read; only a live one is evicted, and
// returned, so that the caller lets go of it once the mutex is free.
std::shared_ptr<Session> Server::State::evict_longest_idle() {
  Session* oldest = nullptr;
  Clock::rep since = 0;
  for (const auto& [session, weak] : sessions) {
    auto idle = session->idle_since();
    if (idle != 0 && (!oldest || idle < since)) {
      oldest = session;
      since = idle;
    }
  }
  if (!oldest) return nullptr;
  auto alive = sessions[oldest].lock();
  if (!alive || !alive->evict(since)) return nullptr;
  return alive;
}

// Called on the session's strand. Runs the step here and now when a slot is
// free, so the common road needs no hand-over between threads and no lock. A slot
// that frees while requests wait goes to them, off this strand, so this
// connection's reply is not held up behind theirs.
void Server::State::run_action(const std::shared_ptr<Session>& session, ReplyStep step) {
  if (stopping) return;
  if (actions_running.fetch_add(1) < limits.action_slots) {
    session->conclude(session->build(step));
    release_slot();
    return;
  }
  actions_running.fetch_sub(1);
  {
    std::lock_guard lock(mutex);
    waiting.push_back(Waiting{session, std::move(step)});
    ++waiting_count;
  }
  // Every slot may have been given back between the count above and the queueing.
  if (actions_running.fetch_add(1) < limits.action_slots) {
    release_slot();
  } else {
    actions_running.fetch_sub(1);
  }
}

// Gives the held slot to the oldest waiting request, or back. A request queued
// while the slot goes back is picked up by whoever can take a slot again.
void Server::State::release_slot() {
  for (;;) {
    if (waiting_count.load() > 0 && !stopping) {
      auto next = std::make_shared<Waiting>();
      {
        std::lock_guard lock(mutex);
        if (!waiting.empty()) {
          *next = std::move(waiting.front());
          waiting.pop_front();
          --waiting_count;
        }
      }
      if (next->session) {
        // Runs on the waiting connection's strand, with the slot handed on; `next` holds its
        // session, which holds this state alive.
        auto& session = *next->session;
        net::post(session.m_socket.get_executor(), [this, next] {
          next->session->conclude(next->session->build(next->step));
          release_slot();
        });
        return;
      }
    }
    actions_running.fetch_sub(1);
    if (waiting_count.load() == 0 || stopping) return;
    if (actions_running.fetch_add(1) >= limits.action_slots) {
      actions_running.fetch_sub(1);  // a slot holder will hand its slot on
      return;
    }
  }
}

Server::Server(EventLoops& loops, Application& application, Limits limits)
    : m_state(std::make_shared<State>(loops, application, limits)) {}

Server::~Server() {
  // Connections still queued on the loops keep the state alive; by now no thread
  // runs them, so the acceptor is closed here directly.
  m_state->stopping = true;
  error_code ignored;
  m_state->acceptor.close(ignored);
}

Result<std::uint16_t> Server::listen(const std::string& host, std::uint16_t port) {
  auto where = host + ":" + std::to_string(port);
  error_code ec;
  auto address = net::ip::make_address(host, ec);
  if (ec) return Error{"Cannot listen on " + where + ": " + ec.message() + "."};
  tcp::endpoint endpoint(address, port);
  auto& acceptor = m_state->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    error_code ignored;
    acceptor.close(ignored);
    return Error{"Cannot listen on " + where + ": " + ec.message() + "."};
  }
  auto bound = acceptor.local_endpoint(ec).port();
  m_state->accept(m_state);
  return bound;
}

void Server::stop() {
  m_state->stopping = true;
  net::post(m_state->accepting, [state = m_state] {
    error_code ignored;
    state->acceptor.close(ignored);
    state->accept_pause.cancel();
  });
  std::vector<std::shared_ptr<Session>> open;
  std::deque<Waiting> dropped;
  {
    std::lock_guard lock(m_state->mutex);
    dropped.swap(m_state->waiting);
    m_state->waiting_count = 0;
    for (const auto& [session, weak] : m_state->sessions) {
      if (auto alive = weak.lock()) open.push_back(std::move(alive));
    }
  }
  for (auto& session : open) session->shut_on_strand();
}

}  // namespace velmora::backend::httpd

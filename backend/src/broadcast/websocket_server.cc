/*
 * Accepts TCP clients, upgrades them to websockets and passes their messages to the handlers. Each
 * accepted socket goes through the connection caps; an admitted one is upgraded, gets an id and
 * then reads in a loop, while a refused one gets a 503 or is dropped. Outgoing frames wait in a
 * queue per connection, written one at a time. Pending asynchronous operations own the
 * connections, so one is destroyed, and its place given back, when its last operation ends. The
 * stopped flag, set once, keeps completions from starting new work or calling handlers.
 */
#include "broadcast/websocket_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "httpd/connection_caps.h"

namespace velmora::backend {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;

// The upgrade request, and later the closing handshake, must finish within this.
constexpr std::chrono::seconds kHandshakeDeadline{10};
// After the process runs out of descriptors, accepting pauses this long.
constexpr std::chrono::milliseconds kAcceptPause{100};

// One faulty handler run must never end the loop.
template <class F>
void guarded(F&& body) {
  // An exception leaving a completion handler would come out of io_context::run() on that thread.
  // Swallowing it here also lets the caller go on to its next step, such as starting the next read
  // or tick.
  try {
    body();
  } catch (...) {
  }
}

}  // namespace

class WebsocketConnection;

// Everything of the server runs on one strand, so the protocol's state needs no
// locks however many threads run the loop.
struct WebsocketServer::State {
  net::io_context& loop;
  WebsocketHandlers handlers;
  WebsocketLimits limits;
  std::chrono::milliseconds tick_interval;
  // Declared before the acceptor and the timers, which are constructed from it: members are
  // initialised in declaration order.
  net::strand<net::io_context::executor_type> strand;
  tcp::acceptor acceptor;
  net::steady_timer accept_pause;
  net::steady_timer ticker;
  // Plain pointers that own nothing: a connection adds itself in its constructor and removes
  // itself in its destructor.
  std::unordered_set<WebsocketConnection*> connections;          // from accept to close
  std::unordered_map<ConnectionId, WebsocketConnection*> by_id;  // opened ones
  httpd::ConnectionCaps caps;                                    // the admitted ones
  std::size_t refused = 0;                                       // refused ones being answered
  // Starts at 1 because an id of 0 marks a connection that has not opened.
  ConnectionId next_id = 1;
  bool started = false;
  bool stopped = false;

  State(net::io_context& l, WebsocketHandlers h, WebsocketLimits lim, std::chrono::milliseconds interval)
      : loop(l),
        handlers(std::move(h)),
        limits(lim),
        tick_interval(interval),
        strand(net::make_strand(l)),
        acceptor(strand),
        accept_pause(strand),
        ticker(strand),
        caps(lim.max_connections, lim.max_connections_per_address) {}

  void accept(const std::shared_ptr<State>& self);
  void admit(const std::shared_ptr<State>& self, tcp::socket socket);
  void schedule_tick(const std::shared_ptr<State>& self);
  void shut_down();
};

// One client: the upgrade request, the handshake, then a read loop and a queue of
// outgoing frames (the stream takes one write at a time). All on the server's strand.
class WebsocketConnection : public std::enable_shared_from_this<WebsocketConnection> {
 public:
  // Why a connection is refused, or nothing for an admitted one.
  enum class Refused { No, Address, Server };

  WebsocketConnection(std::shared_ptr<WebsocketServer::State> state, tcp::socket socket, std::string address,
                      Refused refused)
      : m_state(std::move(state)), m_ws(std::move(socket)), m_address(std::move(address)), m_refused(refused) {
    m_state->connections.insert(this);
  }

  // Runs when the last pending operation lets go of its reference. It gives back what admit()
  // took: the place in the caps for an admitted connection, or the count in refused for one being
  // turned away.
  ~WebsocketConnection() {
    m_state->connections.erase(this);
    // gone() may have removed the id already; ids only count up, so a second erase finds nothing.
    if (m_id != 0) m_state->by_id.erase(m_id);
    if (m_refused == Refused::No) {
      m_state->caps.release(m_address);
    } else {
      --m_state->refused;
    }
  }

  void start() {
    // This one deadline also covers sending the 503, since refuse() does not change it.
    beast::get_lowest_layer(m_ws).expires_after(kHandshakeDeadline);
    // The request is read as plain HTTP below the websocket stream, for refused clients too, so
    // that a refusal can be an ordinary HTTP response and the target is known before the
    // handshake.
    bhttp::async_read(beast::get_lowest_layer(m_ws), m_buffer, m_request,
                      [self = shared_from_this()](const error_code& ec, std::size_t) {
                        if (self->m_refused != Refused::No) return self->refuse(ec);
                        self->on_request(ec);
                      });
  }

  // The text is copied into the queue because the write ends after this call returns. If a write
  // is under way, its completion picks the new entry up.
  void send(const std::string& text) {
    if (m_closing) return;
    m_queue.push_back(Outgoing{text, std::nullopt});
    if (!m_writing) write_next();
  }

  // The close frame queues behind texts already waiting, so they go out first. Setting m_closing
  // makes it the last entry: later calls of send() and close() do nothing.
  void close(std::uint16_t code, const std::string& reason) {
    if (m_closing) return;
    m_closing = true;
    m_queue.push_back(Outgoing{{}, websocket::close_reason(static_cast<websocket::close_code>(code), reason)});
    if (!m_writing) write_next();
  }

  // For the server's stop: opened connections say goodbye, the others just end.
  void stop() {
    // Without an id there is no open websocket to send a close frame on. Closing the TCP stream
    // instead makes the pending operation fail, and its handler then lets the connection go.
    if (m_id != 0) return close(websocket::close_code::going_away, "Server stopping");
    beast::get_lowest_layer(m_ws).close();
  }

 private:
  struct Outgoing {
    std::string text;
    std::optional<websocket::close_reason> close;  // set: a close frame instead of text
  };

  // The upgrade request was read (or not): a 503 says why there is no websocket, then
  // the connection ends.
  void refuse(const error_code& ec) {
    // Returning without starting another operation drops the last reference, which destroys the
    // connection.
    if (ec || m_state->stopped) return;
    // The response is a member because async_write uses it until the write completes.
    m_refusal.emplace(bhttp::status::service_unavailable, m_request.version());
    m_refusal->set(bhttp::field::server, "velmora-backend");
    m_refusal->set(bhttp::field::content_type, "text/plain; charset=utf-8");
    m_refusal->set(bhttp::field::retry_after, "5");
    m_refusal->body() = m_refused == Refused::Address
                            ? "Too many broadcast connections are open from your address. Close some and try again.\n"
                            : "The broadcast service has too many connections open. Please try again soon.\n";
    m_refusal->keep_alive(false);
    m_refusal->set(bhttp::field::connection, "close");
    // Derives Content-Length from the body, so it must come after the body is set.
    m_refusal->prepare_payload();
    bhttp::async_write(beast::get_lowest_layer(m_ws), *m_refusal,
                       [self = shared_from_this()](const error_code&, std::size_t) {
                         error_code ignored;
                         auto& socket = beast::get_lowest_layer(self->m_ws).socket();
                         socket.shutdown(tcp::socket::shutdown_send, ignored);
                         socket.close(ignored);
                       });
  }

  void on_request(const error_code& ec) {
    if (ec || m_state->stopped) return;
    // The TCP stream's own timer is switched off before the websocket stream's timeouts take over;
    // left running, it would cut the connection after ten seconds.
    beast::get_lowest_layer(m_ws).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kHandshakeDeadline;
    timeouts.idle_timeout = websocket::stream_base::none();  // the protocol's own pings watch for silence
    timeouts.keep_alive_pings = false;
    m_ws.set_option(timeouts);
    m_ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(bhttp::field::server, "velmora-backend"); }));
    m_ws.read_message_max(m_state->limits.max_message);
    // Each message goes out as a single frame.
    m_ws.auto_fragment(false);
    m_ws.async_accept(m_request, [self = shared_from_this()](const error_code& accepted) {
      if (accepted || self->m_state->stopped) return;
      self->opened();
    });
  }

  // The id is registered before the handler runs, so the handler can already send to it or close
  // it. The first read starts afterwards, so no message is reported before the opening.
  void opened() {
    m_id = m_state->next_id++;
    m_state->by_id.emplace(m_id, this);
    // target() is a view into the request, so it is copied before the request is emptied.
    std::string target(m_request.target());
    m_request = {};
    guarded([&] { m_state->handlers.opened(m_id, target); });
    read();
  }

  // Handles one message per round and starts the next read only after the handler has returned.
  // After a stop it goes on reading without reporting messages, until the closing handshake or a
  // failure ends the loop with an error.
  void read() {
    m_ws.async_read(m_buffer, [self = shared_from_this()](const error_code& ec, std::size_t) {
      if (ec) return self->gone();
      std::string payload = beast::buffers_to_string(self->m_buffer.data());
      self->m_buffer.consume(self->m_buffer.size());
      Payload kind = self->m_ws.got_text() ? Payload::Text : Payload::Binary;
      if (!self->m_state->stopped) guarded([&] { self->m_state->handlers.received(self->m_id, payload, kind); });
      self->read();
    });
  }

  // The read loop ended: the peer closed, broke the protocol or went away.
  void gone() {
    // The id goes first, so a send() from the closed handler finds nothing and is dropped.
    m_state->by_id.erase(m_id);
    if (!m_state->stopped) guarded([&] { m_state->handlers.closed(m_id); });
  }

  // Works through the queue, one operation at a time. If a handler sends three texts in a row, the
  // first starts a write and two wait; each completion removes one and starts the next, and the
  // empty queue finally clears m_writing.
  void write_next() {
    if (m_queue.empty()) {
      m_writing = false;
      return;
    }
    m_writing = true;
    // The entry stays at the front until its operation completes, because the write buffer points
    // into its text. Adding to the back of a deque leaves references to its elements valid.
    auto& next = m_queue.front();
    if (next.close) {
      m_ws.async_close(*next.close, [self = shared_from_this()](const error_code&) {
        // The read loop sees the end of the connection and reports it.
        self->m_queue.clear();
        self->m_writing = false;
      });
      return;
    }
    m_ws.text(true);
    m_ws.async_write(net::buffer(next.text), [self = shared_from_this()](const error_code& ec, std::size_t) {
      self->m_queue.pop_front();
      if (ec) {
        // A connection that is going away simply misses the rest.
        self->m_queue.clear();
        self->m_writing = false;
        return;
      }
      self->write_next();
    });
  }

  std::shared_ptr<WebsocketServer::State> m_state;
  websocket::stream<beast::tcp_stream> m_ws;
  beast::flat_buffer m_buffer;
  bhttp::request<bhttp::empty_body> m_request;
  std::optional<bhttp::response<bhttp::string_body>> m_refusal;
  std::string m_address;
  Refused m_refused;
  ConnectionId m_id = 0;  // 0 until the handshake is done
  std::deque<Outgoing> m_queue;
  bool m_writing = false;
  bool m_closing = false;
};

void WebsocketServer::State::accept(const std::shared_ptr<State>& self) {
  // Passing the strand gives each accepted socket that executor, so the connection's completions
  // run on it too.
  acceptor.async_accept(strand, [self](const error_code& ec, tcp::socket socket) {
    if (self->stopped) return;
    // Any accept error takes this pause, not only a shortage of descriptors.
    if (ec) {
      // Out of descriptors: let some connections end before trying again.
      self->accept_pause.expires_after(kAcceptPause);
      self->accept_pause.async_wait([self](const error_code& wait) {
        if (!wait && !self->stopped) self->accept(self);
      });
      return;
    }
    self->admit(self, std::move(socket));
    self->accept(self);
  });
}

void WebsocketServer::State::admit(const std::shared_ptr<State>& self, tcp::socket socket) {
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  std::string address = socket.remote_endpoint(ignored).address().to_string();
  auto why = WebsocketConnection::Refused::No;
  // An empty result means admitted. The connection's destructor makes the matching release().
  if (auto full = caps.admit(address)) {
    // Returning destroys the socket, which closes it. With max_refused at 2, a third refusal ends
    // here while two are still being answered.
    if (refused >= limits.max_refused) return;  // closed without a word
    ++refused;
    why = *full == httpd::Refusal::AddressFull ? WebsocketConnection::Refused::Address
                                               : WebsocketConnection::Refused::Server;
  }
  // The temporary pointer is gone after this line; the read begun by start() holds the connection
  // from then on. shared_from_this() does not work inside a constructor, hence the separate call.
  std::make_shared<WebsocketConnection>(self, std::move(socket), std::move(address), why)->start();
}

// The timer is set again only after the handler returns, so ticks never overlap: with an interval
// of 1000 ms and a handler taking 200 ms, they start about 1200 ms apart.
void WebsocketServer::State::schedule_tick(const std::shared_ptr<State>& self) {
  ticker.expires_after(tick_interval);
  ticker.async_wait([self](const error_code& ec) {
    if (ec || self->stopped) return;
    guarded([&] { self->handlers.tick(); });
    self->schedule_tick(self);
  });
}

WebsocketServer::WebsocketServer(net::io_context& loop, WebsocketHandlers handlers, WebsocketLimits limits,
                                 std::chrono::milliseconds tick_interval)
    : m_state(std::make_shared<State>(loop, std::move(handlers), limits, tick_interval)) {}

// No thread runs the loop any more, so the strand is not needed to stop.
WebsocketServer::~WebsocketServer() { m_state->shut_down(); }

std::uint16_t WebsocketServer::start(const std::string& host, std::uint16_t port) {
  if (m_state->started) throw std::logic_error("The broadcast server was already started.");
  const std::string where = host + ":" + std::to_string(port);

  error_code ec;
  tcp::resolver resolver(m_state->loop);
  const auto results = resolver.resolve(host, std::to_string(port), ec);
  if (ec || results.empty()) {
    throw std::runtime_error("Could not resolve the broadcast address " + where + ": " + ec.message());
  }
  auto& acceptor = m_state->acceptor;
  // Only the first resolved address is tried.
  const auto endpoint = results.begin()->endpoint();
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if those before it succeeded, so ec still holds the first error when it is
  // checked below.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  // Asks the socket for its port, since a requested port of 0 is replaced by one the system picks.
  const auto bound = ec ? tcp::endpoint() : acceptor.local_endpoint(ec);
  if (ec) {
    error_code ignored;
    acceptor.close(ignored);
    throw std::runtime_error("Could not listen for broadcasts on " + where + ": " + ec.message());
  }

  // Set only once listening works, so a start() that threw can be tried again.
  m_state->started = true;
  m_state->accept(m_state);
  m_state->schedule_tick(m_state);
  return bound.port();
}

void WebsocketServer::State::shut_down() {
  if (!started || stopped) return;
  // Set before anything is cancelled, so that the completions this causes see it and neither start
  // again nor call a handler.
  stopped = true;
  error_code ignored;
  ticker.cancel();
  accept_pause.cancel();
  acceptor.close(ignored);
  std::vector<WebsocketConnection*> open(connections.begin(), connections.end());
  for (WebsocketConnection* connection : open) connection->stop();
}

void WebsocketServer::stop() {
  net::dispatch(m_state->strand, [state = m_state] { state->shut_down(); });
}

void WebsocketServer::post(std::function<void()> task) {
  // The flag is checked when the task runs, not when it is posted. post() never runs the task
  // inline, so even on the strand it waits until the current handler has returned.
  net::post(m_state->strand, [state = m_state, task = std::move(task)] {
    if (!state->stopped) guarded([&] { task(); });
  });
}

// Reads by_id without a lock, so it must run on the strand. An id that has closed or never existed
// is ignored.
void WebsocketServer::send(ConnectionId id, const std::string& text) {
  const auto found = m_state->by_id.find(id);
  if (found != m_state->by_id.end()) found->second->send(text);
}

void WebsocketServer::close(ConnectionId id, std::uint16_t code, const std::string& reason) {
  const auto found = m_state->by_id.find(id);
  if (found != m_state->by_id.end()) found->second->close(code, reason);
}

}  // namespace velmora::backend

/*
 * Builds a reply as one string of bytes, ready to send. encode_reply asks choose_framing for
 * length or chunked, writes the status line and matching headers, and adds the body unless
 * body_omitted rules it out. choose_framing weighs the HTTP version, the status, the client's TE
 * preferences as sorted by read_te, and last the body size.
 */
#include "agent/reply_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "base/ascii.h"
#include "base/project_version.h"
#include "http/response_capture.h"

namespace velmora::agent {

const std::string_view kServerToken = "velmora-agent/" VELMORA_VERSION;

namespace {

struct TeEntry {
  std::string coding;
  double quality = 1.0;
};

// RFC 9110 §12.4.2: qvalue, 0 to 1 with up to three decimals; anything else counts as 0.
double read_quality(std::string_view text) {
  // Five characters are a digit, a point and three decimals. "0.75" adds up 0, 0.7 and 0.05; "1.5"
  // has the right shape but ends above 1 and counts as 0.
  if (text.empty() || text.size() > 5 || (text[0] != '0' && text[0] != '1')) return 0.0;
  double value = text[0] - '0';
  if (text.size() == 1) return value;
  if (text[1] != '.') return 0.0;
  double scale = 0.1;
  for (char c : text.substr(2)) {
    if (c < '0' || c > '9') return 0.0;
    value += (c - '0') * scale;
    scale /= 10;
  }
  return value > 1.0 ? 0.0 : value;
}

// Splits on commas, then on semicolons: "identity;q=0.5, chunked" gives chunked at 1.0 before
// identity at 0.5. Items without a coding are dropped, and parameters other than q are ignored.
std::vector<TeEntry> read_te(std::string_view value) {
  std::vector<TeEntry> entries;
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    TeEntry entry;
    const auto semicolon = item.find(';');
    entry.coding = ascii_lower(trim_ows(item.substr(0, semicolon)));
    std::string_view params = semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
    while (!params.empty()) {
      const auto next = params.find(';');
      const std::string_view param = trim_ows(params.substr(0, next));
      params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
      if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
        entry.quality = read_quality(trim_ows(param.substr(2)));
      }
    }
    if (!entry.coding.empty()) entries.push_back(std::move(entry));
  }
  // Stable, so codings of equal quality keep the client's order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TeEntry& a, const TeEntry& b) { return a.quality > b.quality; });
  return entries;
}

bool has_header(const Reply& reply, std::string_view name) { return find_header(reply.headers, name) != nullptr; }

void append_header(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

bool body_omitted(const ReplyContext& context, std::uint16_t status) {
  return context.head_request || (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Each chunk is its size in hex, CR LF, the data, CR LF: 20000 bytes go out as chunks of 2000,
// 2000 and e20 (8192, 8192 and 3616). An empty body skips the loop, because a chunk of size 0
// marks the end.
void append_chunked(std::string& out, std::string_view body) {
  char size[20];
  while (!body.empty()) {
    const std::size_t take = std::min(body.size(), kMaxChunk);
    const auto end = std::to_chars(size, size + sizeof size, take, 16).ptr;
    out.append(size, end).append("\r\n").append(body.substr(0, take)).append("\r\n");
    body.remove_prefix(take);
  }
  out.append("0\r\n\r\n");
}

}  // namespace

Reply empty_reply(std::uint16_t status) { return Reply{status, {}, {}}; }

Reply text_reply(std::string text) {
  return Reply{200, {Header{"Content-Type", "text/plain; charset=UTF-8"}}, std::move(text)};
}

// An existing Content-Type is overwritten where it stands, so the reply names one type; other
// names may repeat.
void add_header(Reply& reply, Header header) {
  if (equals_ignore_case(header.name, "Content-Type")) {
    for (Header& existing : reply.headers) {
      if (equals_ignore_case(existing.name, "Content-Type")) {
        existing.value = std::move(header.value);
        return;
      }
    }
  }
  reply.headers.push_back(std::move(header));
}

// The name tables do not change with the locale, as strftime's names do, and gmtime_r fills a
// local tm, so threads replying at the same time do not share a buffer.
std::string imf_fixdate(std::chrono::system_clock::time_point when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// The rules apply in this order: HTTP/1.0 and older do not know chunked, a 1xx or 204 has no body
// to chunk, then the client's best-rated TE coding that is known here, then size. Without TE,
// 32767 bytes go by length and 32768 go chunked.
Framing choose_framing(const ReplyContext& context, std::uint16_t status, std::size_t body_size) {
  if (context.major == 0 || (context.major == 1 && context.minor == 0)) return Framing::Length;
  if (status < 200 || status == 204) return Framing::Length;
  if (context.te) {
    for (const TeEntry& entry : read_te(*context.te)) {
      if (entry.quality <= 0.0) continue;
      if (entry.coding == "chunked") return Framing::Chunked;
      if (entry.coding == "identity") return Framing::Length;
    }
  }
  return body_size >= kChunkedThreshold ? Framing::Chunked : Framing::Length;
}

std::string encode_reply(const Reply& reply, const ReplyContext& context, std::string_view date) {
  const Framing framing = choose_framing(context, reply.status, reply.body.size());
  std::string out;
  // A full chunk adds 8 bytes: "2000", its CR LF and the CR LF after the data.
  out.reserve(256 + reply.body.size() + reply.body.size() / kMaxChunk * 8);
  out.append("HTTP/")
      .append(1, static_cast<char>('0' + context.major))
      .append(".")
      .append(1, static_cast<char>('0' + context.minor))
      .append(" ")
      .append(std::to_string(reply.status))
      .append(" ")
      .append(velmora::reason_phrase(reply.status))
      .append("\r\n");
  if (!has_header(reply, "Server")) append_header(out, "Server", kServerToken);
  if (!has_header(reply, "Date")) append_header(out, "Date", date);
  for (const Header& header : reply.headers) append_header(out, header.name, header.value);
  // A framing header is added whatever reply.headers holds, so a Reply must not bring its own.
  if (framing == Framing::Chunked) {
    append_header(out, "Transfer-Encoding", "chunked");
  } else {
    append_header(out, "Content-Length", std::to_string(reply.body.size()));
  }
  out.append("\r\n");
  // The headers above still describe the body, so a HEAD reply states the length or coding without
  // sending the bytes.
  if (body_omitted(context, reply.status)) return out;
  if (framing == Framing::Chunked) {
    append_chunked(out, reply.body);
  } else {
    out.append(reply.body);
  }
  return out;
}

}  // namespace velmora::agent

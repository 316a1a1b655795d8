/*
 * Builds three fixed HTML pages from text held in the code. site_page picks the title and body for
 * a path and hands them to page, which wraps them in one shared document with its style inline, so
 * they load no other file.
 */
#include "pages/site_pages.h"

namespace velmora::backend {

namespace {

// The title goes in twice, before the site's name in the head and as the h1 heading. Both
// arguments are inserted as markup without escaping, so callers pass text that is already valid
// HTML.
std::string page(std::string_view title, std::string_view body) {
  return std::string(
             "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>") +
         std::string(title) +
         " · Velmora</title><style>body{font:16px/1.6 system-ui,sans-serif;max-width:42rem;margin:3rem auto;"
         "padding:0 1.5rem;color:#E5E7EB;background:#0B0F1A}a{color:#93C5FD}</style></head><body><h1>" +
         std::string(title) + "</h1>" + std::string(body) + "</body></html>\n";
}

}  // namespace

// The path is compared whole: "/terms" matches, "/terms/" and "/terms?x=1" give nullopt.
std::optional<std::string> site_page(std::string_view path) {
  if (path == "/terms") {
    return page("Terms of service",
                "<p>Velmora is provided as it is, free for everyone. Use it for lawful work only, keep your "
                "credentials to yourself, and do not use the service to attack or overload other systems.</p>"
                "<p>Workspaces belong to their owners; members act within the role they were given.</p>");
  }
  if (path == "/privacy") {
    return page("Privacy policy",
                "<p>Velmora keeps your name, e-mail address and the work you store in your workspaces. "
                "Passwords are kept only as salted hashes, and sign-in tokens only as digests.</p>"
                "<p>Your data is shared only with the members of the workspaces you put it in.</p>");
  }
  if (path == "/help") {
    return page("Help",
                "<p>Create a free account, verify your e-mail address from the link we send, and sign in. "
                "Your personal workspace is ready at once; create a team workspace to invite people.</p>"
                "<p>Forgot your password? Use \"Forgot password?\" on the sign-in page.</p>");
  }
  return std::nullopt;
}

}  // namespace velmora::backend

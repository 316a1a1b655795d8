// One WebKitWebDriver session on the automation program, for window tests that drive the page
// the way a user does. The browser program and its arguments are the test's choice.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "test_process.h"

namespace velmora::testing {

class WebDriverSession {
 public:
  // Starts WebKitWebDriver with `env` and opens a session on `binary`; ready() tells whether
  // the page came up with the desktop interface.
  WebDriverSession(const std::string& binary, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& home);
  ~WebDriverSession();
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;

  bool ready() const { return !m_session.empty(); }

  // The value of a synchronous script, or {"driver_error": ...} when the driver did not answer
  // or answered with an error.
  nlohmann::json execute(const std::string& script);

  // The value of `script` once `reached` holds for it within the time-out, else the last one
  // seen; a driver error never counts as reached.
  nlohmann::json wait_for(const std::string& script, const std::function<bool(const nlohmann::json&)>& reached,
                          std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // The value an async script body passes to done(value).
  nlohmann::json execute_async(const std::string& body);

  // The page's own invoke: {"ok": value} or {"error": value, "type": typeof value}.
  nlohmann::json invoke(const std::string& command, const nlohmann::json& args);

  // Clicks the one element the XPath finds, through the driver's own pointer; false when none.
  bool click(const std::string& xpath);

  // Clears the one element the XPath finds and types `text` into it; false when none.
  bool type(const std::string& xpath, const std::string& text);

  // Types `text` into the one element the XPath finds where its caret stands, without clearing
  // it first (an editor that draws its own content); false when none.
  bool keys(const std::string& xpath, const std::string& text);

  // Loads `url` in the window, as when a link is opened; false when the driver refused.
  bool go(const std::string& url);

 private:
  nlohmann::json post(const std::string& path, const nlohmann::json& body);

  int m_port;
  Process m_driver;
  httplib::Client m_client;
  std::string m_session;
};

}  // namespace velmora::testing

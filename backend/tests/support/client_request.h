// The request record a client sends with request_prepare, request_send and
// request_history_store: a GET of `url`, its other parts given or empty.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace velmora::backend::testing {

inline nlohmann::json client_request(const std::string& url, nlohmann::json headers = nlohmann::json::array(),
                                     nlohmann::json auth = {{"type", "inherit"}},
                                     nlohmann::json body = {{"mode", "none"}}) {
  return {{"method", "get"},
          {"url", url},
          {"params", nlohmann::json::array()},
          {"headers", std::move(headers)},
          {"auth", std::move(auth)},
          {"body", std::move(body)},
          {"scripts", {{"pre", ""}, {"test", ""}}}};
}

}  // namespace velmora::backend::testing

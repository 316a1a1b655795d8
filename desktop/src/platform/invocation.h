// One IPC call from the page, as the webview layer hands it to the command handler.
//
// The call carries the command name, the already parsed argument object, the application
// handle and a reply that answers the page once. A Reply may be used from any thread: its
// answer travels to the GTK main thread through the layer's one dispatch function. A result
// travels as JSON text that the page parses; one long text member of it may travel beside
// the JSON instead of escaped inside it, so that a large body is neither escaped, copied nor
// parsed on the way.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "context/app_context.h"

namespace velmora::platform {

// A text member of a result's top-level object, carried beside the result's JSON: the JSON
// holds null under `member`, and the page finds `text` (valid UTF-8) in its place.
struct LongText {
  std::string member;
  std::string text;
};

class Reply {
 public:
  enum class Outcome { Resolve, Reject };
  // Receives the one answer: JSON text to resolve with (and its long text member, if any), or
  // the plain error text to reject with.
  using Sink = std::function<void(Outcome, std::string, std::optional<LongText>)>;

  explicit Reply(Sink sink);

  // The first answer wins; later ones are dropped.
  void resolve(std::string json, std::optional<LongText> long_text = std::nullopt) const;
  void reject(std::string text) const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// What a command may know of the running application: its context and its plugins' state.
class AppHandle {
 public:
  AppHandle(const AppContext& context, const std::map<std::string, std::shared_ptr<const void>>& plugins)
      : m_context(&context), m_plugins(&plugins) {}

  const AppContext& context() const { return *m_context; }

  // The state the named plugin made when the application was built; null when absent.
  template <class T>
  const T* plugin_state(const std::string& name) const {
    const auto it = m_plugins->find(name);
    return it == m_plugins->end() ? nullptr : static_cast<const T*>(it->second.get());
  }

 private:
  const AppContext* m_context;
  const std::map<std::string, std::shared_ptr<const void>>* m_plugins;
};

struct Invocation {
  std::string command;
  nlohmann::json args;
  AppHandle app;
  Reply reply;
};

// true: the handler took the call and will answer it; false: the layer answers "not found".
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace velmora::platform

// The webview layer over GTK 3 and WebKitGTK 4.1: the only file that talks to WebKit.
//
// Everything here runs on the GTK main thread. Answers from command tasks arrive through
// dispatch() (platform/main_thread.h); nothing else crosses threads.
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "platform/app_origin.h"
#include "platform/builder.h"
#include "platform/download_names.h"
#include "platform/framework_ops.h"
#include "platform/log_silence.h"
#include "platform/main_thread.h"
#include "platform/window_queries_gtk.h"

namespace velmora::platform {

namespace {

// One open window. Signal handlers receive this record's address as their data, so it must not
// move: Runtime holds it through a unique_ptr, and on_window_destroy() frees it. The window and
// view pointers hold no reference of their own.
struct WindowRecord {
  App::Runtime* runtime = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<HostQueries> host;
};

// A page call's WebKit reply, released on the main thread whichever thread drops it last.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

// Takes a reference on both objects so that a command can answer after the message handler has
// returned. The last owner may go away on a worker thread, so the deleter sends the release
// through dispatch() instead of touching WebKit objects there.
std::shared_ptr<PendingReply> hold_reply(WebKitScriptMessageReply* reply, JSCContext* js) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  return std::shared_ptr<PendingReply>(new PendingReply{reply, js}, [](PendingReply* pending) {
    dispatch([pending] {
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->js);
      delete pending;
    });
  });
}

// Where the page fetches the long text of an answer: this path and the text's token.
constexpr std::string_view kHandedBodyPath = "/.answer-text/";
constexpr guint kHandedBodyLifeSeconds = 60;

// Draws 16 random bytes and returns them as hex text, which can stand in a script string or a URL
// path without escaping.
std::string random_token() {
  std::random_device device;
  std::string bytes(16, '\0');
  for (char& byte : bytes) byte = static_cast<char>(device());
  return hex_encode(bytes);
}

// A missing property and one that is not a string both give an empty text, so a call with a number
// as its "cmd" arrives as an empty command name.
std::string string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (value && jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  if (value) g_object_unref(value);
  return text;
}

// A call without arguments, or with null or undefined ones, gets an empty object, so handlers need
// no separate case for it. Anything else goes through JSON text from the JavaScript engine into
// the parser.
Result<nlohmann::json> args_property(JSCValue* object) {
  JSCValue* value = jsc_value_object_get_property(object, "args");
  if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
    if (value) g_object_unref(value);
    return nlohmann::json::object();
  }
  char* raw = jsc_value_to_json(value, 0);
  g_object_unref(value);
  if (!raw) return Error{"The call's arguments are not JSON."};
  // The false turns parser exceptions off; bad input comes back as a discarded value, which is
  // tested below after the text is freed.
  nlohmann::json args = nlohmann::json::parse(raw, nullptr, false);
  g_free(raw);
  if (args.is_discarded()) return Error{"The call's arguments are not JSON."};
  return args;
}

// Decodes the icon's PNG bytes and returns a reference the caller owns, or null when decoding
// fails, in which case the window simply gets no icon of its own.
GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, icon.png.data(), icon.png.size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the image and is released below, so the result needs its own reference.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    g_warning("The window icon could not be loaded: %s", error ? error->message : "unknown error");
    // A loader must be closed before its last reference goes, also after a failed write.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  if (error) g_error_free(error);
  g_object_unref(loader);
  return pixbuf;
}

// GLib returns null when the user has no download folder configured; the home folder's "Downloads"
// is used then.
std::filesystem::path download_folder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// The page's start-up script runs once; compiling the functions it ran a few hundred times
// (a call counts 15 towards the threshold, a loop's turn 1) kept about 10 MB of machine code,
// its data and the compiler's own code in the web process for good. At this threshold nothing of
// the start-up is compiled; a function passes it after about 7,000 calls, a loop over a large
// body within a moment. Read by the web processes from their environment, so set
// before the first one starts and before any thread that could read the environment; a value
// the user set wins.
void compile_less_startup_script() {
  for (const char* name : {"JSC_thresholdForJITAfterWarmUp", "JSC_thresholdForJITSoon"})
    g_setenv(name, "100000", FALSE);
}

}  // namespace

// The state shared by all windows and WebKit callbacks of one App. Callbacks, timers and pending
// replies keep its plain address, so it stays in one heap allocation while the App around it may
// be moved, and it has to outlive them all.
struct App::Runtime {
  AppContext context;
  std::map<std::string, std::shared_ptr<const void>> plugin_states;
  SetupHook setup = nullptr;
  CommandHandler handler;
  WebviewOverrides overrides;
  // Made once per run. open_window() writes it into the page's interface script and on_call()
  // compares it with the token each message brings.
  std::string bridge_token = random_token();
  WebKitWebContext* web = nullptr;
  std::vector<std::unique_ptr<WindowRecord>> windows;
  // Shared with each window's host queries, so a window opened or closed later shows up in lists
  // already handed out.
  std::shared_ptr<std::vector<std::string>> labels = std::make_shared<std::vector<std::string>>();
  GdkPixbuf* icon = nullptr;

  void create_windows();
  void open_window(const WindowConfig& config);
  void on_call(WindowRecord& record, JSCValue* message, WebKitScriptMessageReply* reply);
  void answer(const PendingReply& pending, Reply::Outcome outcome, const std::string& payload,
              std::optional<LongText> long_text);
  void serve(WebKitURISchemeRequest* request);
  void serve_body(WebKitURISchemeRequest* request, std::string_view token);

  // Long texts of answers, each waiting under its one-time token until the page fetches it.
  std::map<std::string, std::string> handed_bodies;
};

namespace {

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<App::Runtime*>(data)->serve(request);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  record->runtime->on_call(*record, message, reply);
  // TRUE tells WebKit that the message is handled; the answer itself may follow later through the
  // reply object.
  return TRUE;
}

// Decides where the view may go. TRUE means the decision was made here, FALSE leaves it to
// WebKit's default handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A navigation without an address is refused like one that may_navigate() rejects.
      if (!uri || !may_navigate(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // Only a user's click opens anything, so a page cannot pop up windows on its own.
      if (uri && opens_outside(uri) && webkit_navigation_action_is_user_gesture(action)) {
        g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
      }
      // The request is dropped even when the address was launched: the link opens in the user's
      // default program and no window is created here.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // A response that WebKit cannot display becomes a download, which leads to
      // on_download_started() and on_decide_destination().
      if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// New windows are refused: the page stays in the one configured window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Picks the target file for a download. The page's suggestion passes through
// sanitize_download_name() before it is joined to the folder, and a missing suggestion is treated
// as an empty one, which ends as "download".
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const std::filesystem::path folder = download_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path target = unused_download_path(folder, sanitize_download_name(suggested ? suggested : ""));
  // The destination is set as a file URI, so the path is converted and escaped first; if that
  // fails, the download is cancelled.
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (uri) {
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    webkit_download_cancel(download);
  }
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

// A page that closes itself destroys its GTK window, which triggers on_window_destroy() and so
// shares the clean-up with a window closed by the user.
void on_view_close(WebKitWebView*, gpointer data) { gtk_widget_destroy(static_cast<WindowRecord*>(data)->window); }

// Removes the window from the shared state and ends the main loop after the last one.
void on_window_destroy(GtkWidget*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  auto& windows = record->runtime->windows;
  auto& labels = *record->runtime->labels;
  std::erase(labels, record->label);
  // This frees the record, so its label is used before this step and only the runtime's own list
  // after it.
  std::erase_if(windows, [record](const std::unique_ptr<WindowRecord>& r) { return r.get() == record; });
  if (windows.empty()) gtk_main_quit();
}

// The automation program only: WebKitWebDriver drives the first window.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* runtime = static_cast<App::Runtime*>(data);
  // Automation gets the existing first view instead of a new one, or null once no window is left.
  return runtime->windows.empty() ? nullptr : runtime->windows.front()->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* runtime = static_cast<App::Runtime*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, runtime->context.package.name.c_str());
  const SemVer& v = runtime->context.package.version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

std::string engine_version() {
  return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
         "." + std::to_string(webkit_get_micro_version());
}

}  // namespace

namespace {

// A JavaScript string of these bytes, NUL bytes included.
JSCValue* js_string(JSCContext* js, std::string_view text) {
  // The bytes object borrows the text without copying, so the text must stay alive until the
  // JavaScript string has been made.
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
  g_bytes_unref(bytes);
  return value;
}

}  // namespace

// A result reaches the page as [json] or [json, member, token]: a long text is neither escaped,
// parsed nor turned into a JavaScript value here, on the main thread, but handed over once
// under the token, and the bridge script fetches it through the scheme, which streams it to
// the page's process, and puts it back in its member's place.
void App::Runtime::answer(const PendingReply& pending, Reply::Outcome outcome, const std::string& payload,
                          std::optional<LongText> long_text) {
  if (outcome == Reply::Outcome::Reject) {
    webkit_script_message_reply_return_error_message(pending.reply, payload.c_str());
    return;
  }
  // The array owns its items: releasing it below drops the references that js_string() returned.
  GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
  g_ptr_array_add(items, js_string(pending.js, payload));
  if (long_text) {
    std::string token = random_token();
    // Only the text is moved out; the member's name is still needed for the reply further down.
    handed_bodies[token] = std::move(long_text->text);
    // A text the page never fetches (it was reloaded meanwhile) is dropped after a while.
    auto* expiring = new std::pair<Runtime*, std::string>(this, token);
    // The timer keeps its own copy of the token. If the page has fetched the text by then, erase()
    // finds nothing and does no harm. The second function frees the pair once the timer is
    // removed.
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, kHandedBodyLifeSeconds,
        [](gpointer data) -> gboolean {
          auto* entry = static_cast<std::pair<Runtime*, std::string>*>(data);
          entry->first->handed_bodies.erase(entry->second);
          return G_SOURCE_REMOVE;
        },
        expiring, [](gpointer data) { delete static_cast<std::pair<Runtime*, std::string>*>(data); });
    g_ptr_array_add(items, js_string(pending.js, long_text->member));
    g_ptr_array_add(items, js_string(pending.js, token));
  }
  JSCValue* value = jsc_value_new_array_from_garray(pending.js, items);
  g_ptr_array_unref(items);
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
}

// Hands out a long text once: the entry is removed before the response starts, so a second request
// with the same token gets "Not found.", as does one that comes after the expiry.
void App::Runtime::serve_body(WebKitURISchemeRequest* request, std::string_view token) {
  const auto found = handed_bodies.find(std::string(token));
  if (found == handed_bodies.end()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The text moves into a heap string that the bytes object owns and deletes, so a large body is
  // streamed without another copy and lives until WebKit has finished with it.
  auto* text = new std::string(std::move(found->second));
  handed_bodies.erase(found);
  const gsize size = text->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      text->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Answers requests for the app's scheme, either with a waiting long text or with an embedded file.
// Addresses that is_app_url() rejects end as "Not found." without a file lookup.
void App::Runtime::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (uri && is_app_url(uri) && path && std::string_view(path).starts_with(kHandedBodyPath)) {
    // For "/.answer-text/ab12" the token passed on is "ab12".
    serve_body(request, std::string_view(path).substr(kHandedBodyPath.size()));
    return;
  }
  const EmbeddedFile* file = uri && is_app_url(uri)
                                 ? resolve_request_path(context.files, webkit_uri_scheme_request_get_path(request))
                                 : nullptr;
  // A missing file is turned into an error here, so past the check below both the content and the
  // file pointer are valid.
  Result<std::string> bytes = file ? decompress(*file) : Result<std::string>(Error{"Not found."});
  if (!bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, bytes.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = bytes->size();
  // The decompressed string dies with this function while WebKit reads the stream later, so the
  // stream gets its own copy and frees it with g_free.
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(bytes->data(), size), size, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, std::string(file->content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (const auto policy = content_security_policy_for(file->key)) {
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(*policy).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Handles one message from the page: the caller is checked first, then the arguments are read, and
// then the command goes to run_framework_operation() if its name has a dot, or else to the
// program's handler.
void App::Runtime::on_call(WindowRecord& record, JSCValue* message, WebKitScriptMessageReply* reply) {
  // Only the top frame of the app's own page holds the token; any other caller is refused.
  const char* page = webkit_web_view_get_uri(record.view);
  if (!jsc_value_is_object(message) || string_property(message, "token") != bridge_token || !page ||
      !is_app_url(page)) {
    webkit_script_message_reply_return_error_message(reply, "This page may not call Velmora.");
    return;
  }
  const std::string command = string_property(message, "cmd");
  Result<nlohmann::json> args = args_property(message);
  if (!args) {
    webkit_script_message_reply_return_error_message(reply, args.error().c_str());
    return;
  }
  if (is_framework_operation(command)) {
    Result<nlohmann::json> result =
        run_framework_operation(context, command, *args, record.label, PageContext::Local, *record.host);
    if (result) {
      // This answer is given before the function returns, so the borrowed reply and context need
      // no extra references, unlike the handler's case below.
      answer(PendingReply{reply, jsc_value_get_context(message)}, Reply::Outcome::Resolve, result->dump(),
             std::nullopt);
    } else {
      webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    }
    return;
  }
  // The handler may keep the Reply and answer from another thread later, so the reply and its
  // context are held until the last copy of that Reply is gone.
  std::shared_ptr<PendingReply> pending = hold_reply(reply, jsc_value_get_context(message));
  Invocation call{
      command, std::move(*args), AppHandle(context, plugin_states),
      Reply([this, pending](Reply::Outcome outcome, std::string payload, std::optional<LongText> long_text) {
        // The sink runs on whichever thread answers; dispatch() brings the work to the main
        // thread, and the captured pointer keeps the WebKit reply alive until then.
        dispatch([this, pending, outcome, payload = std::move(payload), long_text = std::move(long_text)]() mutable {
          answer(*pending, outcome, payload, std::move(long_text));
        });
      })};
  try {
    // A handler that returns false has declined the call. An exception is turned into a rejection
    // below, and since a Reply accepts one answer, a rejection after an earlier answer has no
    // effect.
    if (!handler || !handler(call)) call.reply.reject("Command " + command + " not found");
  } catch (const std::exception& e) {
    call.reply.reject(e.what());
  } catch (...) {
    call.reply.reject("The command failed unexpectedly.");
  }
}

// Builds one window in dependency order: the scripts and settings are needed to create the view,
// the view goes into the window, and loading starts once the signals and host queries are in
// place.
void App::Runtime::open_window(const WindowConfig& config) {
  auto record = std::make_unique<WindowRecord>();
  record->runtime = this;
  record->label = config.label;

  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  if (context.config.global_script_interface && !context.global_scripts.empty()) {
    // The interface script is a function of the run's token and the window's settings; the
    // plugins' scripts follow it.
    std::vector<std::string> sources = context.global_scripts;
    const nlohmann::json page_settings = {{"docsUrl", context.config.docs_url}};
    // A script F becomes (F)("<token>", {"docsUrl": ...}); and so runs at once with its arguments.
    // Only the copy in this function is changed, so another window starts from the plain script
    // again.
    sources.front() = "(" + sources.front() + ")(\"" + bridge_token + "\", " + page_settings.dump() + ");";
    for (const std::string& source : sources) {
      // Injection at document start makes the interface available before the page's own scripts
      // run, and only in the top frame, so embedded frames do not receive the token.
      WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(scripts, script);
      webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "velmora", nullptr);
    g_signal_connect(scripts, "script-message-with-reply-received::velmora", G_CALLBACK(on_script_message),
                     record.get());
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  if (overrides.automation) webkit_settings_set_enable_developer_extras(settings, TRUE);
  const gboolean automated = overrides.controlled_by_automation;
  // The context, script manager and automation flag are fixed when the view is constructed, so
  // they are passed as properties here. The view keeps its own references, which is why the local
  // ones are dropped next.
  record->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", scripts,
                                              "settings", settings, "is-controlled-by-automation", automated, nullptr));
  g_object_unref(scripts);
  g_object_unref(settings);
  g_signal_connect(record->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(record->view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(record->view, "close", G_CALLBACK(on_view_close), record.get());

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  record->window = GTK_WIDGET(window);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
  GdkGeometry hints{};
  int hint_mask = 0;
  // One limit may be set without the other: a minimum width of 800 alone gives 800 by 0, and a
  // missing maximum becomes G_MAXINT, which leaves that side unlimited.
  if (config.min_width || config.min_height) {
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    hint_mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXINT));
    hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT));
    hint_mask |= GDK_HINT_MAX_SIZE;
  }
  if (hint_mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(hint_mask));
  // Centring wins over a configured position, and a position counts only when both coordinates are
  // given.
  if (config.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (config.x && config.y) {
    gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  }
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_accept_focus(window, config.focus);
  if (icon) gtk_window_set_icon(window, icon);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(record->view));
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), record.get());

  // The host gets the shared label list before this window's label is added, and sees the label
  // through the shared pointer.
  record->host = make_gtk_host_queries(window, engine_version(), labels);
  labels->push_back(config.label);
  webkit_web_view_load_uri(record->view, app_url(config.url).c_str());
  if (config.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
  } else {
    // Only the view is shown, so that showing the window later is enough to bring up its content.
    gtk_widget_show(GTK_WIDGET(record->view));
  }
  // Moving the unique_ptr does not move the record, so the addresses given to the signals above
  // stay valid.
  windows.push_back(std::move(record));
}

void App::Runtime::create_windows() {
  for (const WindowConfig& config : context.config.windows) open_window(config);
}

App::App(std::unique_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) {}
App::App(App&&) noexcept = default;
App::~App() = default;

// Queues the start-up work, then enters the main loop; the call does not return to its caller.
void App::run() {
  Runtime* runtime = m_runtime.get();
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* runtime = static_cast<Runtime*>(data);
        runtime->create_windows();
        // The setup hook runs after the configured windows have been created.
        if (runtime->setup) runtime->setup();
        return G_SOURCE_REMOVE;
      },
      runtime, nullptr);
  gtk_main();
  // std::exit does not unwind the stack, so an App in a caller's local variable is not destroyed
  // and the runtime addresses held by callbacks stay valid to the end.
  std::exit(0);
}

Builder& Builder::plugin(Plugin plugin) {
  m_plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  m_setup = hook;
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  m_handler = std::move(handler);
  return *this;
}

Builder& Builder::overrides(const WebviewOverrides& overrides) {
  m_overrides = overrides;
  return *this;
}

// Assembles the App and consumes the builder. Steps that can fail come first: the display is
// opened and the plugins are initialized before any WebKit context exists, so an early return
// leaves none behind.
Result<App> Builder::build(AppContext context) && {
  // Comes before GTK starts, so that messages from its initialization are dropped too.
  if (!m_overrides.keep_glib_messages) silence_glib_logging();
  compile_less_startup_script();
  // Unlike gtk_init(), this form returns on failure instead of ending the program, so the caller
  // gets an error naming the display if one is known.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* name = gdk_get_display_arg_name();
    if (!name) name = g_getenv("DISPLAY");
    return Error{name && *name ? std::string("cannot open display: ") + name : "cannot open display"};
  }
  auto runtime = std::make_unique<App::Runtime>();
  // The context reaches its final place before the plugins and the WebKit callbacks see it.
  runtime->context = std::move(context);
  runtime->setup = m_setup;
  runtime->handler = std::move(m_handler);
  runtime->overrides = m_overrides;
  for (const Plugin& plugin : m_plugins) {
    // A plugin without an initializer is skipped and has no state, so plugin_state() returns null
    // for its name. The first one that fails stops the build.
    if (!plugin.initialize) continue;
    Result<std::shared_ptr<const void>> state = plugin.initialize(runtime->context);
    if (!state) return Error{"plugin " + plugin.name + ": " + state.error()};
    runtime->plugin_states[plugin.name] = std::move(*state);
  }

  // Website data lives under the identifier, so the session survives a restart.
  const std::string& id = runtime->context.config.identity.identifier;
  const std::string data_dir = (std::filesystem::path(g_get_user_data_dir()) / id).string();
  const std::string cache_dir = (std::filesystem::path(g_get_user_cache_dir()) / id).string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  runtime->web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // One local single-page app and no browsing: the smallest memory caches serve it.
  webkit_web_context_set_cache_model(runtime->web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const std::string scheme(kAppScheme);
  // The raw address stays valid after the return below, because moving the unique_ptr into the App
  // leaves the Runtime where it is.
  webkit_web_context_register_uri_scheme(runtime->web, scheme.c_str(), on_scheme_request, runtime.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(runtime->web);
  // Treats the app's scheme as a secure origin, so pages loaded from it are not handled as
  // insecure content; the next call lets it take part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  g_signal_connect(runtime->web, "download-started", G_CALLBACK(on_download_started), nullptr);
  if (m_overrides.automation) {
    webkit_web_context_set_automation_allowed(runtime->web, TRUE);
    g_signal_connect(runtime->web, "automation-started", G_CALLBACK(on_automation_started), runtime.get());
  }
  if (runtime->context.default_window_icon) runtime->icon = icon_pixbuf(*runtime->context.default_window_icon);
  return App(std::move(runtime));
}

}  // namespace velmora::platform

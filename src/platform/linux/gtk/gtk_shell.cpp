#include "platform/linux/gtk/gtk_shell.hpp"

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <vector>
#include <nlohmann/json.hpp>

#include "common/json_read.hpp"
#include "platform/data_dir.hpp"
#include "platform/linux/child_environment.hpp"
#include "platform/linux/gtk/font_substitution.hpp"

namespace zov::platform::gtk {

// The length test comes first so that reading the character after the origin stays in range. It
// also refuses the bare origin with no slash behind it.
bool is_own_page_uri(std::string_view uri) {
  // The origin followed by the path's slash; "zov://localhost.evil/" or
  // "zov://localhost@x/" must not pass.
  return uri.size() > kOwnOrigin.size() && uri.substr(0, kOwnOrigin.size()) == kOwnOrigin &&
         uri[kOwnOrigin.size()] == '/';
}

const std::vector<EngineSetting>& engine_settings() {
  static const std::vector<EngineSetting> settings = {
      // The interpreter alone: the page's scripts answer clicks and redraw a
      // few figures a second, which it does in well under a frame.
      {"JSC_useJIT", "false"},
      // A full collection once the heap has grown past 8 MB; after that the
      // heap grows in proportion to what stays alive, as before.
      {"JSC_largeHeapSize", "8388608"},
      // Frames reach the window through shared memory. The DMA-BUF renderer
      // would set up a GL display in this process first, which under a
      // software GL driver means a rasterizer thread per core and compiled
      // shaders: tens of milliseconds before the page's process starts, and
      // megabytes that stay.
      {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
  };
  return settings;
}

namespace {

// The same name is written out in kHostScript (messageHandlers.zov) and in the signal detail that
// create_window connects to; change all three together, or page calls no longer arrive.
constexpr const char* kHandlerName = "zov";

// Before GTK starts (no other thread reads the environment yet) and before
// the first web process starts, which inherits the variables. Programs we
// start get the inherited values.
void set_engine_settings() {
  for (const auto& s : engine_settings())
    if (!std::getenv(s.name)) (void)linux_detail::set_own_variable(s.name, s.value);
}

// Put on our own top-level pages before their script runs: the host object
// through which the page's client calls commands and listens to events.
constexpr const char* kHostScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zov;
  if (!handler) return;
  const listeners = new Map();
  let nextId = 1;
  const token = '@TOKEN@';
  const host = Object.freeze({
    invoke(cmd, args) {
      return handler.postMessage({ cmd: String(cmd), args: args === undefined ? {} : args, token })
        .then((text) => JSON.parse(text));
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event: String(event), handler });
      return () => { listeners.delete(id); };
    },
    dispatch(event, payload) {
      for (const entry of Array.from(listeners.values())) {
        if (entry.event !== event) continue;
        try { entry.handler({ event, payload }); } catch (e) { /* one listener's fault stays its own */ }
      }
    },
  });
  Object.defineProperty(window, '__ZOV_HOST__', { value: host, writable: false, configurable: false, enumerable: false });
})();)JS";

// Ends in nullptr because WebKit takes the array without a length. The pattern admits any host of
// the scheme; is_own_page_uri makes the narrower check when a call comes in.
const char* kAllowList[] = {"zov://*/*", nullptr};

// Every page we serve: scripts, styles and everything else from our own
// origin only; no frames, no plug-in objects, no foreign scripts, no other
// document may frame ours. (The page's styles include inline style attributes.)
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self' data:; connect-src 'self'; object-src 'none'; frame-src 'none'; child-src 'none'; "
    "worker-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// The script message handler is visible in every frame of the page, so the
// host object (put in the top frame alone) signs each call with a secret of
// this shell instance that no other frame can read.
std::string new_bridge_token() {
  // The token comes from the system's random source and not from a seeded generator, since its
  // worth lies in other frames being unable to predict it.
  std::random_device rd;
  std::string token;
  static constexpr char kHex[] = "0123456789abcdef";
  // Eight draws of 32 bits, each written as eight hex digits, give 64 characters. Hex digits also
  // need no escaping inside the quoted literal in kHostScript.
  for (int i = 0; i < 8; ++i) {
    const unsigned v = rd();
    // Lowest four bits first: a draw of 0x1234abcd is appended as "dcba4321". The order does not
    // matter, as the token is compared as text and not turned back into a number.
    for (int k = 0; k < 8; ++k) token.push_back(kHex[(v >> (4 * k)) & 15]);
  }
  return token;
}

// Puts the token into the first placeholder found. The result of find goes straight into replace,
// which throws std::out_of_range for npos, so kHostScript has to keep the placeholder spelled
// exactly like this.
std::string host_script(const std::string& token) {
  std::string script = kHostScript;
  const std::string placeholder = "@TOKEN@";
  script.replace(script.find(placeholder), placeholder.size(), token);
  return script;
}

// GtkStatusIcon is deprecated in GTK 3 but it is the only tray icon with
// clicks, double clicks and tooltips.
#define ZOV_NO_DEPRECATION_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
// Restores the warning state that the matching BEGIN saved. Use the two as a pair around the
// deprecated calls, or the warning stays off for the code that follows.
#define ZOV_NO_DEPRECATION_END _Pragma("GCC diagnostic pop")

// Returns a reference the caller must release, or null when the bytes are empty or cannot be
// decoded as PNG. Both callers treat null as having no image and go on.
GdkPixbuf* pixbuf_from_png(std::string_view png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixbuf belongs to the loader, which is released below; without a reference of our own it
    // would go away with it.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// Runs `fn` on the main thread: at once when called there, else queued.
void on_main_thread(std::function<void()> fn) {
  // The function moves to the heap because a queued call outlives this stack frame. The destroy
  // notify passed at the end deletes it once GLib is done with it, so the callback itself must
  // not.
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        // The callback is called from GLib's C code, which a C++ exception must not unwind
        // through.
        try {
          (*f)();
        } catch (...) {
          // A callback's failure must not end the event loop.
        }
        // One call per request: with G_SOURCE_CONTINUE GLib would run the same function again.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Quotes and escapes text for use inside a script, as a JSON string is also a JavaScript literal:
// say "hi" becomes "say \"hi\"", outer quotes included. The text must be valid UTF-8, or dump
// throws.
std::string js_string_literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// The reply to one page call; answered exactly once, on the main thread. When
// every copy of the answer goes away unanswered, the page still gets a failure
// instead of waiting for ever.
class PendingReply {
 public:
  // Takes references of its own on the reply and the context, since the answer may come long after
  // the signal handler that received them has returned. The function queued by post gives both
  // back.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        command_(std::move(command)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // Shares the answered flag with answer, so after a normal answer this does nothing. It runs when
  // the last holder of the shared pointer lets go, which can be on another thread; post brings the
  // work to the main thread.
  ~PendingReply() {
    if (!answered_.exchange(true)) post(false, fmt::format("명령 {}이(가) 응답 없이 끝났습니다.", command_));
  }

  void answer(bool ok, std::string body) {
    // The exchange sets the flag and reads its old value in one step: of two callers racing on
    // different threads one sees false and posts, the other sees true and its answer is dropped.
    if (answered_.exchange(true)) return;
    post(ok, std::move(body));
  }

 private:
  void post(bool ok, std::string body) {
    // The pointers are copied out and captured by value, without this, because the object may be
    // destroyed before a queued function runs. From here on the function owns both references.
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    reply_ = nullptr;
    context_ = nullptr;
    on_main_thread([reply, context, ok, body = std::move(body)] {
      // The two bodies differ in form. A success body must be JSON text, because the host object's
      // invoke runs it through JSON.parse; a failure body is plain text and rejects the page's
      // promise with that message.
      if (ok) {
        JSCValue* value = jsc_value_new_string(context, body.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, body.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

// Takes ownership of the error and frees it. A null error gives nullopt, so that the caller picks
// its own wording.
std::optional<std::string> jsc_error_text(GError* error) {
  if (!error) return std::nullopt;
  std::string text = error->message ? error->message : "script error";
  g_error_free(error);
  return text;
}

}  // namespace

struct Window {
  GtkShell::Impl* impl = nullptr;
  WindowSpec spec;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // When the page's web process ended lately (monotonic µs), to tell a
  // renderer that was killed once from one that cannot run at all.
  std::vector<gint64> renderer_ends;
  bool gave_up = false;
};

// What a menu item's "activate" handler receives: the id to report to the hook. The widget pointer
// lets set_menu_item_text change the label later; the menu owns the widget.
struct MenuItemData {
  GtkShell::Impl* impl = nullptr;
  std::string id;
  GtkWidget* item = nullptr;
};

// State shared by the shell's methods and the GTK callbacks. The window list, the widgets and
// loop_running have no lock and belong to the main thread; other threads use the atomics, or the
// tray copies under tray_mu.
struct GtkShell::Impl {
  ShellConfig config;
  ShellHooks hooks;
  // Made once with this object and written into the host script of each window, so all windows of
  // one shell share it. on_message_with_reply compares incoming calls with it.
  std::string bridge_token = new_bridge_token();
  WebKitWebContext* context = nullptr;
  std::list<Window> windows;  // stable addresses: signal handlers hold them

  // Tray: widgets on the main thread; the id and a copy of the texts under
  // the lock so that any thread may ask.
  GtkStatusIcon* tray_icon = nullptr;
  // Null until create_tray succeeds; popup_tray_menu does nothing until then. create_tray takes
  // the reference that keeps the menu alive, as no container holds it.
  GtkWidget* tray_menu = nullptr;
  bool menu_on_left_click = false;
  std::list<MenuItemData> menu_items;
  mutable std::mutex tray_mu;
  // Empty while there is no tray, so has_tray answers false then, even when asked for an empty id.
  std::string tray_id;
  std::string tooltip;
  // Item id to current label. Separators have no entry, and two items with the same id share one,
  // which holds the text written last.
  std::map<std::string, std::string> item_texts;

  // Atomic because request_exit writes it in the caller's thread, before anything is passed to the
  // main thread.
  std::atomic<int> exit_code{0};
  // Remembers a request made while gtk_main is not running yet; run reads it and then skips the
  // loop.
  std::atomic<bool> exit_requested{false};
  // True just while run is inside gtk_main. gtk_main_quit needs a running main loop, so the places
  // that call it test this first.
  bool loop_running = false;

  // Compares labels exactly and returns the first match, or null. The pointer stays good after the
  // call, because windows are added to the list but not removed from it.
  Window* find(std::string_view label) {
    for (auto& w : windows)
      if (w.spec.label == label) return &w;
    return nullptr;
  }
  const Window* find(std::string_view label) const {
    for (const auto& w : windows)
      if (w.spec.label == label) return &w;
    return nullptr;
  }
};

namespace {

using Impl = GtkShell::Impl;

// Answers a page's request for a zov: address. The path goes to the serve callback of the
// configuration; a missing path, an unset callback or an unknown file all end in the 404 branch.
// Both branches attach the content security policy, so an error page is bound by it too.
void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<ServedFile> file;
  if (path && impl->config.serve) file = impl->config.serve(path);
  if (!file) {
    GInputStream* empty = g_memory_input_stream_new();
    // The length matches the empty stream: the 404 carries a status and headers but no body.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(empty);
    return;
  }
  // The packaged bytes are static: the stream need not own them.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(file->bytes.data(), static_cast<gssize>(file->bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The copy gives WebKit a NUL-terminated string, which the field itself need not be.
  std::string mime(file->mime_type);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops the references made here; WebKit holds its own for as long as it still reads from the
  // stream.
  g_object_unref(response);
  g_object_unref(stream);
}

// TRUE tells WebKit that the decision was made here, FALSE leaves it to WebKit's default handling.
// New windows are refused outright, and navigations are held to our own pages while the lock is
// on.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* win = static_cast<Window*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // What remains are decisions about responses, which follow a navigation or load that was already
  // let through.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  // Without the lock a view may go to other sites. Commands stay closed to those pages, because
  // on_message_with_reply checks the address again for each call.
  if (!win->impl->config.navigation_lock) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
  // A request without an address falls through to the refusal below.
  if (uri && is_own_page_uri(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Null tells WebKit that no view was made for the request, so window.open gives the page no new
// window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The hook sets cancel through the reference it is given. TRUE then stops GTK from going on to
// destroy the window; with no hook, or with cancel left false, the close goes ahead.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* win = static_cast<Window*>(data);
  bool cancel = false;
  if (win->impl->hooks.window_event) {
    try {
      win->impl->hooks.window_event(win->spec.label, WindowEvent::CloseRequested, cancel);
    } catch (...) {
      cancel = true;  // never lose the only window to a fault in the hook
    }
  }
  return cancel ? TRUE : FALSE;
}

// Checks a page's call in turn: the address of the page, the token, the command name, the
// arguments. A call that fails a check is answered right there and the hook never sees it. The
// return is TRUE on all paths, which tells WebKit that the reply is taken care of here.
gboolean on_message_with_reply(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* win = static_cast<Window*>(data);
  Impl* impl = win->impl;
  // The address is read from the view at the time of the call, not taken from the message, whose
  // content the sender chooses.
  const char* uri = webkit_web_view_get_uri(win->view);
  if (!uri || !is_own_page_uri(uri)) {
    webkit_script_message_reply_return_error_message(reply, "이 페이지에서는 명령을 호출할 수 없습니다.");
    return TRUE;
  }
  // Only the top frame's host object knows the token; a call from any other
  // frame (a sandboxed or about:blank iframe) is refused.
  bool signed_call = false;
  if (jsc_value_is_object(message)) {
    JSCValue* token = jsc_value_object_get_property(message, "token");
    // A missing property comes back as an undefined value and not as null, so the string test is
    // what refuses a message without a token.
    if (token && jsc_value_is_string(token)) {
      char* text = jsc_value_to_string(token);
      signed_call = text && impl->bridge_token == text;
      g_free(text);
    }
    if (token) g_object_unref(token);
  }
  if (!signed_call) {
    webkit_script_message_reply_return_error_message(reply, "이 페이지에서는 명령을 호출할 수 없습니다.");
    return TRUE;
  }
  JSCValue* cmd = jsc_value_is_object(message) ? jsc_value_object_get_property(message, "cmd") : nullptr;
  if (!cmd || !jsc_value_is_string(cmd)) {
    if (cmd) g_object_unref(cmd);
    webkit_script_message_reply_return_error_message(reply, "잘못된 명령 호출입니다.");
    return TRUE;
  }
  char* cmd_text = jsc_value_to_string(cmd);
  g_object_unref(cmd);
  std::string command = cmd_text ? cmd_text : "";
  g_free(cmd_text);

  // Starts as an empty object and stays so when the page sends no arguments, undefined or null: a
  // command called without arguments gets {} and not null.
  InvokeArgs args = json::Value{json::Value::Kind::Object};
  JSCValue* js_args = jsc_value_object_get_property(message, "args");
  // The message reaches us serialised, so binary arguments arrive as plain
  // JSON too: this shell never hands over a bytes payload.
  if (js_args && !jsc_value_is_undefined(js_args) && !jsc_value_is_null(js_args)) {
    // The text can be null when a value has no JSON form; then "null" is parsed in its place. The
    // text is freed right after parsing, as the parsed value replaces it.
    char* text = jsc_value_to_json(js_args, 0);
    auto parsed = json::parse(text ? text : "null");
    g_free(text);
    if (!parsed) {
      g_object_unref(js_args);
      webkit_script_message_reply_return_error_message(reply, "잘못된 명령 호출입니다.");
      return TRUE;
    }
    args = std::move(parsed.value());
  }
  if (js_args) g_object_unref(js_args);

  // From here on replies go through this object. It is shared because std::function must be
  // copyable: the hook may keep copies of call.answer and use one after this handler has returned.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message), command);
  InvokeCall call;
  call.command = command;
  call.args = std::move(args);
  call.window_label = win->spec.label;
  call.answer = [pending](bool ok, std::string body) { pending->answer(ok, std::move(body)); };
  bool recognised = false;
  try {
    // True means that the hook took the command and will answer through call.answer, now or later.
    // An unset hook counts as an unknown command.
    recognised = impl->hooks.invoke && impl->hooks.invoke(call);
  } catch (const std::exception& e) {
    // If the hook had already answered before it threw, the answered flag drops this message and
    // the page keeps the first answer.
    pending->answer(false, e.what());
    return TRUE;
  } catch (...) {
    pending->answer(false, fmt::format("명령 {} 처리 중 알 수 없는 오류", command));
    return TRUE;
  }
  if (!recognised) pending->answer(false, fmt::format("Command {} not found", command));
  return TRUE;
}

// The program's own quit path (the recording closed, exit 0), as for SIGTERM.
void quit_through_program(Impl* impl) {
  if (impl->hooks.quit_signal) {
    try {
      impl->hooks.quit_signal();
      return;
    } catch (...) {
    }
  }
  impl->exit_code = 0;
  impl->exit_requested = true;
  if (impl->loop_running) gtk_main_quit();
}

// A renderer that ends this many times within the window below is given up on.
constexpr std::size_t kRendererEndsBeforeGivingUp = 3;
constexpr gint64 kRendererEndWindowUs = 60LL * 1000 * 1000;
// How long the notice waits for its button before the program ends anyway
// (nobody may be at the screen, or the window may be in the tray).
constexpr guint kGiveUpNoticeSeconds = 30;

constexpr const char* kRendererGaveUpText =
    "화면을 그리는 웹 프로세스가 잇달아 종료되어 ZOV_AVODUZ를 종료합니다. 블랙박스 기록은 정상 종료로 "
    "저장됩니다. 프로그램을 다시 실행해 주세요.";

void give_up_on_renderer(Window* win) {
  if (win->gave_up) return;
  win->gave_up = true;
  Impl* impl = win->impl;
  GtkWindow* parent = gtk_widget_get_visible(win->window) ? GTK_WINDOW(win->window) : nullptr;
  GtkWidget* notice = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                             "%s", kRendererGaveUpText);
  gtk_window_set_title(GTK_WINDOW(notice), "ZOV_AVODUZ");
  // Whichever comes first, the button or the wait, ends the program once.
  struct Ending {
    Impl* impl;
    bool done = false;
    static void once(gpointer data) {
      auto* e = static_cast<Ending*>(data);
      if (e->done) return;
      e->done = true;
      quit_through_program(e->impl);
    }
  };
  auto* ending = new Ending{impl};  // lives to the end of the program
  g_signal_connect(notice, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                     gtk_widget_hide(GTK_WIDGET(d));
                     Ending::once(data);
                   }),
                   ending);
  g_timeout_add_seconds(kGiveUpNoticeSeconds,
                        +[](gpointer data) -> gboolean {
                          Ending::once(data);
                          return G_SOURCE_REMOVE;
                        },
                        ending);
  gtk_widget_show(notice);
}

// The page's web process ended (killed, out of memory, crashed): the program
// itself is intact, so the page is loaded again and picks up its state from
// the commands. A renderer that keeps ending is given up on, with a notice.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  auto* win = static_cast<Window*>(data);
  if (win->gave_up) return;
  const gint64 now = g_get_monotonic_time();
  auto& ends = win->renderer_ends;
  ends.erase(std::remove_if(ends.begin(), ends.end(), [&](gint64 t) { return now - t > kRendererEndWindowUs; }),
             ends.end());
  ends.push_back(now);
  if (ends.size() >= kRendererEndsBeforeGivingUp) {
    give_up_on_renderer(win);
    return;
  }
  const std::string uri = fmt::format("{}/{}", kOwnOrigin, win->spec.page);
  webkit_web_view_load_uri(view, uri.c_str());
}

void create_window(Impl* impl, Window& win) {
  const WindowSpec& s = win.spec;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string host = host_script(impl->bridge_token);
  WebKitUserScript* script = webkit_user_script_new(host.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllowList, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-with-reply-received::zov", G_CALLBACK(on_message_with_reply), &win);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);

  win.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl->context, "user-content-manager",
                                          content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(win.view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The pages are flat 2-D panels and SVG charts: painted on the CPU they
  // look the same, and the web process keeps no GL context and no layer
  // textures (under a software GL driver that is both the slowest frames and
  // the largest share of its memory).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(win.view, "decide-policy", G_CALLBACK(on_decide_policy), &win);
  g_signal_connect(win.view, "create", G_CALLBACK(on_create), &win);
  g_signal_connect(win.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &win);

  win.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(win.window);
  gtk_window_set_title(w, s.title.c_str());
  gtk_window_set_default_size(w, s.width, s.height);
  if (s.min_width > 0 || s.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = s.min_width;
    hints.min_height = s.min_height;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(w, s.resizable);
  gtk_window_set_decorated(w, s.decorated);
  gtk_window_set_deletable(w, s.closable);
  gtk_window_set_skip_taskbar_hint(w, s.skip_taskbar);
  gtk_window_set_accept_focus(w, s.focusable);
  gtk_window_set_focus_on_map(w, s.focus);
  gtk_window_set_keep_above(w, s.always_on_top);
  gtk_window_set_keep_below(w, s.always_on_bottom);
  if (s.visible_on_all_workspaces) gtk_window_stick(w);
  if (s.maximized) gtk_window_maximize(w);
  if (s.fullscreen) gtk_window_fullscreen(w);
  if (impl->config.window_icon) {
    if (GdkPixbuf* icon = pixbuf_from_png(impl->config.window_icon->png)) {
      gtk_window_set_icon(w, icon);
      g_object_unref(icon);
    }
  }
  gtk_container_add(GTK_CONTAINER(win.window), GTK_WIDGET(win.view));
  g_signal_connect(win.window, "delete-event", G_CALLBACK(on_delete_event), &win);
}

gboolean on_quit_signal(gpointer data) {
  quit_through_program(static_cast<Impl*>(data));
  return G_SOURCE_CONTINUE;
}

// Exceptions stop here because the callers are GTK callbacks, and the C code that called those
// cannot be unwound.
void report_tray_event(Impl* impl, const TrayIconEvent& ev) {
  if (!impl->hooks.tray_icon_event) return;
  try {
    impl->hooks.tray_icon_event(ev);
  } catch (...) {
  }
}

// GDK numbers the buttons 1 left, 2 middle, 3 right. Extra buttons, 8 for example, are reported as
// Middle as well.
MouseButton button_of(guint button) {
  switch (button) {
    case 1: return MouseButton::Left;
    case 3: return MouseButton::Right;
    default: return MouseButton::Middle;
  }
}

// Turns GDK's button events into tray events. For a double click GDK sends press, release, press,
// double press, release, so the hook sees Click down, up and down, then DoubleClick, then Click
// up: a DoubleClick comes on top of the clicks and does not replace them.
gboolean on_tray_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  TrayIconEvent ev;
  ev.button = button_of(event->button);
  if (event->type == GDK_2BUTTON_PRESS) {
    ev.kind = TrayIconEvent::Kind::DoubleClick;
    ev.state = ButtonState::Down;
  } else if (event->type == GDK_BUTTON_PRESS) {
    ev.kind = TrayIconEvent::Kind::Click;
    ev.state = ButtonState::Down;
  } else if (event->type == GDK_BUTTON_RELEASE) {
    ev.kind = TrayIconEvent::Kind::Click;
    ev.state = ButtonState::Up;
  } else {
    // A triple press ends up here and is not reported.
    return FALSE;
  }
  report_tray_event(impl, ev);
  return FALSE;  // let the icon go on to "popup-menu" on a right click
}

// Opens the menu at the icon. GTK uses the button and the time of the triggering event to handle
// the pointer grab and the release, so callers pass on the real ones where they have them.
void popup_tray_menu(Impl* impl, guint button, guint32 time) {
  if (!impl->tray_menu) return;
  ZOV_NO_DEPRECATION_BEGIN
  gtk_menu_popup(GTK_MENU(impl->tray_menu), nullptr, nullptr, gtk_status_icon_position_menu, impl->tray_icon, button,
                 time);
  ZOV_NO_DEPRECATION_END
}

void on_tray_popup(GtkStatusIcon*, guint button, guint time, gpointer data) {
  popup_tray_menu(static_cast<Impl*>(data), button, time);
}

// The icon's own activation, normally a left click. It opens the menu only when create_tray was
// told to; the click itself reaches the hook through on_tray_button either way.
void on_tray_activate(GtkStatusIcon*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (impl->menu_on_left_click) popup_tray_menu(impl, 1, gtk_get_current_event_time());
}

// Reports the id and not the label, so changing an item's text does not affect what the hook
// receives.
void on_menu_item(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<MenuItemData*>(data);
  if (!item->impl->hooks.tray_menu_event) return;
  try {
    item->impl->hooks.tray_menu_event(item->id);
  } catch (...) {
  }
}

// Has to run before GTK starts, which reads the locale from the environment. Any non-empty value,
// whatever locale it names, counts as the user's choice and is left alone; LANG is set when all
// three are unset or empty.
void ensure_utf8_locale() {
  // Without a UTF-8 locale GTK sets no WM_NAME and Hangul titles are lost.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return;
  }
  setenv("LANG", "C.UTF-8", 1);
}

Status no_window(std::string_view label) { return fail(fmt::format("창을 찾을 수 없습니다: {}", label)); }

// Ends what start_script began. The heap-held callback goes into a unique_ptr first, so it is
// freed on each way out. The flag must match the call that started the script, because each of the
// two WebKit calls has its own finish function.
void evaluate_done(GObject* source, GAsyncResult* result, gpointer data, bool async_function) {
  std::unique_ptr<std::function<void(Result<std::string>)>> done(
      static_cast<std::function<void(Result<std::string>)>*>(data));
  GError* error = nullptr;
  JSCValue* value = async_function
                        ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)
                        : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    (*done)(fail(jsc_error_text(error).value_or("script error")));
    return;
  }
  // JSON has no undefined, so a script without a result reports "null". The same text stands in
  // when the value cannot be written as JSON.
  std::string text = "null";
  if (!jsc_value_is_undefined(value)) {
    char* json = jsc_value_to_json(value, 0);
    if (json) text = json;
    g_free(json);
  }
  g_object_unref(value);
  (*done)(std::move(text));
}

// What the probe reads out of the page: the time it was read (ms since the
// epoch), the state marker, the first-data mark, the page's start (ms since
// the epoch) and its performance marks (each at ms since the epoch), the
// visible text, the view's size, and every control on screen (buttons,
// links, fields, the sidebar and tab items, tiles and rows marked for tests)
// with its label, its data attributes, where it sits (in a dialog, or the
// data-card it is in) and its box in view pixels, so that a driver outside
// the process can click by label.
constexpr const char* kProbeScript = R"js((() => {
  const q = 'button, a[href], input, select, textarea, [role=button], [role=tab], [data-nav], [data-tab], [data-tile], [data-entry]';
  const targets = [];
  for (const el of document.querySelectorAll(q)) {
    const r = el.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) continue;
    const text = (el.innerText || '').replace(/\s+/g, ' ').trim();
    const label = el.getAttribute('aria-label') || text || el.getAttribute('placeholder') || el.getAttribute('title') || '';
    const card = el.closest('[data-card]');
    const scope = el.closest('[role=dialog]') ? 'dialog' : card ? card.dataset.card : '';
    targets.push({ label, text, scope, tag: el.tagName.toLowerCase(), data: Object.assign({}, el.dataset),
      disabled: !!el.disabled, x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) });
  }
  return JSON.stringify({ at: Date.now(), state: document.documentElement.dataset.zovState || null,
    firstData: document.documentElement.dataset.zovFirstData || null,
    origin: Math.round(performance.timeOrigin),
    marks: performance.getEntriesByType('mark').map((m) => ({ name: m.name, at: Math.round(performance.timeOrigin + m.startTime) })),
    text: document.body ? document.body.innerText : '',
    view: { w: window.innerWidth, h: window.innerHeight }, targets });
})())js";

// A test hook: with ZOV_SHELL_PROBE_FILE set, what the main page shows (see
// kProbeScript) is written to that file a few times a second, so that a test
// outside the process can see and drive the page.
void start_probe(GtkShell* shell, Impl* impl) {
  // Does nothing when the variable is unset or empty, or when there is no window. The first window
  // in the list counts as the main page.
  const char* path = std::getenv("ZOV_SHELL_PROBE_FILE");
  if (!path || !*path || impl->windows.empty()) return;
  struct Probe {
    GtkShell* shell;
    std::string label;
    std::string path;
  };
  auto* probe = new Probe{shell, impl->windows.front().spec.label, path};
  // Every 250 ms makes up to four writes a second. The timer is not stopped, so the shell and the
  // probe data must stay in place for as long as the main loop runs.
  g_timeout_add(
      250,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Probe*>(data);
        p->shell->evaluate_script(
            p->label,
            kProbeScript,
            [path = p->path](Result<std::string> r) {
              if (!r) return;
              // The result is JSON twice over: the script returns a string from JSON.stringify,
              // and evaluate_done encodes that string again. Parsing once takes off the outer
              // layer, so "{\"at\":1}" with its quotes becomes {"at":1}. Exceptions are off, and
              // bad input fails the string test below.
              auto parsed = nlohmann::json::parse(r.value(), nullptr, false);
              if (!parsed.is_string()) return;
              std::string text = parsed.get<std::string>();
              // GLib writes a temporary file and renames it over the old one, so a test reading at
              // that moment gets a whole snapshot.
              g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
            });
        return G_SOURCE_CONTINUE;
      },
      probe);
}

}  // namespace

Result<std::unique_ptr<GtkShell>> GtkShell::create(ShellConfig config) {
  ensure_utf8_locale();
  set_engine_settings();
  // Started before GTK, so that the check of the installed fonts runs while
  // GTK starts, and finished before WebKit starts its processes, which read
  // the file.
  FontSubstitution fonts;
  if (config.font_config_folder) fonts.begin(*config.font_config_folder);
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display (GTK could not be initialised)");
  fonts.finish();
  auto impl = std::make_unique<Impl>();
  impl->config = std::move(config);
  impl->context = webkit_web_context_new_ephemeral();
  // One page that never navigates away: no back/forward cache and only a
  // small memory cache.
  webkit_web_context_set_cache_model(impl->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The web process runs unconfined here; should it run in WebKit's sandbox,
  // it must still see the font file.
  if (fonts.folder() && webkit_web_context_get_sandbox_enabled(impl->context))
    webkit_web_context_add_path_to_sandbox(impl->context, fonts.folder()->c_str(), TRUE);
  webkit_web_context_register_uri_scheme(impl->context, "zov", serve_scheme_request, impl.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "zov");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zov");
  for (const auto& spec : impl->config.windows) {
    impl->windows.push_back(Window{impl.get(), spec, nullptr, nullptr});
    create_window(impl.get(), impl->windows.back());
  }
  return std::unique_ptr<GtkShell>(new GtkShell(std::move(impl)));
}

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The widgets and the web context are left to the end of the process: the
// shell lives as long as the program, and tearing WebKit down at exit only
// costs time.
GtkShell::~GtkShell() { (void)impl_.release(); }

// Runs the shell until an exit is asked for and returns the exit code, or 1 when set-up fails. The
// hooks are stored before the first load, so that they are in place once pages begin to call.
int GtkShell::run(ShellHooks hooks) {
  Impl* impl = impl_.get();
  impl->hooks = std::move(hooks);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_quit_signal, impl);

  for (auto& w : impl->windows) {
    // The origin has no slash at its end, so one is added here; a page "index.html" ends up
    // directly below the origin, in the form is_own_page_uri accepts.
    std::string uri = fmt::format("{}/{}", kOwnOrigin, w.spec.page);
    webkit_web_view_load_uri(w.view, uri.c_str());
    // The view is shown even in a window that stays hidden, so show_window later needs to show
    // just the window.
    gtk_widget_show(GTK_WIDGET(w.view));
    if (w.spec.visible) gtk_widget_show(w.window);
  }
  // A missing hook counts as success. An exception becomes an error status here, so both kinds of
  // failure take the same way out below.
  if (impl->hooks.setup) {
    Status st = ok_status();
    try {
      st = impl->hooks.setup();
    } catch (const std::exception& e) {
      st = fail(e.what());
    } catch (...) {
      st = fail("set-up failed");
    }
    if (!st) {
      fmt::print(stderr, "error while running ZOV_AVODUZ application: {}\n", st.error());
      // Leaves before Ready and Exit are sent, so a program whose set-up failed gets neither
      // event.
      return 1;
    }
  }
  start_probe(this, impl);
  if (impl->hooks.run_event) impl->hooks.run_event(RunEvent::Ready);
  // An exit asked for during set-up or Ready has already passed its chance to call gtk_main_quit.
  // Entering the loop now would wait for a quit that does not come.
  if (!impl->exit_requested) {
    impl->loop_running = true;
    gtk_main();
    impl->loop_running = false;
  }
  // Sent even when the loop was skipped. A fault in the hook is dropped so that the exit code
  // still reaches the caller.
  if (impl->hooks.run_event) {
    try {
      impl->hooks.run_event(RunEvent::Exit);
    } catch (...) {
    }
  }
  return impl->exit_code;
}

// Can be called from any thread. Both values are stored before the quit is queued: if the loop has
// not started, run finds the flag; if it is running, the queued function ends it and run returns
// the code.
void GtkShell::request_exit(int code) {
  Impl* impl = impl_.get();
  impl->exit_code = code;
  impl->exit_requested = true;
  on_main_thread([impl] {
    if (impl->loop_running) gtk_main_quit();
  });
}

bool GtkShell::has_window(std::string_view label) const { return impl_->find(label) != nullptr; }

// In the order of the configuration, which is also the order the windows were built in.
std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> out;
  for (const auto& w : impl_->windows) out.push_back(w.spec.label);
  return out;
}

// Shows the window without restoring or raising it; unminimize_window and focus_window do that.
Status GtkShell::show_window(std::string_view label) {
  Window* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_widget_show(w->window);
  return ok_status();
}

// The view and its page stay loaded, so events still reach the page and show_window brings it back
// as it was.
Status GtkShell::hide_window(std::string_view label) {
  Window* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_widget_hide(w->window);
  return ok_status();
}

Status GtkShell::unminimize_window(std::string_view label) {
  Window* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_window_deiconify(GTK_WINDOW(w->window));
  return ok_status();
}

// Presenting also shows a hidden window and raises it. Whether it really gets the focus is up to
// the window manager.
Status GtkShell::focus_window(std::string_view label) {
  Window* w = impl_->find(label);
  if (!w) return no_window(label);
  gtk_window_present(GTK_WINDOW(w->window));
  return ok_status();
}

// Builds the menu and the icon first and stores them in the shell at the end, so has_tray does not
// report a tray that is still being built. Call it on the main thread, as it creates widgets.
Status GtkShell::create_tray(std::string_view tray_id, const std::optional<IconImage>& icon, std::string_view tooltip,
                             const std::vector<MenuEntry>& menu, bool menu_on_left_click) {
  Impl* impl = impl_.get();
  // One tray per shell: a second call fails, whatever id it brings.
  if (impl->tray_icon) return fail("트레이 아이콘이 이미 만들어졌습니다.");
  GtkWidget* gtk_menu = gtk_menu_new();
  if (!gtk_menu) return fail("트레이 메뉴를 만들 수 없습니다.");
  std::map<std::string, std::string> texts;
  for (const auto& entry : menu) {
    if (entry.separator) {
      gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    if (!item) return fail(fmt::format("트레이 메뉴 항목을 만들 수 없습니다: {}", entry.id));
    // Stored in the list before connecting, because the handler keeps the address of this element.
    impl->menu_items.push_back(MenuItemData{impl, entry.id, item});
    g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), &impl->menu_items.back());
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), item);
    texts[entry.id] = entry.text;
  }
  gtk_widget_show_all(gtk_menu);
  // A new menu has a floating reference and no parent to claim it, so the shell takes it over and
  // keeps the menu between pop-ups.
  g_object_ref_sink(gtk_menu);

  ZOV_NO_DEPRECATION_BEGIN
  GtkStatusIcon* status = gtk_status_icon_new();
  if (!status) return fail("트레이 아이콘을 만들 수 없습니다.");
  // Without an icon, or with one that cannot be decoded, the tray is still made and its menu and
  // tooltip work.
  GdkPixbuf* pixbuf = icon ? pixbuf_from_png(icon->png) : nullptr;
  if (pixbuf) {
    gtk_status_icon_set_from_pixbuf(status, pixbuf);
    g_object_unref(pixbuf);
  }
  std::string tip(tooltip);
  gtk_status_icon_set_tooltip_text(status, tip.c_str());
  gtk_status_icon_set_title(status, "ZOV_AVODUZ");
  gtk_status_icon_set_visible(status, TRUE);
  ZOV_NO_DEPRECATION_END
  g_signal_connect(status, "button-press-event", G_CALLBACK(on_tray_button), impl);
  g_signal_connect(status, "button-release-event", G_CALLBACK(on_tray_button), impl);
  g_signal_connect(status, "popup-menu", G_CALLBACK(on_tray_popup), impl);
  g_signal_connect(status, "activate", G_CALLBACK(on_tray_activate), impl);

  impl->tray_icon = status;
  impl->tray_menu = gtk_menu;
  impl->menu_on_left_click = menu_on_left_click;
  // Taken only now: the widgets above belong to the main thread, while the three copies below are
  // what other threads may read.
  std::lock_guard lock(impl->tray_mu);
  impl->tray_id = std::string(tray_id);
  impl->tooltip = std::move(tip);
  impl->item_texts = std::move(texts);
  return ok_status();
}

bool GtkShell::has_tray(std::string_view tray_id) const {
  std::lock_guard lock(impl_->tray_mu);
  return !impl_->tray_id.empty() && impl_->tray_id == tray_id;
}

// Can be called from any thread. The id is checked when the function runs on the main thread, not
// here, and an unknown id or a missing tray is passed over in silence.
void GtkShell::set_tray_tooltip(std::string_view tray_id, std::string text) {
  Impl* impl = impl_.get();
  on_main_thread([impl, id = std::string(tray_id), text = std::move(text)] {
    {
      // Held for the check and the copy alone. It is released before GTK is called, so code that
      // GTK runs in turn can ask for the tooltip without blocking on it.
      std::lock_guard lock(impl->tray_mu);
      if (id != impl->tray_id || !impl->tray_icon) return;
      impl->tooltip = text;
    }
    ZOV_NO_DEPRECATION_BEGIN
    gtk_status_icon_set_tooltip_text(impl->tray_icon, text.c_str());
    ZOV_NO_DEPRECATION_END
  });
}

// Changes the label and its copy together on the main thread. The loop does not stop at the first
// match, so items sharing an id are all relabelled; an unknown id changes nothing.
void GtkShell::set_menu_item_text(std::string_view item_id, std::string text) {
  Impl* impl = impl_.get();
  on_main_thread([impl, id = std::string(item_id), text = std::move(text)] {
    for (auto& item : impl->menu_items) {
      if (item.id != id) continue;
      gtk_menu_item_set_label(GTK_MENU_ITEM(item.item), text.c_str());
      std::lock_guard lock(impl->tray_mu);
      impl->item_texts[id] = text;
    }
  });
}

// Sends an event to all windows that show one of our pages, from any thread. There is no report
// back: a payload that does not parse is dropped, and script errors go unnoticed here.
void GtkShell::emit_event(std::string_view event, std::string payload_json) {
  // The payload is put into the page as script text: only well-formed JSON goes.
  if (!json::parse(payload_json)) return;
  // Event "tick" with payload {"n":1} ends in dispatch("tick", {"n":1}). The test in front makes
  // the script do nothing on a page that has no host object.
  std::string script = fmt::format("window.__ZOV_HOST__ && window.__ZOV_HOST__.dispatch({}, {});",
                                   js_string_literal(event), payload_json);
  Impl* impl = impl_.get();
  on_main_thread([impl, script = std::move(script)] {
    for (auto& w : impl->windows) {
      const char* uri = webkit_web_view_get_uri(w.view);
      // Checked at the moment of sending, since a view may have moved to another page after the
      // event was queued.
      if (!uri || !is_own_page_uri(uri)) continue;
      webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  });
}

namespace {

using ScriptDone = std::function<void(Result<std::string>)>;

// Starts a script in the window's view; `start` hands the heap-held `done`
// to WebKit, whose finish callback (evaluate_done) takes it back.
template <class Start>
void start_script(Window* w, std::string_view label, ScriptDone done, Start start) {
  // For an unknown label done is called at once, before this function returns. Otherwise it is
  // called later from the main loop, so callers must be ready for both.
  if (!w) {
    done(fail(no_window(label).error()));
    return;
  }
  // Ownership of the heap copy passes to the pending WebKit call; nothing here may use it
  // afterwards.
  start(w->view, new ScriptDone(std::move(done)));
}

}  // namespace

// Evaluates a script and gives done its result as JSON text, or an error if the script throws. The
// lambda may capture script by reference because start_script runs it before returning.
void GtkShell::evaluate_script(std::string_view label, std::string script, ScriptDone done) {
  start_script(impl_->find(label), label, std::move(done), [&](WebKitWebView* view, ScriptDone* heap) {
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) { evaluate_done(source, result, data, false); }, heap);
  });
}

// Takes the body of an async function and not an expression, so it can use await and hands back
// its result with return. done is called once the promise has settled.
void GtkShell::call_async_script(std::string_view label, std::string body, ScriptDone done) {
  start_script(impl_->find(label), label, std::move(done), [&](WebKitWebView* view, ScriptDone* heap) {
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) { evaluate_done(source, result, data, true); }, heap);
  });
}

void GtkShell::load_uri(std::string_view label, std::string uri) {
  if (Window* w = impl_->find(label)) webkit_web_view_load_uri(w->view, uri.c_str());
}

// Relative addresses in the text are resolved against base_uri.
void GtkShell::load_html(std::string_view label, std::string html, std::string base_uri) {
  if (Window* w = impl_->find(label)) webkit_web_view_load_html(w->view, html.c_str(), base_uri.c_str());
}

// Empty both for an unknown label and for a view that has no address yet.
std::string GtkShell::current_uri(std::string_view label) const {
  const Window* w = impl_->find(label);
  if (!w) return {};
  const char* uri = webkit_web_view_get_uri(w->view);
  return uri ? uri : "";
}

// Reports whether the window has been shown or hidden through GTK; a minimised or covered window
// still counts as visible. An unknown label gives false.
bool GtkShell::window_visible(std::string_view label) const {
  const Window* w = impl_->find(label);
  return w && gtk_widget_get_visible(w->window);
}

// Runs the main loop by hand until done returns true or the time is up, without telling the caller
// which; ask done again if it matters. Call it on the main thread.
void GtkShell::pump_until(const std::function<bool()>& done, int timeout_ms) {
  // Milliseconds to microseconds, widened before multiplying: 3,000,000 ms times 1000 would not
  // fit into a 32-bit int. The monotonic clock keeps the limit right when the system time is
  // changed.
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  while (!done() && g_get_monotonic_time() < end) {
    // Does not block, so done and the time limit are looked at again soon. With nothing to
    // dispatch it sleeps for 2 ms, which keeps the loop from using a whole core.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
}

// Reads the locked copy and not the widget, so any thread may ask. Empty until a tray has been
// created.
std::string GtkShell::tray_tooltip() const {
  std::lock_guard lock(impl_->tray_mu);
  return impl_->tooltip;
}

// An unknown id and an item with an empty label both give an empty string.
std::string GtkShell::menu_item_text(std::string_view item_id) const {
  std::lock_guard lock(impl_->tray_mu);
  auto it = impl_->item_texts.find(std::string(item_id));
  return it == impl_->item_texts.end() ? std::string() : it->second;
}

}  // namespace zov::platform::gtk

namespace zov::platform {

// Translates the general configuration into the GTK one and starts the shell from it. The fields
// not set here, navigation_lock among them, keep the defaults of ShellConfig. The font file goes
// into the data folder.
Result<std::unique_ptr<DesktopShell>> create_desktop_shell(DesktopShellConfig config) {
  gtk::ShellConfig c;
  c.windows = std::move(config.windows);
  c.serve = std::move(config.serve);
  c.window_icon = config.window_icon;
  c.font_config_folder = zov_data_dir();
  auto shell = gtk::GtkShell::create(std::move(c));
  // The error is wrapped again because the two Result types hold different pointer types.
  if (!shell) return fail(shell.error());
  return std::unique_ptr<DesktopShell>(std::move(shell).value());
}


}  // namespace zov::platform

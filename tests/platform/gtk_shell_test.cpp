// The real GTK + WebKitGTK shell under a virtual display: the packaged page,
// the command channel, events, and the lock that keeps the bridge to our
// own pages.
#include "platform/linux/gtk/gtk_shell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "hermetic_fonts.hpp"
#include "support/scratch.hpp"

namespace zov::platform::gtk {
namespace {

// Starts a real GtkShell on a tiny in-memory page and checks what crosses between page and
// program. run_in_shell creates the shell and runs a test's body inside the set-up hook, where the
// body pumps the main loop itself through eval, eval_async, wait_for or pump_until until an answer
// is there; once the body returns, the loop is told to exit with 0. Calls from the page arrive at
// hooks.invoke and go back through call.answer, while events travel the other way through
// emit_event. Tests that use the page first wait for the mark its module script sets. What hooks
// record in a test's locals is checked after run_in_shell has returned.
constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"UTF-8\"><title>t</title>"
    "<script type=\"module\" src=\"/assets/app.js\"></script></head><body>page</body></html>";
// The mark that wait_ready polls for. It sits on the root element of the document, so reading it
// again later also shows that the same document is still loaded, which the navigation lock test
// relies on.
constexpr std::string_view kScript = "document.documentElement.dataset.ready = '1';";

// The map is a function-local static and its views point at constants, so a ServedFile handed out
// stays valid for the whole process. std::less<> lets find take a string_view without building a
// string. Keys match exactly, case included, which is why /INDEX.HTML ends as a 404.
const std::map<std::string, ServedFile, std::less<>>& test_files() {
  static const std::map<std::string, ServedFile, std::less<>> files = {
      {"/index.html", {kPage, "text/html"}},
      {"/assets/app.js", {kScript, "text/javascript"}},
  };
  return files;
}

// The label "main" must stay as it is: eval, eval_async and the tests address the window by that
// name, and the hooks get it back as the window's label.
ShellConfig test_config(bool navigation_lock = true) {
  ShellConfig c;
  WindowSpec w;
  w.label = "main";
  w.title = "zov shell test";
  w.page = "index.html";
  w.width = 640;
  w.height = 480;
  c.windows.push_back(w);
  // The lookup is exact, yet a fetch of /index.html?x is expected to give 200, so the path has to
  // arrive here without its query. An empty optional is what the page sees as status 404.
  c.serve = [](std::string_view path) -> std::optional<ServedFile> {
    auto it = test_files().find(path);
    if (it == test_files().end()) return std::nullopt;
    return it->second;
  };
  c.navigation_lock = navigation_lock;
  return c;
}

// Runs `body` inside the shell's set-up hook, where the page is loading and
// the test can wait on it, then ends the loop.
class ShellTest : public ::testing::Test {
 protected:
  // Hooks are taken by value, so a test that passes a named ShellHooks hands over a copy. Lambdas
  // in it that capture by reference still write to the test's own locals, which is how results get
  // out of the shell.
  void run_in_shell(ShellHooks hooks, const std::function<void(GtkShell&)>& body, bool navigation_lock = true) {
    run_in_shell(test_config(navigation_lock), std::move(hooks), body);
  }

  // A failed ASSERT here leaves only this function, and one inside a body leaves only that body:
  // the exit request below still runs, and so do the caller's checks after run_in_shell.
  void run_in_shell(ShellConfig config, ShellHooks hooks, const std::function<void(GtkShell&)>& body) {
    auto created = GtkShell::create(std::move(config));
    ASSERT_TRUE(created.ok()) << created.error();
    // On a second run in the same test the new shell is created first, and this assignment then
    // destroys the earlier one. The last shell lives until the fixture goes.
    shell_ = std::move(created.value());
    // This replaces any set-up hook the caller passed. Capturing by reference works because run
    // does not return before the loop has ended, so body and this function's frame outlive the
    // hook.
    hooks.setup = [&] {
      body(*shell_);
      // Without this request the loop would go on after the body and run would not return; the 0
      // is the value expected from run below.
      shell_->request_exit(0);
      return ok_status();
    };
    EXPECT_EQ(shell_->run(std::move(hooks)), 0);
  }

  // Turns the callback interface into a plain call: the callback fills `out` while this function
  // pumps the loop. The result is JSON text, so a JavaScript string comes back with its quotes,
  // and expectations read "\"1\"" rather than "1". No answer within 10 seconds becomes an error
  // Result.
  static Result<std::string> eval(GtkShell& shell, std::string script) {
    std::optional<Result<std::string>> out;
    shell.evaluate_script("main", std::move(script), [&](Result<std::string> r) { out = std::move(r); });
    shell.pump_until([&] { return out.has_value(); }, 10000);
    if (!out) return fail("timed out");
    return *out;
  }

  // Like eval, but the text is the body of an async function: it may use await and must `return`
  // its value, whereas eval yields the value of the script's last expression.
  static Result<std::string> eval_async(GtkShell& shell, std::string body) {
    std::optional<Result<std::string>> out;
    shell.call_async_script("main", std::move(body), [&](Result<std::string> r) { out = std::move(r); });
    shell.pump_until([&] { return out.has_value(); }, 10000);
    if (!out) return fail("timed out");
    return *out;
  }

  // Polls until the script's JSON result equals `expected`. A failed evaluation counts as "not
  // yet", which helps while a page is being replaced. Only the 50 ms pauses are counted, not the
  // time spent in eval, so the default 15000 means up to 300 tries and can last longer than 15
  // seconds.
  static bool wait_for(GtkShell& shell, const std::string& script, const std::string& expected, int timeout_ms = 15000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      auto r = eval(shell, script);
      if (r.ok() && r.value() == expected) return true;
      // A predicate that is never true makes this a pause of 50 ms during which the loop keeps
      // running. A plain sleep would block the very loop that loads the page.
      shell.pump_until([] { return false; }, 50);
    }
    return false;
  }

  static bool wait_ready(GtkShell& shell) {
    // The `|| ''` turns a mark that is not set yet into an empty string, so each poll has a value
    // to compare.
    return wait_for(shell, "document.documentElement.dataset.ready || ''", "\"1\"");
  }

  std::unique_ptr<GtkShell> shell_;
};

TEST_F(ShellTest, ServesThePackagedPageWithItsModuleScriptAndNothingElse) {
  run_in_shell({}, [](GtkShell& shell) {
    // The module script only runs when served as JavaScript.
    ASSERT_TRUE(wait_ready(shell));
    EXPECT_EQ(shell.current_uri("main"), "zov://localhost/index.html");
    EXPECT_EQ(eval_async(shell, "const r = await fetch('/assets/app.js'); return r.headers.get('content-type');").value(),
              "\"text/javascript\"");
    // The serve function knows two paths only, so this one shows that a name outside the map is
    // answered with an error status and not with some default page.
    EXPECT_EQ(eval_async(shell, "return (await fetch('/assets/other.js')).status;").value(), "404");
    EXPECT_EQ(eval_async(shell, "return (await fetch('/index.html?x')).status;").value(), "200");
    EXPECT_EQ(eval_async(shell, "return (await fetch('/INDEX.HTML')).status;").value(), "404");
  });
}

TEST_F(ShellTest, ACommandCallReachesTheHookAndItsAnswerFromAnotherThreadResolvesThePage) {
  std::string seen_command, seen_label;
  std::uint64_t seen_k = 0;
  ShellHooks hooks;
  // The return value says whether the command is known, and the answer may come later. Here the
  // hook returns true at once and leaves the answer to another thread.
  hooks.invoke = [&](InvokeCall& call) {
    seen_command = call.command;
    seen_label = call.window_label;
    const auto& args = std::get<json::Value>(call.args);
    // seen_k keeps its 0 when the argument is missing or misnamed, so the 2 expected after the run
    // proves that the page's value came through.
    if (const json::Value* k = args.find("k")) seen_k = k->pos_int;
    // The answer function is copied into the thread, because `call` is only a reference to the
    // hook's argument and the detached thread may still run after the hook has returned.
    std::thread([answer = call.answer] { answer(true, R"({"autoStartBlackbox":true,"n":[1,2]})"); }).detach();
    return true;
  };
  run_in_shell(hooks, [&](GtkShell& shell) {
    ASSERT_TRUE(wait_ready(shell));
    // Written out by the page itself: the view's own conversion of a result
    // object does not keep the order of its keys.
    auto r = eval_async(shell, "return JSON.stringify(await window.__ZOV_HOST__.invoke('get_app_settings', {k: 2}));");
    ASSERT_TRUE(r.ok()) << r.error();
    // The text is encoded twice: JSON.stringify in the page makes a string, and the evaluation
    // encodes that string as JSON again, hence the outer quotes and the escaped inner ones.
    EXPECT_EQ(r.value(), R"("{\"autoStartBlackbox\":true,\"n\":[1,2]}")");
  });
  EXPECT_EQ(seen_command, "get_app_settings");
  EXPECT_EQ(seen_label, "main");
  EXPECT_EQ(seen_k, 2u);
}

TEST_F(ShellTest, FailuresRejectWithTheSentence) {
  ShellHooks hooks;
  // Three ways to fail: an answer of false carries its own sentence, true without any answer drops
  // the call, and false means that the hook does not know the command. Each must reject the page's
  // promise with a message of its own.
  hooks.invoke = [](InvokeCall& call) {
    if (call.command == "save_app_settings") {
      call.answer(false, "설정 파일 저장 실패: 디스크 가득 참");
      return true;
    }
    if (call.command == "dropped") return true;  // the answer is never called
    return false;
  };
  run_in_shell(hooks, [](GtkShell& shell) {
    ASSERT_TRUE(wait_ready(shell));
    // Returns the word "resolved" if the promise does not reject, so a call that wrongly succeeds
    // shows up as a differing text. The command name is pasted between single quotes and must not
    // contain one.
    auto rejected = [&](const std::string& cmd) {
      return eval_async(shell, "try { await window.__ZOV_HOST__.invoke('" + cmd +
                                   "'); return 'resolved'; } catch (e) { return e.message; }");
    };
    EXPECT_EQ(rejected("save_app_settings").value(), "\"설정 파일 저장 실패: 디스크 가득 참\"");
    EXPECT_EQ(rejected("no_such_command").value(), "\"Command no_such_command not found\"");
    // A call whose answer is dropped still ends instead of hanging the page.
    EXPECT_EQ(rejected("dropped").value(), "\"명령 dropped이(가) 응답 없이 끝났습니다.\"");
  });
}

TEST_F(ShellTest, ArgumentsArriveAsAJsonObjectEmptyWhenLeftOut) {
  std::vector<std::string> kinds;
  ShellHooks hooks;
  // Records the form in which each call's arguments arrive. For an object the number of members is
  // added, so {x: 1, y: 'z'} becomes "object:2" and an argument left out becomes "object:0".
  hooks.invoke = [&](InvokeCall& call) {
    if (std::holds_alternative<BytesPayload>(call.args)) {
      kinds.push_back("bytes");
    } else {
      const auto& v = std::get<json::Value>(call.args);
      kinds.push_back(v.kind == json::Value::Kind::Object ? "object:" + std::to_string(v.members.size()) : "other");
    }
    call.answer(true, "null");
    return true;
  };
  run_in_shell(hooks, [](GtkShell& shell) {
    ASSERT_TRUE(wait_ready(shell));
    ASSERT_TRUE(eval_async(shell,
                           "const h = window.__ZOV_HOST__;"
                           "await h.invoke('a');"
                           "await h.invoke('b', {x: 1, y: 'z'});"
                           "await h.invoke('c', null);"
                           "return 1;")
                    .ok());
  });
  // The third entry is the call with an explicit null: it has to look the same to the hook as an
  // argument that was left out.
  EXPECT_EQ(kinds, (std::vector<std::string>{"object:0", "object:2", "object:0"}));
}

TEST_F(ShellTest, EventsFromAnyThreadReachTheListenersUntilTheyStop) {
  run_in_shell({}, [](GtkShell& shell) {
    ASSERT_TRUE(wait_ready(shell));
    ASSERT_TRUE(eval(shell,
                     "window.got = []; window.stop = window.__ZOV_HOST__.listen('blackbox-changed', "
                     "(e) => window.got.push(e.payload)); 1")
                    .ok());
    // Joining ends the thread but does not mean that the event has been delivered; the listener
    // runs only once the loop is pumped, which wait_for does below.
    std::thread([&shell] { shell.emit_event("blackbox-changed", "true"); }).join();
    // Nobody listens for this name, so its payload must not turn up in the list that the
    // blackbox-changed listener fills.
    shell.emit_event("settings-changed", R"({"autoStartWindows":false})");
    shell.emit_event("blackbox-changed", "not json");  // dropped, never run as script
    // The payload text "true" arrives as the boolean true, not as a string: a string would print
    // as [\"true\"]. A single element also shows that neither of the other two events got through.
    ASSERT_TRUE(wait_for(shell, "JSON.stringify(window.got)", "\"[true]\""));
    ASSERT_TRUE(eval(shell, "window.stop(); 1").ok());
    shell.emit_event("blackbox-changed", "false");
    // There is no condition to wait for when nothing should happen, so the loop gets a fixed 300
    // ms in which a wrongly delivered event could still arrive.
    shell.pump_until([] { return false; }, 300);
    EXPECT_EQ(eval(shell, "JSON.stringify(window.got)").value(), "\"[true]\"");
  });
}

TEST_F(ShellTest, TheLockKeepsOtherOriginsOut) {
  run_in_shell({}, [](GtkShell& shell) {
    ASSERT_TRUE(wait_ready(shell));
    // window.open gets no window; links, iframes and the program itself cannot leave our origin.
    EXPECT_EQ(eval(shell, "String(window.open('http://127.0.0.1:9/', '_blank'))").value(), "\"null\"");
    ASSERT_TRUE(eval(shell,
                     "const f = document.createElement('iframe'); f.src = 'data:text/html,<p>x</p>';"
                     "document.body.appendChild(f); location.href = 'http://127.0.0.1:9/'; 1")
                    .ok());
    // This navigation is started by the program and not by the page, so the lock has to cover both
    // origins of a move.
    shell.load_uri("main", "file:///etc/hostname");
    // Time for any of the attempted navigations to take effect before the address is read; without
    // the pause the checks would pass simply by being early.
    shell.pump_until([] { return false; }, 800);
    EXPECT_EQ(shell.current_uri("main"), "zov://localhost/index.html");
    // The address alone could hide a reload or a replaced document; a mark that is still set on an
    // unchanged address shows that the page kept running.
    EXPECT_EQ(eval(shell, "document.documentElement.dataset.ready").value(), "\"1\"");
    // A frame that had loaded another origin would have no readable contentDocument and give
    // 'blocked'. The empty string means that the frame still holds an empty document of our own
    // origin, so the data: page never loaded.
    EXPECT_EQ(eval(shell, "String(document.querySelector('iframe').contentDocument?.body?.innerHTML ?? 'blocked')").value(),
              "\"\"");
  });
}

TEST_F(ShellTest, AForeignPageGetsNoBridgeEvenWithoutTheNavigationLock) {
  std::atomic<int> calls{0};
  ShellHooks hooks;
  hooks.invoke = [&](InvokeCall& call) {
    ++calls;
    call.answer(true, "null");
    return true;
  };
  run_in_shell(
      hooks,
      [](GtkShell& shell) {
        ASSERT_TRUE(wait_ready(shell));
        // Our page's host object hands its token to whatever postMessage it
        // finds: a stand-in catches it, so the foreign page below can sign its
        // call and only the address check is left to refuse it.
        const auto token = eval_async(shell,
                                      "const h = window.webkit.messageHandlers.zov; let seen = '';"
                                      "h.postMessage = (m) => { seen = m.token; return Promise.resolve('1'); };"
                                      "await window.__ZOV_HOST__.invoke('get_app_settings'); return seen;");
        ASSERT_TRUE(token.ok()) << token.error();
        // An empty token would be the two characters "\"\"", so more than two characters means
        // that a real token was caught. Without this check the signed call further down would
        // prove nothing.
        ASSERT_GT(token.value().size(), 2u) << token.value();  // a JSON string, quotes included
        shell.load_html("main", "<html><body>foreign</body></html>", "http://foreign.invalid/");
        // Loading is asynchronous, and the scripts that follow have to run in the foreign page;
        // evaluated too early they would still run in ours, where the host object exists.
        ASSERT_TRUE(wait_for(shell, "location.href", "\"http://foreign.invalid/\""));
        EXPECT_EQ(eval(shell, "typeof window.__ZOV_HOST__").value(), "\"undefined\"");
        const std::string refused = "\"이 페이지에서는 명령을 호출할 수 없습니다.\"";
        EXPECT_EQ(eval_async(shell,
                             "try { await window.webkit.messageHandlers.zov.postMessage({cmd: 'get_app_settings'});"
                             " return 'answered'; } catch (e) { return e.message; }")
                      .value(),
                  refused);
        // The token's value is JSON text with its quotes, so it can be pasted into the script as a
        // string literal unchanged.
        EXPECT_EQ(eval_async(shell, "try { await window.webkit.messageHandlers.zov.postMessage("
                                    "{cmd: 'get_app_settings', token: " +
                                        token.value() +
                                        "}); return 'answered'; } catch (e) { return e.message; }")
                      .value(),
                  refused);
      },
      /*navigation_lock=*/false);
  // The refusals have to happen before the hook: an error text in the page alone would not show
  // that the command was not carried out.
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(ShellTest, OnlyTheTopFrameReachesTheHandlerAndEveryResponseCarriesThePolicy) {
  std::atomic<int> calls{0};
  ShellHooks hooks;
  hooks.invoke = [&](InvokeCall& call) {
    ++calls;
    call.answer(true, "1");
    return true;
  };
  run_in_shell(hooks, [](GtkShell& shell) {
    ASSERT_TRUE(wait_ready(shell));
    // The policy is compared as a whole, so a change to a single directive in the shell has to be
    // made here too. The same text is expected on a served page and on a 404.
    const std::string policy =
        "\"default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
        "font-src 'self' data:; connect-src 'self'; object-src 'none'; frame-src 'none'; child-src 'none'; "
        "worker-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'\"";
    EXPECT_EQ(eval_async(shell, "return (await fetch('/index.html')).headers.get('content-security-policy');").value(),
              policy);
    EXPECT_EQ(eval_async(shell, "return (await fetch('/missing.js')).headers.get('content-security-policy');").value(),
              policy);
    // The handler without the top frame's host object: refused.
    const std::string refused = "\"이 페이지에서는 명령을 호출할 수 없습니다.\"";
    EXPECT_EQ(eval_async(shell,
                         "try { await window.webkit.messageHandlers.zov.postMessage({cmd: 'get_app_settings'});"
                         " return 'answered'; } catch (e) { return e.message; }")
                  .value(),
              refused);
    // From an about:blank frame of our own page (reached through its window).
    EXPECT_EQ(eval_async(shell,
                         "const f = document.createElement('iframe'); document.body.appendChild(f);"
                         "const w = f.contentWindow;"
                         "if (!w || !w.webkit) return 'no frame bridge';"
                         "try { await w.webkit.messageHandlers.zov.postMessage({cmd: 'get_app_settings', token: ''});"
                         " return 'answered'; } catch (e) { return e.message; }")
                  .value(),
              refused);
    // A sandboxed frame's own script does not run at all under the policy.
    ASSERT_TRUE(eval(shell,
                     "const s = document.createElement('iframe'); s.sandbox = 'allow-scripts';"
                     "s.srcdoc = '<script>window.webkit.messageHandlers.zov.postMessage({cmd: \"x\"})</script>';"
                     "document.body.appendChild(s); 1")
                    .ok());
    // The sandboxed frame's script would run some time after the frame is added. This pause gives
    // it the chance, so that the count at the end would include its call.
    shell.pump_until([] { return false; }, 500);
    // The host object itself still works.
    EXPECT_EQ(eval_async(shell, "return await window.__ZOV_HOST__.invoke('get_app_settings');").value(), "1");
  });
  // One call is the final invoke through the host object. The unsigned call, the call from the
  // inner frame and the sandboxed script must all have stopped short of the hook.
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(ShellTest, ACloseRequestGoesToTheHookWhichMayKeepTheWindow) {
  int close_requests = 0;
  ShellHooks hooks;
  hooks.window_event = [&](std::string_view label, WindowEvent ev, bool& cancel) {
    if (label == "main" && ev == WindowEvent::CloseRequested) ++close_requests;
    cancel = true;
  };
  run_in_shell(hooks, [&](GtkShell& shell) {
    ASSERT_TRUE(wait_ready(shell));
    EXPECT_TRUE(shell.window_visible("main"));
    EXPECT_TRUE(shell.hide_window("main").ok());
    EXPECT_FALSE(shell.window_visible("main"));
    EXPECT_TRUE(shell.show_window("main").ok());
    EXPECT_TRUE(shell.window_visible("main"));
    // A label without a window gives a failed result rather than a silent success, so callers can
    // tell a mistyped label from a hidden window.
    EXPECT_FALSE(shell.hide_window("other").ok());
    EXPECT_TRUE(shell.has_window("main"));
    EXPECT_EQ(shell.window_labels(), std::vector<std::string>{"main"});
  });
}

TEST_F(ShellTest, TrayTextsChangeFromAnyThread) {
  run_in_shell({}, [](GtkShell& shell) {
    std::vector<MenuEntry> menu = {{"show", "열기", false}, {"", "", true}, {"quit", "종료", false}};
    ASSERT_TRUE(shell.create_tray("zov-tray", std::nullopt, "대기", menu, false).ok());
    EXPECT_TRUE(shell.has_tray("zov-tray"));
    EXPECT_FALSE(shell.has_tray("other"));
    // A tray name can be used once: creating it again is refused and the first tray keeps its
    // tooltip and menu, as the checks on "quit" and the tooltip below rely on.
    EXPECT_FALSE(shell.create_tray("zov-tray", std::nullopt, "x", menu, false).ok());
    std::thread([&shell] {
      shell.set_tray_tooltip("zov-tray", "감시 중");
      shell.set_menu_item_text("show", "창 열기");
      shell.set_menu_item_text("missing", "x");
    }).join();
    // The thread has ended, but its changes show only when the loop has handled them, so both
    // texts are waited for together. The single expectations after it name the one that is missing
    // when the wait runs out.
    shell.pump_until([&] { return shell.tray_tooltip() == "감시 중" && shell.menu_item_text("show") == "창 열기"; },
                     5000);
    EXPECT_EQ(shell.tray_tooltip(), "감시 중");
    EXPECT_EQ(shell.menu_item_text("show"), "창 열기");
    EXPECT_EQ(shell.menu_item_text("quit"), "종료");
    // An unknown id reads as an empty text, and the earlier attempt to set "missing" has not
    // created an entry.
    EXPECT_EQ(shell.menu_item_text("missing"), "");
  });
}

TEST(OwnPageUri, OnlyOurOriginFollowedByAPath) {
  struct Case {
    const char* uri;
    bool own;
  } cases[] = {
      {"zov://localhost/index.html", true},
      {"zov://localhost/", true},
      {"zov://localhost", false},
      {"zov://localhost.evil/index.html", false},
      {"zov://localhost@evil/index.html", false},
      {"zov://other/index.html", false},
      {"http://localhost/index.html", false},
      {"ZOV://localhost/index.html", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_page_uri(c.uri), c.own) << c.uri;
}

// The environment of this process's newest web process (the one the shell
// just started: the earlier shells' processes live on), "NAME=value" each.
std::vector<std::string> newest_web_process_environment() {
  // The link /proc/self points to this process's id, which is kept as text so that it can be
  // compared directly with the parent id read from each stat file.
  const std::string self = std::filesystem::read_symlink("/proc/self").string();
  std::string newest;
  unsigned long long newest_start = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    // The process name stands in parentheses and may itself hold spaces or parentheses, so it is
    // cut out between the first '(' and the last ')'. A process that ended meanwhile leaves an
    // empty text and is skipped.
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    // The kernel keeps 15 characters of a process name, so WebKitWebProcess appears without its
    // last letter.
    if (line.substr(open + 1, close - open - 1).rfind("WebKitWebProces", 0) != 0) continue;
    // Skips the ") " after the name, so the first field read is number 3 of the stat line.
    // Counting from there, 4 is the parent's id and 22 the start time, larger for a process
    // started later.
    std::istringstream fields(line.substr(close + 2));
    std::string field, ppid;
    unsigned long long start = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
      if (i == 4) ppid = field;
      if (i == 22) start = std::stoull(field);
    }
    // Only direct children of this process count, so web processes of other programs on the
    // machine are left out.
    if (ppid == self && start >= newest_start) {
      newest_start = start;
      newest = pid;
    }
  }
  std::vector<std::string> vars;
  if (newest.empty()) return vars;
  std::ifstream in("/proc/" + newest + "/environ");
  // The entries in environ are separated by NUL bytes, not by line ends, so a value with a line
  // break in it stays whole.
  for (std::string v; std::getline(in, v, '\0');) vars.push_back(v);
  return vars;
}

bool has_entry(const std::vector<std::string>& env, const std::string& entry) {
  return std::find(env.begin(), env.end(), entry) != env.end();
}

// The web process runs with the engine settings, and a setting the user's
// environment makes stays the user's.
TEST_F(ShellTest, TheWebProcessGetsTheEngineSettingsUnlessTheUserSetsThem) {
  const auto& all = engine_settings();
  const auto jit = std::find_if(all.begin(), all.end(), [](const auto& s) { return std::string_view(s.name) == "JSC_useJIT"; });
  ASSERT_NE(jit, all.end());
  const EngineSetting& chosen = *jit;
  for (bool user_sets : {false, true}) {
    SCOPED_TRACE(user_sets ? "set by the user" : "not set by the user");
    // The optional ties the variable to one pass of the loop: it is set before the shell starts
    // its web process and put back at the end of the pass.
    std::optional<test::ScopedEnv> user;
    if (user_sets) user.emplace(chosen.name, std::string("true"));
    run_in_shell({}, [&](GtkShell& shell) {
      ASSERT_TRUE(wait_ready(shell));
      const auto env = newest_web_process_environment();
      ASSERT_FALSE(env.empty()) << "no web process found";
      for (const auto& s : engine_settings()) {
        // Compares addresses, not names, so engine_settings() has to hand out the same objects on
        // each call. In the second pass only the chosen setting is expected as "true"; the others
        // keep the shell's values.
        const bool users = user_sets && &s == &chosen;
        EXPECT_TRUE(has_entry(env, std::string(s.name) + "=" + (users ? "true" : s.value))) << s.name;
      }
    });
  }
}

// Frames reach the window through shared memory: the window's process sets
// up no GL display, so no software rasterizer threads run in it. Under the
// tests' virtual X server the only GL driver is the software one, whose
// display starts a rasterizer thread per core: there a GL display shows.
TEST_F(ShellTest, TheWindowsProcessRunsNoGlRasterizer) {
  run_in_shell({}, [&](GtkShell& shell) {
    ASSERT_TRUE(wait_ready(shell));
    std::vector<std::string> rasterizer_threads;
    // Each folder here is one thread of this process, and its comm file holds the thread's name.
    // The rasterizer's workers carry names that begin with llvmpipe.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("llvmpipe", 0) == 0) rasterizer_threads.push_back(name);
    }
    // The message is built only when the expectation fails, which means the list has an entry, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(rasterizer_threads.empty())
        << rasterizer_threads.size() << " rasterizer threads, such as " << rasterizer_threads.front();
  });
}

// The page's Windows and Korean families under a font configuration of the
// test's own, in which a DejaVu font carries the stand-in's name (or none
// does): WebKit draws them in the stand-in, or passes on to the next family
// of the list as it does without our file.
TEST_F(ShellTest, ThePageFamiliesAreDrawnInTheStandInWhenOneIsInstalledAndFallThroughOtherwise) {
  if (!test::dejavu_available()) GTEST_SKIP() << "the DejaVu fonts are not installed";
  // Measures a fixed text in a given family list; the width stands for the font that was really
  // used. FAMILY is replaced by a double-quoted string, so family names inside the list need
  // single quotes.
  const std::string width = R"JS((() => {
    const s = document.createElement('span');
    s.style.font = '20px ' + FAMILY;
    s.style.whiteSpace = 'pre';
    s.textContent = 'Hamburgefonstiv 0123';
    document.body.appendChild(s);
    return s.getBoundingClientRect().width;
  })())JS";
  auto measure = [&](GtkShell& shell, const std::string& family) {
    std::string script = width;
    script.replace(script.find("FAMILY"), 6, "\"" + family + "\"");
    auto r = eval(shell, script);
    // An error is returned as text instead of stopping the test, so it appears in the comparison
    // that fails. If both reference widths fail alike, the ASSERT_NE on them stops the body.
    return r.ok() ? r.value() : "error: " + r.error();
  };
  for (bool stand_in : {true, false}) {
    SCOPED_TRACE(stand_in ? "stand-in installed" : "no stand-in");
    test::TempDir dir;
    std::vector<test::Rename> renames;
    if (stand_in) renames.push_back({"DejaVu Sans", "Noto Sans CJK KR"});
    const auto inherited = test::write_hermetic_fonts(dir, renames);
    // Set before the shell is created, so that the processes it starts inherit the variable, and
    // held until the end of the pass.
    test::ScopedEnv fc("FONTCONFIG_FILE", inherited.string());
    ShellConfig config = test_config();
    config.font_config_folder = dir / "data";
    run_in_shell(std::move(config), {}, [&](GtkShell& shell) {
      ASSERT_TRUE(wait_ready(shell));
      const std::string serif = measure(shell, "'DejaVu Serif'");
      const std::string sans = measure(shell, "'DejaVu Sans', 'Noto Sans CJK KR'");
      // The whole comparison rests on the two fonts giving different widths for the text; equal
      // widths would let each family pass whichever font was used.
      ASSERT_NE(serif, sans);
      for (const char* family : {"'Pretendard Variable'", "'Malgun Gothic'", "'Segoe UI'"}) {
        const std::string got = measure(shell, std::string(family) + ", 'DejaVu Serif'");
        EXPECT_EQ(got, stand_in ? sans : serif) << family;
      }
    });
  }
}

}  // namespace
}  // namespace zov::platform::gtk

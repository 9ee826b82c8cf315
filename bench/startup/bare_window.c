/* The yardstick for the start-up benchmark: a bare GTK 3 + WebKitGTK 4.1
 * window of the app's size with an ephemeral web context and the web settings
 * the app gives its own (the document-viewer cache model; the engine's
 * settings, those of engine_settings() in the GTK shell, which the start-up
 * bench checks in both web processes), loading a trivial page with a
 * Korean heading and line, as the app's first frame has. The page marks the
 * time by which its first frame has been painted (epoch milliseconds, from a
 * task queued in the frame callback: it runs once
 * that frame's layout and paint are done), the way the app marks its first
 * frame with data, in its title; the mark is written to $BENCH_MARK_FILE,
 * followed by the page's start, the time its script ran and the time its
 * frame began (all epoch milliseconds), which the bench's phases compare.
 * Runs until SIGTERM. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body style=\"margin:0;background:#0b0d11;color:#f3f4f6;font-family:sans-serif\">"
    "<p style=\"padding:24px;font-weight:700\">ZOV_AVODUZ 시스템 개요</p>"
    "<p style=\"padding:0 24px\">종합 점수</p>"
    "<script>const script = Date.now(); requestAnimationFrame(() => { const frame = Date.now();"
    " setTimeout(() => { document.title = 'ready:' + Date.now() + ' ' + Math.round(performance.timeOrigin) + ' ' +"
    " script + ' ' + frame; }, 0); });</script>"
    "</body></html>";

static void on_title(WebKitWebView* view, GParamSpec* spec, gpointer data) {
  (void)spec;
  const char* path = data;
  const char* title = webkit_web_view_get_title(view);
  if (path && title && g_str_has_prefix(title, "ready:")) g_file_set_contents(path, title + 6, -1, NULL);
}

static gboolean on_term(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  g_setenv("JSC_useJIT", "false", FALSE);
  g_setenv("JSC_largeHeapSize", "8388608", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare WebKitGTK window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  if (g_strcmp0(g_getenv("BENCH_BARE_CPU_PAINT"), "1") == 0)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), (gpointer)g_getenv("BENCH_MARK_FILE"));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  g_unix_signal_add(SIGTERM, on_term, NULL);
  gtk_main();
  return 0;
}

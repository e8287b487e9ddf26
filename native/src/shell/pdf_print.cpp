/*
 * Prints an HTML text to a PDF file through a hidden WebKit view. print_html_to_pdf loads the text
 * into a view in an offscreen window; the end of the load starts the print operation, whose
 * "finished" signal gives the result. One heap-allocated PrintJob is shared by the signal handlers
 * and the time limit, and whichever of them answers first decides the outcome. Answering calls the
 * callback and queues an idle step that frees the widgets and the job, so the work needs a running
 * main loop.
 */
#include "shell/pdf_print.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace selvane::shell {
namespace {

constexpr guint kPrintLimitSeconds = 120;

// One print, alive until it has answered and its widgets are gone.
struct PrintJob {
    GtkWidget* window = nullptr;  // the offscreen window holding the view
    WebKitWebView* view = nullptr;
    WebKitPrintOperation* operation = nullptr;
    std::string pdf_path;
    std::function<void(result<void>)> done;
    // Source id of the time limit; 0 means no timer is pending, so there is nothing to remove.
    guint limit = 0;
    std::string failure;  // the print operation's "failed" comes before its "finished"

    // Gives the result at most once. `done` doubles as the "still open" mark: it is emptied before
    // the callback runs, so a later signal, or one raised from inside the callback, returns at the
    // first line and queues no second delete.
    void answer(result<void> r) {
        if (!done) return;
        auto fn = std::move(done);
        done = nullptr;
        // A timer left running would fire on a deleted job.
        if (limit) g_source_remove(limit);
        limit = 0;
        fn(std::move(r));
        // The widgets go once the signal that answered has returned.
        g_idle_add(
            +[](gpointer p) -> gboolean {
                auto* job = static_cast<PrintJob*>(p);
                // Nothing may reach the job once it is gone.
                g_signal_handlers_disconnect_matched(job->view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, job);
                // Still null when the load failed or the time ran out before printing began.
                if (job->operation) {
                    g_signal_handlers_disconnect_matched(job->operation, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, job);
                    g_object_unref(job->operation);
                }
                // The window holds the view, so destroying it lets go of the view too; the job
                // keeps no reference of its own to either.
                gtk_widget_destroy(job->window);
                delete job;
                return G_SOURCE_REMOVE;
            },
            this);
    }
};

void start_print(PrintJob* job) {
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    // Needs an absolute path: g_filename_to_uri returns NULL for a relative one.
    gchar* uri = g_filename_to_uri(job->pdf_path.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    GtkPageSetup* page = gtk_page_setup_new();  // the locale's paper (A4 or Letter)

    job->operation = webkit_print_operation_new(job->view);
    webkit_print_operation_set_print_settings(job->operation, settings);
    webkit_print_operation_set_page_setup(job->operation, page);
    g_object_unref(settings);
    g_object_unref(page);
    g_signal_connect(job->operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer p) {
                         // The fallback text keeps `failure` non-empty even without a message,
                         // since "finished" takes an empty one as success.
                         static_cast<PrintJob*>(p)->failure = error && error->message ? error->message : "unknown";
                     }),
                     job);
    g_signal_connect(job->operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer p) {
                         auto* job = static_cast<PrintJob*>(p);
                         if (!job->failure.empty())
                             return job->answer(fail("The page could not be printed to PDF: " + job->failure));
                         job->answer({});
                     }),
                     job);
    webkit_print_operation_print(job->operation);
}

}  // namespace

void print_html_to_pdf(WebKitWebContext* context, const std::string& html, const std::string& pdf_path,
                       std::function<void(result<void>)> done) {
    auto* job = new PrintJob;
    job->pdf_path = pdf_path;
    job->done = std::move(done);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    job->view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    g_object_unref(settings);
    job->window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(job->window), 816, 1056);
    gtk_container_add(GTK_CONTAINER(job->window), GTK_WIDGET(job->view));

    // The page given is the only document: it never navigates (the page's
    // own Content-Security-Policy keeps its pictures to inline data: ones).
    g_signal_connect(job->view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) -> gboolean {
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                         auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                         const char* uri = webkit_uri_request_get_uri(
                             webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(nav)));
                         // Lets the initial load through, as load_html below gives about:blank as
                         // the base address. FALSE leaves the decision to WebKit; TRUE says it was
                         // made here.
                         if (uri && g_str_has_prefix(uri, "about:blank")) return FALSE;
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(job->view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer p) -> gboolean {
                         static_cast<PrintJob*>(p)->answer(
                             fail(std::string("The page could not be laid out for printing: ") +
                                  (error && error->message ? error->message : "unknown")));
                         // TRUE stops WebKit from showing its own error page in the view.
                         return TRUE;
                     }),
                     job);
    g_signal_connect(job->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer p) {
                         auto* job = static_cast<PrintJob*>(p);
                         // WebKit reports a finished load after a failed one as well; `done` is
                         // empty by then, so nothing is printed. The `operation` check keeps a
                         // second finish from starting another print.
                         if (event == WEBKIT_LOAD_FINISHED && job->done && !job->operation) start_print(job);
                     }),
                     job);
    job->limit = g_timeout_add_seconds(kPrintLimitSeconds, +[](gpointer p) -> gboolean {
        auto* job = static_cast<PrintJob*>(p);
        // Cleared first so that answer() does not remove the source that is running now; the
        // return value ends it.
        job->limit = 0;
        job->answer(fail("Printing the page to PDF did not finish."));
        return G_SOURCE_REMOVE;
    }, job);
    gtk_widget_show_all(job->window);
    webkit_web_view_load_html(job->view, html.c_str(), "about:blank");
}

}  // namespace selvane::shell

/*
 * Shows a dialog as a non-modal GTK message box on the main thread and reports the answer through
 * a one-shot callback. show runs open_dialog directly when the caller is on the main thread;
 * otherwise it posts it to the main loop and ignores the post status. open_dialog gives a heap
 * copy of the callback to the response signal, and the signal's destroy notifier frees that copy.
 */
#include "platform/linux/gtk_message_box.h"

#include <gtk/gtk.h>

namespace murmel::platform::linux_impl {
namespace {

// Warning and Error map to their GTK types; Info, and any other value, falls through to
// GTK_MESSAGE_INFO.
GtkMessageType message_type(DialogKind kind) {
  switch (kind) {
    case DialogKind::Warning:
      return GTK_MESSAGE_WARNING;
    case DialogKind::Error:
      return GTK_MESSAGE_ERROR;
    case DialogKind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

void open_dialog(const DialogContent& content, Dialog::Answered on_answer) {
  if (!gdk_display_get_default()) return;  // no display: dropped
  // Either custom label switches to two buttons, and the missing one falls back: only accept_label
  // "Send" gives Cancel and Send.
  const bool two_buttons = content.accept_label || content.decline_label;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(content.kind),
                                             two_buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
                                             content.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), content.title.c_str());
  if (two_buttons) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), content.decline_label.value_or("Cancel").c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), content.accept_label.value_or("OK").c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  }
  auto* callback = new Dialog::Answered(std::move(on_answer));
  auto on_response = +[](GtkDialog* box, gint response, gpointer data) {
    auto* answered = static_cast<Dialog::Answered*>(data);
    // Only accept, or OK from the one-button layout, counts as accepted; Cancel or closing the
    // window reports false.
    const bool accepted = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_OK;
    // The callback moves to the stack before the dialog is destroyed, so it still exists
    // afterwards and a later response finds it empty.
    auto call = std::move(*answered);
    *answered = nullptr;
    gtk_widget_destroy(GTK_WIDGET(box));
    if (call) call(accepted);
  };
  // The destroy notifier ties the heap copy to the signal connection, so it is freed even when the
  // dialog is never answered.
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), callback,
                        +[](gpointer data, GClosure*) { delete static_cast<Dialog::Answered*>(data); },
                        G_CONNECT_DEFAULT);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

void GtkMessageBox::show(DialogContent content, Answered on_answer) {
  if (main_loop_->is_main()) {
    open_dialog(content, std::move(on_answer));
    return;
  }
  (void)main_loop_->post([content = std::move(content), on_answer = std::move(on_answer)]() mutable {
    open_dialog(content, std::move(on_answer));
  });
}

}  // namespace murmel::platform::linux_impl

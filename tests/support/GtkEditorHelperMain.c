/* A GTK 3 text editor in a process of its own, for tests that type into another
 * toolkit's editor than ours. Usage:
 *   TovarineGtkEditorHelper <class> <title> <text> [--entry]
 * The class becomes WM_CLASS. With --entry the editor is a one-line GtkEntry, else a
 * GtkTextView. Prints the top-level window's id once it is mapped,
 * then its text, as a one-element JSON array, on every change; runs until killed or
 * until its standard input closes. Plain C over GTK: no Qt in this process. */
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <stdio.h>
#include <string.h>

static void printString(const gchar* text)
{
    GString* line = g_string_new("[\"");
    for (const gchar* c = text; *c; ++c) {
        const unsigned char byte = (unsigned char)*c;
        if (byte == '"' || byte == '\\')
            g_string_append_printf(line, "\\%c", byte);
        else if (byte < 0x20)
            g_string_append_printf(line, "\\u%04x", byte);
        else
            g_string_append_c(line, (gchar)byte);
    }
    g_string_append(line, "\"]");
    printf("%s\n", line->str);
    fflush(stdout);
    g_string_free(line, TRUE);
}

static void printText(GtkTextBuffer* buffer)
{
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    printString(text);
    g_free(text);
}

static void printEntryText(GtkEditable* entry)
{
    printString(gtk_entry_get_text(GTK_ENTRY(entry)));
}

static gboolean announce(GtkWidget* window, GdkEvent* event, gpointer editor)
{
    (void)event;
    static gboolean announced = FALSE;
    if (!announced) {
        announced = TRUE;
        printf("%lu\n", (unsigned long)gdk_x11_window_get_xid(gtk_widget_get_window(window)));
        fflush(stdout);
        if (GTK_IS_ENTRY(editor))
            printEntryText(GTK_EDITABLE(editor));
        else
            printText(GTK_TEXT_BUFFER(editor));
    }
    return FALSE;
}

static gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer data)
{
    (void)data;
    gchar byte = 0;
    gsize read = 0;
    if ((condition & (G_IO_HUP | G_IO_ERR)) != 0 ||
        g_io_channel_read_chars(channel, &byte, 1, &read, NULL) != G_IO_STATUS_NORMAL || read == 0) {
        gtk_main_quit();
        return FALSE;
    }
    return TRUE;
}

int main(int argc, char** argv)
{
    gdk_set_allowed_backends("x11");
    if (argc != 4 && !(argc == 5 && strcmp(argv[4], "--entry") == 0))
        return 2;
    const gboolean entry = argc == 5;
    g_set_prgname(argv[1]);
    gdk_set_program_class(argv[1]);
    gtk_init(&argc, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[2]);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 120);
    GtkWidget* view = NULL;
    if (entry) {
        view = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(view), argv[3]);
        g_signal_connect(view, "changed", G_CALLBACK(printEntryText), NULL);
        g_signal_connect(window, "map-event", G_CALLBACK(announce), view);
    } else {
        view = gtk_text_view_new();
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        gtk_text_buffer_set_text(buffer, argv[3], -1);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
        g_signal_connect(buffer, "changed", G_CALLBACK(printText), NULL);
        g_signal_connect(window, "map-event", G_CALLBACK(announce), buffer);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(input, NULL, NULL);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, onInput, NULL);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    // Focus selects an entry's text: typing goes after it instead.
    if (entry)
        gtk_editable_set_position(GTK_EDITABLE(view), -1);
    gtk_main();
    return 0;
}

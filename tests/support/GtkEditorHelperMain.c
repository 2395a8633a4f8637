/* A GTK 3 text editor in a process of its own, for tests that type into another
 * toolkit's editor than ours. Usage:
 *   TovarineGtkEditorHelper <class> <title> <text>
 * The class becomes WM_CLASS. Prints the top-level window's id once it is mapped,
 * then its text, as a one-element JSON array, on every change; runs until killed or
 * until its standard input closes. Plain C over GTK: no Qt in this process. */
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <stdio.h>

static void printText(GtkTextBuffer* buffer)
{
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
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
    g_free(text);
}

static gboolean announce(GtkWidget* window, GdkEvent* event, gpointer buffer)
{
    (void)event;
    static gboolean announced = FALSE;
    if (!announced) {
        announced = TRUE;
        printf("%lu\n", (unsigned long)gdk_x11_window_get_xid(gtk_widget_get_window(window)));
        fflush(stdout);
        printText(GTK_TEXT_BUFFER(buffer));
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
    if (argc != 4)
        return 2;
    g_set_prgname(argv[1]);
    gdk_set_program_class(argv[1]);
    gtk_init(&argc, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[2]);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 120);
    GtkWidget* view = gtk_text_view_new();
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(buffer, argv[3], -1);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(buffer, "changed", G_CALLBACK(printText), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(announce), buffer);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(input, NULL, NULL);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, onInput, NULL);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    gtk_main();
    return 0;
}

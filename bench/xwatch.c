/* Watches the X side of a program for the benchmarks.
 *
 *   xwatch map TITLE -- COMMAND ARGS...
 *       Starts COMMAND and waits (30 s at most) until a top-level window whose
 *       name starts with TITLE is viewable. Prints "ms PID WINDOW": the time
 *       from just before exec to the window being mapped, the window's
 *       _NET_WM_PID and its id. The program is left running.
 *
 *   xwatch ping WINDOW COUNT INTERVAL_MS [KEY]
 *       COUNT times, INTERVAL_MS apart: presses and releases KEY (XTest,
 *       to the focused window) and at once sends WINDOW a _NET_WM_PING. The
 *       window's toolkit answers the ping on its event loop after it has
 *       handled the key, so the time to the answer bounds the time to react
 *       to the key. Prints "n N median_ms M p95_ms P max_ms X lost L".
 *       Gives up on one ping after 2 s (counted as lost, and as 2000 ms).
 *       SIGTERM ends the run early, with the figures so far.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int wait_event(Display* d, XEvent* e, double deadline) {
    int fd = ConnectionNumber(d);
    for (;;) {
        if (XPending(d)) { XNextEvent(d, e); return 1; }
        double left = deadline - now_ms();
        if (left <= 0) return 0;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        struct timeval tv = {(long)(left / 1000), (long)((long)left % 1000) * 1000 + 1000};
        select(fd + 1, &set, NULL, NULL, &tv);
    }
}

static int name_starts(Display* d, Window w, const char* prefix) {
    Atom net_name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type; int format; unsigned long n, after; unsigned char* data = NULL;
    int ok = 0;
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
        ok = strncmp((char*)data, prefix, strlen(prefix)) == 0;
        XFree(data);
        return ok;
    }
    char* name = NULL;
    if (XFetchName(d, w, &name) && name) { ok = strncmp(name, prefix, strlen(prefix)) == 0; XFree(name); }
    return ok;
}

static long window_pid(Display* d, Window w) {
    Atom type; int format; unsigned long n, after; unsigned char* data = NULL;
    long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &n, &after, &data) == Success && data && n == 1)
        pid = (long)*(unsigned long*)data;
    if (data) XFree(data);
    return pid;
}

/* A viewable client of the window manager named TITLE..., or 0. */
static Window find_client(Display* d, const char* title) {
    Window root = DefaultRootWindow(d), found = 0;
    Atom type; int format; unsigned long n, after; unsigned char* data = NULL;
    if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW, &type,
                           &format, &n, &after, &data) != Success || !data)
        return 0;
    Window* list = (Window*)data;
    for (unsigned long i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (name_starts(d, list[i], title) && XGetWindowAttributes(d, list[i], &a) && a.map_state == IsViewable)
            found = list[i];
    }
    XFree(data);
    return found;
}

static volatile sig_atomic_t stop_asked;
static void ask_stop(int sig) { (void)sig; stop_asked = 1; }

static int ignore_errors(Display* d, XErrorEvent* e) { (void)d; (void)e; return 0; }

static int do_map(const char* title, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d) { fprintf(stderr, "xwatch: no display\n"); return 2; }
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(d);
    /* Client list changes on the root; map changes of clients below it. */
    XSelectInput(d, root, PropertyChangeMask | SubstructureNotifyMask);
    XSync(d, False);
    double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        /* Our standard output is for the figures only. */
        dup2(2, 1);
        execvp(argv[0], argv);
        _exit(127);
    }
    double deadline = start + 30000;
    Window w = 0;
    XEvent e;
    for (;;) {
        w = find_client(d, title);
        if (w) break;
        if (!wait_event(d, &e, deadline)) { fprintf(stderr, "xwatch: no window %s\n", title); return 1; }
        /* Watch every window for its own map too (a reparenting manager
         * reports the client's map to the frame, not to the root). */
        if (e.type == CreateNotify) XSelectInput(d, e.xcreatewindow.window, StructureNotifyMask | SubstructureNotifyMask | PropertyChangeMask);
        if (e.type == ReparentNotify) XSelectInput(d, e.xreparent.window, StructureNotifyMask | PropertyChangeMask);
    }
    double took = now_ms() - start;
    printf("%.1f %ld 0x%lx\n", took, window_pid(d, w), (unsigned long)w);
    fflush(stdout);
    XCloseDisplay(d);
    return 0;
}

static int cmp(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static int do_ping(Window target, int count, int interval, const char* key) {
    Display* d = XOpenDisplay(NULL);
    if (!d) { fprintf(stderr, "xwatch: no display\n"); return 2; }
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(d);
    /* Toolkits answer to the root with one of these masks or the other. */
    XSelectInput(d, root, SubstructureNotifyMask | StructureNotifyMask);
    /* A window of our own, to get server timestamps from property changes. */
    Window mine = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, mine, PropertyChangeMask);
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False), ping = XInternAtom(d, "_NET_WM_PING", False);
    Atom stamp = XInternAtom(d, "KESTROVA_BENCH_STAMP", False);
    KeyCode code = key ? XKeysymToKeycode(d, XStringToKeysym(key)) : 0;
    double* took = calloc((size_t)count, sizeof *took);
    int lost = 0, done = 0;
    /* SIGTERM ends the run early; the figures so far are printed. */
    signal(SIGTERM, ask_stop);
    for (int i = 0; i < count && !stop_asked; ++i, ++done) {
        double next = now_ms() + interval;
        XChangeProperty(d, mine, stamp, XA_INTEGER, 32, PropModeReplace, (unsigned char*)&i, 1);
        XEvent e;
        Time t = CurrentTime;
        while (wait_event(d, &e, now_ms() + 2000))
            if (e.type == PropertyNotify && e.xproperty.window == mine) { t = e.xproperty.time; break; }
        double start = now_ms();
        if (code) {
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            XTestFakeKeyEvent(d, code, False, CurrentTime);
        }
        XEvent m;
        memset(&m, 0, sizeof m);
        m.xclient.type = ClientMessage;
        m.xclient.window = target;
        m.xclient.message_type = protocols;
        m.xclient.format = 32;
        m.xclient.data.l[0] = (long)ping;
        m.xclient.data.l[1] = (long)t;
        m.xclient.data.l[2] = (long)target;
        XSendEvent(d, target, False, NoEventMask, &m);
        XFlush(d);
        took[i] = 2000;
        int answered = 0;
        while (!answered && wait_event(d, &e, start + 2000)) {
            if (e.type == ClientMessage && e.xclient.message_type == protocols && (Atom)e.xclient.data.l[0] == ping &&
                (Window)e.xclient.data.l[2] == target && (Time)e.xclient.data.l[1] == t) {
                took[i] = now_ms() - start;
                answered = 1;
            }
        }
        if (!answered) ++lost;
        double left = next - now_ms();
        if (left > 0) usleep((useconds_t)(left * 1000));
    }
    if (done == 0) { printf("n 0\n"); return 1; }
    qsort(took, (size_t)done, sizeof *took, cmp);
    printf("n %d median_ms %.2f p95_ms %.2f max_ms %.2f lost %d\n", done, took[done / 2], took[done * 95 / 100],
           took[done - 1], lost);
    XCloseDisplay(d);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 5 && strcmp(argv[1], "map") == 0 && strcmp(argv[3], "--") == 0) return do_map(argv[2], argv + 4);
    if (argc >= 5 && strcmp(argv[1], "ping") == 0)
        return do_ping((Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]), argc > 5 ? argv[5] : NULL);
    fprintf(stderr, "usage: xwatch map TITLE -- COMMAND... | xwatch ping WINDOW COUNT INTERVAL_MS [KEY]\n");
    return 2;
}

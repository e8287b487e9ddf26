// selvane-wm-keys <window id> <key>...: gives an X window the keyboard focus
// and types the named keys into it (X key names: Tab, Return, Escape, …; a
// chord joins them with "+", as in Control_L+q) through the XTEST extension,
// as a user at the keyboard would. The end-to-end tests answer native
// message boxes and file choosers with it under a bare X server.
//
// A key typed before the window holds the keyboard goes elsewhere, so typing
// starts only once the X server reports the focus in the window, and every
// key is sent only while it is still there; if the focus leaves, the tool
// stops with an error naming how many keys went in (it never types again).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

void pause_ms(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// True when the keyboard focus is the window or lies inside it.
bool focus_inside(Display* display, Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    while (focus != 0 && focus != PointerRoot) {
        if (focus == window) return true;
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &kids, &count)) return false;
        if (kids) XFree(kids);
        if (parent == root) return false;
        focus = parent;
    }
    return false;
}

int x_error = 0;
int note_error(Display*, XErrorEvent* e) {
    x_error = e->error_code;
    return 0;
}

// Asks for the focus until the server reports it in the window (the window
// may still be on its way to the screen), for at most limit_ms.
bool take_focus(Display* display, Window window, long limit_ms) {
    for (long waited = 0; waited <= limit_ms; waited += 20) {
        x_error = 0;
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        if (x_error == 0 && focus_inside(display, window)) return true;
        pause_ms(20);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <window id> <key>...\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const Window window = std::strtoul(argv[1], &end, 0);
    if (!end || *end || window == 0) {
        std::fprintf(stderr, "[wm-keys] \"%s\" is not a window id\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "[wm-keys] no X display could be opened\n");
        return 1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "[wm-keys] the X server has no XTEST extension\n");
        XCloseDisplay(display);
        return 1;
    }
    XSetErrorHandler(note_error);  // a window not yet viewable refuses the focus: ask again
    if (!take_focus(display, window, 20000)) {
        std::fprintf(stderr, "[wm-keys] window %s did not take the keyboard focus within 20 s\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (!focus_inside(display, window)) {
            std::fprintf(stderr, "[wm-keys] the keyboard focus left window %s after %d of %d keys\n", argv[1], i - 2,
                         argc - 2);
            XCloseDisplay(display);
            return 3;
        }
        // "Control_L+q": the keys are held down in order and let go in reverse.
        std::vector<KeyCode> chord;
        std::string names = argv[i];
        for (std::size_t start = 0; start <= names.size();) {
            std::size_t plus = names.find('+', start + 1);
            if (plus == std::string::npos) plus = names.size();
            const std::string name = names.substr(start, plus - start);
            const KeySym sym = XStringToKeysym(name.c_str());
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
            if (code == 0) {
                std::fprintf(stderr, "[wm-keys] \"%s\" is not a key of this keyboard\n", name.c_str());
                XCloseDisplay(display);
                return 2;
            }
            chord.push_back(code);
            start = plus + 1;
        }
        for (KeyCode code : chord) XTestFakeKeyEvent(display, code, True, CurrentTime);
        for (auto it = chord.rbegin(); it != chord.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
        XSync(display, False);
        pause_ms(80);
    }
    XCloseDisplay(display);
    return 0;
}

// selvane-wm-keys <window id> <key>...: gives an X window the keyboard focus
// and types the named keys into it (X key names: Tab, Return, Escape, …; a
// chord joins them with "+", as in Control_L+q) through the XTEST extension,
// as a user at the keyboard would. The end-to-end tests answer native
// message boxes with it under a bare X server.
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
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    pause_ms(150);
    for (int i = 2; i < argc; ++i) {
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

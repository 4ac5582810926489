// Inside a plug-in JUCE leaves X errors to the host, and Xlib's default handler ends the
// process. Like a host, the test program ignores them (a bare Xvfb without a window manager
// answers some of JUCE's window property requests with errors).

#include <dlfcn.h>

namespace
{
struct IgnoreXErrors
{
    IgnoreXErrors()
    {
        if (void* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        {
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);
            if (auto set = (SetHandler) dlsym (xlib, "XSetErrorHandler"))
                set ([] (void*, void*) { return 0; });
        }
    }
};

const IgnoreXErrors ignoreXErrors;
} // namespace

/*
 * How a program outside the system uses libJpgPane: load it at run time, look the three
 * functions up by name, make a context, paint a JPEG file into a window of our own whenever it
 * needs painting, release the context.
 *
 *   jpgpane_example [--once] PICTURE.jpg
 *
 * Opens a 640 x 360 window on $DISPLAY and shows the picture stretched to the window; resize
 * the window to see it follow. A key press or closing the window ends it. With --once it paints
 * once and exits (0 when painted). Exit 2 on a usage, file or loading error, 77 when no display
 * can be opened. The library is found as "libJpgPane.so.1" through the usual search path, or
 * at the path in the environment variable JPGPANE_LIB.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct JpgPaneContext JpgPaneContext;
typedef JpgPaneContext *(*InitFn)(void);
typedef void (*ReleaseFn)(JpgPaneContext *context);
typedef int32_t (*ShowPicFn)(JpgPaneContext *context, const unsigned char *data, int32_t size,
                             unsigned long window);

/* POSIX's way of turning a dlsym() result into a function pointer without a warning. */
static int Resolve(void *library, const char *symbol, void *function)
{
    void *address = dlsym(library, symbol);
    if (address == NULL) {
        fprintf(stderr, "missing export %s: %s\n", symbol, dlerror());
        return 0;
    }
    memcpy(function, &address, sizeof address);
    return 1;
}

static unsigned char *ReadFile(const char *path, long *size)
{
    FILE *file = fopen(path, "rb");
    if (file == NULL)
        return NULL;
    unsigned char *data = NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (*size = ftell(file)) > 0 && *size < INT32_MAX &&
        fseek(file, 0, SEEK_SET) == 0) {
        data = malloc((size_t)*size);
        if (data != NULL && fread(data, 1, (size_t)*size, file) != (size_t)*size) {
            free(data);
            data = NULL;
        }
    }
    fclose(file);
    return data;
}

int main(int argc, char **argv)
{
    int once = argc > 1 && strcmp(argv[1], "--once") == 0;
    if (argc != 2 + once) {
        fprintf(stderr, "usage: %s [--once] PICTURE.jpg\n", argv[0]);
        return 2;
    }
    long size = 0;
    unsigned char *picture = ReadFile(argv[1 + once], &size);
    if (picture == NULL) {
        fprintf(stderr, "cannot read %s\n", argv[1 + once]);
        return 2;
    }

    const char *path = getenv("JPGPANE_LIB");
    void *library = dlopen(path && *path ? path : "libJpgPane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load the library: %s\n", dlerror());
        free(picture);
        return 2;
    }
    InitFn paneInit = NULL;
    ReleaseFn paneRelease = NULL;
    ShowPicFn paneShowPic = NULL;
    if (!Resolve(library, "JpgPane_Init", &paneInit) ||
        !Resolve(library, "JpgPane_Release", &paneRelease) ||
        !Resolve(library, "JpgPane_showPic", &paneShowPic)) {
        dlclose(library);
        free(picture);
        return 2;
    }

    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open the X display (is DISPLAY set?)\n");
        dlclose(library);
        free(picture);
        return 77;
    }
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 360, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "JpgPane example");
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, ExposureMask | KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);

    /* The library paints through its own connection; ours only has to exist and be mapped. */
    JpgPaneContext *context = paneInit();
    if (context == NULL) {
        fprintf(stderr, "JpgPane_Init failed\n");
        XCloseDisplay(display);
        dlclose(library);
        free(picture);
        return 2;
    }
    int running = 1;
    while (running) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) {
                XSync(display, False);
                paneShowPic(context, picture, (int32_t)size, (unsigned long)window);
                if (once)
                    running = 0;
            }
            break;
        case KeyPress:
            running = 0;
            break;
        case ClientMessage:
            if ((Atom)event.xclient.data.l[0] == deleteWindow)
                running = 0;
            break;
        default:
            break;
        }
    }
    paneRelease(context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    dlclose(library);
    free(picture);
    return 0;
}

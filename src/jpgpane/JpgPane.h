#pragma once

/*
 * JpgPane: decodes one JPEG picture held in memory and paints it, stretched to fill, into an
 * X11 window.
 *
 * A caller makes a context with JpgPane_Init, hands it pictures one after another together
 * with the window to paint into (JpgPane_showPic), and ends it with JpgPane_Release.
 *
 * - The context opens its own connection to the X display named by $DISPLAY the first time it
 *   paints; the window must live on that display. The window may belong to another client.
 * - Pictures are decoded into the context's pixel buffer (2304 x 1296 pixels at 4 bytes each,
 *   11943936 bytes, 3 bytes per pixel blue-green-red, rows padded to 4 bytes); a picture whose
 *   padded rows would not fit it is refused. Painting goes through an off-screen pixmap of
 *   2304 x 1296 pixels: a window larger than that is painted only in its top-left 2304 x 1296
 *   part (the part the picture stretched to the whole window would cover there).
 * - The drawing objects (pixmap, graphics context, image) are made for one window and one
 *   picture size and reused while the picture size stays the same; a picture of another size
 *   replaces them. While the picture size stays the same, pictures go to the window the
 *   drawing objects were made for, whatever window a call names. A change of the window's
 *   size rebuilds them before painting.
 * - Only TrueColor and DirectColor windows are painted.
 *
 * Threads: one context must be used by one thread at a time; different contexts share
 * nothing and may be used from different threads at once.
 *
 * Errors: nothing is reported beyond the results below, and nothing is printed. Undecodable
 * data, a refused picture, a window that is gone or an unreachable display paint nothing and
 * leave the window as it was. X errors caused by the context's own requests are caught and do
 * not reach the program's X error handler.
 */

#include <stdint.h>

#if defined(JPGPANE_BUILD)
#define JPGPANE_API __attribute__((visibility("default")))
#else
#define JPGPANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A painting context; opaque to callers. */
typedef struct JpgPaneContext JpgPaneContext;

/*
 * Makes a context (and takes one reference on the drawing set-up, draw_init).
 * Result: the new context, or NULL when it could not be allocated.
 */
JPGPANE_API JpgPaneContext *JpgPane_Init(void);

/*
 * Releases a context made by JpgPane_Init: its drawing objects, its display connection and
 * its memory, and gives back its reference on the drawing set-up (draw_fini). The window keeps
 * what was painted.
 * context: the context, or NULL (then nothing happens at all).
 */
JPGPANE_API void JpgPane_Release(JpgPaneContext *context);

/*
 * Decodes a JPEG picture and paints it, stretched to the window's size, into the window.
 * context: a context from JpgPane_Init, or NULL.
 * data:    the JPEG bytes (baseline or progressive, grey or colour); NULL paints nothing.
 * size:    the number of bytes at data; 0 or less paints nothing.
 * window:  the X11 window id to paint into (see the reuse rule above).
 * Result:  0 when context is NULL; otherwise 1, whether or not the picture could be decoded
 *          and painted (callers cannot learn from it whether a picture was shown).
 */
JPGPANE_API int32_t JpgPane_showPic(JpgPaneContext *context, const unsigned char *data,
                                    int32_t size, unsigned long window);

#ifdef __cplusplus
}
#endif

#pragma once

/*
 * draw: the drawing set-up library that JpgPane links. It prepares Xlib for use from several
 * threads, once per process, before any JpgPane context paints.
 *
 * Calls are counted: every draw_init must be matched by one draw_fini. Both may be called
 * from any thread. Nothing else of this library is used by JpgPane.
 */

#if defined(DRAW_BUILD)
#define DRAW_API __attribute__((visibility("default")))
#else
#define DRAW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Takes one reference on the drawing set-up; the first one makes Xlib safe for use from
 * several threads (XInitThreads).
 * Result: non-zero when Xlib is ready for several threads, 0 when it could not be set up
 *         (callers may ignore it; JpgPane does).
 */
DRAW_API int draw_init(void);

/*
 * Gives back one reference taken by draw_init. Calls without a matching draw_init are
 * ignored. Xlib itself stays set up: it cannot be undone within a process.
 * Result: the number of references still held.
 */
DRAW_API int draw_fini(void);

#ifdef __cplusplus
}
#endif

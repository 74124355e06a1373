/*
 * Keeps an atomic user count and a ready flag around XInitThreads.
 */
#include "draw.h"

#include <X11/Xlib.h>

#include <stdatomic.h>

static atomic_int g_users;
static atomic_int g_threadsReady;

int draw_init(void)
{
    if (atomic_fetch_add(&g_users, 1) == 0 && !atomic_load(&g_threadsReady))
        atomic_store(&g_threadsReady, XInitThreads() != 0);
    return atomic_load(&g_threadsReady);
}

int draw_fini(void)
{
    int users = atomic_load(&g_users);
    /* A failed exchange reloads users, so the count cannot drop below zero. */
    while (users > 0 && !atomic_compare_exchange_weak(&g_users, &users, users - 1)) {
    }
    return users > 0 ? users - 1 : 0;
}

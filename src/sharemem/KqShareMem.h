#pragma once

/*
 * KqShareMem: named one-byte flags in shared memory, for programs on one machine.
 *
 * A flag lives in a POSIX shared memory object of the caller's name (the name is passed to the
 * shared memory facility unchanged, so it must be a valid object name there: at most NAME_MAX
 * bytes; a name holding '/' is refused by all three functions, so "/x" never reaches "x").
 * After a write the object is exactly 4 bytes long and every byte holds the low byte of the
 * written value. A flag counts as set when its object exists, is not empty and every byte of
 * it is 1. Objects outlive the process that wrote them until they are deleted.
 *
 * Threads and processes: every call opens, uses and closes its own handle; nothing
 * is kept between calls and no lock is taken. A read racing a write may see a mix of old and
 * new bytes and report "not set". The bytes are read and written through the object's
 * descriptor, never through a mapping, so another program that shrinks or truncates the object
 * meanwhile cannot fault the caller (the read ends early and decides on the bytes it got). All
 * three functions may be called from any thread.
 *
 * Errors are reported only through the results below; nothing is printed or logged.
 */

#include <stdint.h>

#if defined(KQSHAREMEM_BUILD)
#define KQ_SHAREMEM_API __attribute__((visibility("default")))
#else
#define KQ_SHAREMEM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Sets the flag `name` to `value`: opens the object (creating it with default permissions
 * when it does not exist), makes it exactly 4 bytes long and fills every byte with the low
 * byte of `value`. Writing 1 (or 257, ...) sets the flag; 0 or 2 clears it.
 *
 * name:   zero-terminated object name; NULL or "" is refused.
 * value:  only its low byte is stored.
 * Result: 0 when written; -1 when the name is missing or empty, or the object could not be
 *         opened, sized or written.
 */
KQ_SHAREMEM_API int32_t KQ_ShareMemWrite(const char *name, int32_t value);

/*
 * Tests the flag `name` without creating it.
 *
 * name:   zero-terminated object name.
 * flag:   output. Set to 1 first; becomes 0 when the object does not exist, cannot be opened
 *         or read, is empty, or holds any byte other than 1. Left as 1 when `name` is
 *         missing or empty. Must not be NULL.
 * Result: 0 when the flag was tested (whatever its value); -1 when the name is missing or
 *         empty (flag stays 1), or when `flag` is NULL (nothing is written then).
 */
KQ_SHAREMEM_API int32_t KQ_ShareMemRead(const char *name, int32_t *flag);

/*
 * Removes the object `name`; a later read reports the flag as not set.
 *
 * name:   zero-terminated object name.
 * Result: 0 when removed; -1 when the name is missing or empty, the object did not exist, or
 *         it could not be removed.
 */
KQ_SHAREMEM_API int32_t KQ_ShareMemDele(const char *name);

#ifdef __cplusplus
}
#endif

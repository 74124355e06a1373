/* A camera library that opens any camera, plays its video and takes snapshots as the
 * environment variable KQ_FAKE_SNAPSHOT says: "ok" writes a small picture and succeeds,
 * anything else writes part of one and fails. Every other function is missing. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t KqLPRClient_Setup(void) { return 0; }
EXPORT int32_t KqLPRClient_Cleanup(void) { return 0; }
EXPORT int32_t KqLPRClient_Open(const char *ip, uint16_t port, const char *user, const char *password)
{
    (void)ip; (void)port; (void)user; (void)password;
    return 7;
}
EXPORT int32_t KqLPRClient_StartRealPlay(int32_t device, unsigned long window)
{
    (void)window;
    return device == 7 ? 5 : -1;
}
EXPORT int32_t KqLPRClient_StopRealPlay(int32_t play) { return play == 5 ? 0 : -1; }
EXPORT int32_t KqLPRClient_GetSnapShootToJpeg2(int32_t play, const char *path, int32_t quality)
{
    (void)quality;
    const char *how = getenv("KQ_FAKE_SNAPSHOT");
    const int ok = how && strcmp(how, "ok") == 0;
    FILE *file = play == 5 && path ? fopen(path, "wb") : NULL;
    if (!file)
        return -1;
    fputs(ok ? "\xff\xd8snapshot\xff\xd9" : "\xff\xd8half", file);
    fclose(file);
    return ok ? 0 : -1;
}

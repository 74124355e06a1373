/* A camera library that lacks most functions: only set-up, clean-up and open are there. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t KqLPRClient_Setup(void) { return 0; }
__attribute__((visibility("default"))) int32_t KqLPRClient_Cleanup(void) { return 0; }
__attribute__((visibility("default"))) int32_t KqLPRClient_Open(const char *ip, uint16_t port,
                                                                const char *user,
                                                                const char *password)
{
    (void)ip; (void)port; (void)user; (void)password;
    return 7;
}

/* The floor of `ledctl search`: the smallest program doing the same search. It sends the
 * device search request (command FF) once to the search group 224.211.6.29:5000 and prints a
 * line with the address of every board that answers (a reply of command FF from an address not
 * seen before) until COUNT boards are listed, then ends; status 1 when TIMEOUT_MS passes
 * first. Lines are written out each time the program is about to wait for the network, as
 * ledctl does. Usage: search_floor COUNT [TIMEOUT_MS] */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define MAX_BOARDS 65536

static uint16_t Crc16(const uint8_t *p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= (uint16_t)(p[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (uint16_t)((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

static long long NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: search_floor COUNT [TIMEOUT_MS]\n");
        return 2;
    }
    const long count = strtol(argv[1], NULL, 10);
    const long timeoutMs = argc > 2 ? strtol(argv[2], NULL, 10) : 3000;
    if (count < 1 || count > MAX_BOARDS || timeoutMs < 1)
        return 2;
    /* AA 55, sequence 01, control 8F, command FF, length 0001, payload 00, checksum, AF. */
    uint8_t request[11] = {0xAA, 0x55, 0x01, 0x8F, 0xFF, 0x00, 0x01, 0x00, 0, 0, 0xAF};
    const uint16_t crc = Crc16(request + 3, 5);
    request[8] = (uint8_t)(crc >> 8);
    request[9] = (uint8_t)crc;

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror("socket");
        return 1;
    }
    const int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    struct sockaddr_in group = {0};
    group.sin_family = AF_INET;
    group.sin_port = htons(5000);
    inet_pton(AF_INET, "224.211.6.29", &group.sin_addr);
    if (sendto(fd, request, sizeof(request), 0, (struct sockaddr *)&group, sizeof(group)) < 0) {
        perror("sendto");
        return 1;
    }

    static uint32_t seen[MAX_BOARDS];
    long listed = 0;
    const long long end = NowMs() + timeoutMs;
    uint8_t data[2048];
    while (listed < count) {
        struct sockaddr_in from;
        socklen_t fromLength = sizeof(from);
        const ssize_t got = recvfrom(fd, data, sizeof(data), MSG_DONTWAIT,
                                     (struct sockaddr *)&from, &fromLength);
        if (got < 0) {
            fflush(stdout);
            const long long left = end - NowMs();
            if (left <= 0)
                return 1;
            struct pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, (int)left);
            continue;
        }
        if (got < 8 || data[0] != 0xAA || data[1] != 0x55 || data[4] != 0xFF)
            continue;
        const uint32_t peer = from.sin_addr.s_addr;
        int known = 0;
        for (long i = 0; i < listed && !known; ++i)
            known = seen[i] == peer;
        if (known)
            continue;
        seen[listed++] = peer;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
        printf("%s\n", text);
    }
    fflush(stdout);
    close(fd);
    return 0;
}

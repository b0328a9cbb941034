/* The yardstick for the Linux build's delays: the same 16-byte probe from
 * port 3075 to port 3075 of HOST, COUNT times a second apart, each answer
 * timed with CLOCK_MONOTONIC from the last send, blocking in poll() as an
 * event loop would. Prints one line per answer: "delay_ms <fraction> <whole
 * ms as a program counting milliseconds would show>".
 *
 *   posix_probe HOST [COUNT]
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc < 2) { fprintf(stderr, "usage: posix_probe HOST [COUNT]\n"); return 2; }
    int count = argc > 2 ? atoi(argv[2]) : 10;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in local = {0};
    local.sin_family = AF_INET;
    local.sin_port = htons(3075);
    if (bind(s, (struct sockaddr*)&local, sizeof local) != 0) { perror("bind"); return 1; }
    struct addrinfo hints = {0}, *found = NULL;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(argv[1], "3075", &hints, &found) != 0 || !found) { fprintf(stderr, "no address\n"); return 1; }
    static const unsigned char probe[16] = {0xFF, 0xFF, 1, 2, 3, 4, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4, 0, 0};
    for (int i = 0; i < count; ++i) {
        long long sent = now_ns();
        sendto(s, probe, sizeof probe, 0, found->ai_addr, found->ai_addrlen);
        for (;;) {
            long long left = sent + 1000000000LL - now_ns();
            if (left <= 0) break;
            struct pollfd p = {s, POLLIN, 0};
            if (poll(&p, 1, (int)(left / 1000000) + 1) <= 0) continue;
            char buffer[1500];
            if (recv(s, buffer, sizeof buffer, 0) <= 0) continue;
            long long at = now_ns();
            printf("delay_ms %.3f %lld\n", (at - sent) / 1e6, at / 1000000 - sent / 1000000);
            fflush(stdout);
        }
    }
    freeaddrinfo(found);
    close(s);
    return 0;
}

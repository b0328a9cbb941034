/* The yardstick for the Linux build's delays, timed the way the program times
 * them: the same 16-byte probe from port 3075 to port 3075 of HOST, COUNT
 * times a second apart; the name looked up once, before any send; the send
 * stamped (CLOCK_REALTIME) right before sendto; each answer stamped by the
 * kernel on arrival (SO_TIMESTAMPNS, the same clock), read after poll() as
 * an event loop would. Prints one line per answer: "delay_ms <exact> <rounded
 * to the nearest ms, as the program shows it>".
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

static long long ns_of(const struct timespec* t) { return t->tv_sec * 1000000000LL + t->tv_nsec; }

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return ns_of(&t);
}

static long long rounded_ms(long long ns) {
    long long ms = ns / 1000000, rest = ns % 1000000;
    if (rest >= 500000) ++ms;
    if (rest <= -500000) --ms;
    return ms;
}

int main(int argc, char** argv) {
    if (argc < 2) { fprintf(stderr, "usage: posix_probe HOST [COUNT]\n"); return 2; }
    int count = argc > 2 ? atoi(argv[2]) : 10;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in local = {0};
    local.sin_family = AF_INET;
    local.sin_port = htons(3075);
    if (bind(s, (struct sockaddr*)&local, sizeof local) != 0) { perror("bind"); return 1; }
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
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
            char buffer[1500], control[256];
            struct iovec data = {buffer, sizeof buffer};
            struct msghdr m = {0};
            m.msg_iov = &data;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            if (recvmsg(s, &m, 0) <= 0) continue;
            long long at = 0;
            for (struct cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    struct timespec t;
                    memcpy(&t, CMSG_DATA(c), sizeof t);
                    at = ns_of(&t);
                }
            }
            if (at == 0) at = now_ns();
            printf("delay_ms %.3f %lld\n", (at - sent) / 1e6, rounded_ms(at - sent));
            fflush(stdout);
        }
    }
    freeaddrinfo(found);
    close(s);
    return 0;
}

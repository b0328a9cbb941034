/* The yardstick for Kestrova.exe's delays under Wine, timed the way the
 * program times them: the same 16-byte probe from port 3075 to port 3075 of
 * HOST, COUNT times a second apart; the name looked up once, before any
 * send; QueryPerformanceCounter read right before sendto and as soon as
 * select() reports the answer, before it is read. Prints one line per
 * answer: "delay_ms <exact> <rounded to the nearest ms, as the program shows
 * it>".
 *
 *   winsock_probe HOST [COUNT]
 */
#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <math.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc < 2) { fprintf(stderr, "usage: winsock_probe HOST [COUNT]\n"); return 2; }
    int count = argc > 2 ? atoi(argv[2]) : 10;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    struct sockaddr_in local = {0}, to = {0};
    local.sin_family = AF_INET;
    local.sin_port = htons(3075);
    if (bind(s, (struct sockaddr*)&local, sizeof local) != 0) { fprintf(stderr, "bind failed\n"); return 1; }
    struct hostent* h = gethostbyname(argv[1]);
    if (!h) { fprintf(stderr, "no address for %s\n", argv[1]); return 1; }
    to.sin_family = AF_INET;
    to.sin_port = htons(3075);
    memcpy(&to.sin_addr, h->h_addr_list[0], 4);
    static const unsigned char probe[16] = {0xFF, 0xFF, 1, 2, 3, 4, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4, 0, 0};
    LARGE_INTEGER f, sent, now;
    QueryPerformanceFrequency(&f);
    for (int i = 0; i < count; ++i) {
        QueryPerformanceCounter(&sent);
        sendto(s, (const char*)probe, sizeof probe, 0, (struct sockaddr*)&to, sizeof to);
        for (;;) {
            QueryPerformanceCounter(&now);
            double elapsed = (double)(now.QuadPart - sent.QuadPart) * 1000.0 / (double)f.QuadPart;
            if (elapsed >= 1000.0) break;
            fd_set set;
            FD_ZERO(&set);
            FD_SET(s, &set);
            long left = (long)((1000.0 - elapsed) * 1000.0);
            struct timeval tv = {left / 1000000, left % 1000000};
            if (select(0, &set, NULL, NULL, &tv) <= 0) continue;
            QueryPerformanceCounter(&now);
            char buffer[1500];
            int got = recv(s, buffer, sizeof buffer, 0);
            if (got <= 0) continue;
            double ms = (double)(now.QuadPart - sent.QuadPart) * 1000.0 / (double)f.QuadPart;
            printf("delay_ms %.3f %lld\n", ms, (long long)floor(ms + 0.5));  /* ms >= 0 */
            fflush(stdout);
        }
    }
    closesocket(s);
    WSACleanup();
    return 0;
}

/* Sends COUNT 16-byte datagrams to 127.0.0.1:PORT as fast as the receiving
 * socket's queue takes them. Loopback never holds a UDP sender back: past a
 * full receive queue the kernel drops datagrams silently. So the sender
 * watches the receiver's queue (/proc/net/udp of its network namespace) and
 * keeps it under half its limit, and reports the kernel's drop counter
 * (RcvbufErrors in /proc/net/snmp) so any loss is seen. Gives up after 240 s.
 *
 *   flood COUNT [PORT]
 * Prints "sent N seconds S rate R rcvbuf_errors E blocks R1,R2,...", the
 * last the rates (per second) of each tenth of the datagrams.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static long rcvbuf_errors(void) {
    FILE* f = fopen("/proc/net/snmp", "r");
    char head[1024], values[1024];
    long result = -1;
    while (f && fgets(head, sizeof head, f) && fgets(values, sizeof values, f)) {
        if (strncmp(head, "Udp:", 4) != 0) continue;
        char *hs, *vs;
        char* h = strtok_r(head, " \n", &hs);
        char* v = strtok_r(values, " \n", &vs);
        while (h && v) {
            if (strcmp(h, "RcvbufErrors") == 0) result = atol(v);
            h = strtok_r(NULL, " \n", &hs);
            v = strtok_r(NULL, " \n", &vs);
        }
    }
    if (f) fclose(f);
    return result;
}

/* The receive queue in bytes of the socket bound to PORT, or -1. */
static long queue_bytes(int port) {
    FILE* f = fopen("/proc/net/udp", "r");
    char line[512];
    long result = -1;
    if (!f) return -1;
    while (fgets(line, sizeof line, f)) {
        unsigned local_port, tx, rx;
        if (sscanf(line, " %*d: %*x:%x %*x:%*x %*x %x:%x", &local_port, &tx, &rx) == 3 && (int)local_port == port)
            result = (long)rx;
    }
    fclose(f);
    return result;
}

int main(int argc, char** argv) {
    long count = argc > 1 ? atol(argv[1]) : 100000;
    int port = argc > 2 ? atoi(argv[2]) : 3075;
    long limit = 212992;
    FILE* f = fopen("/proc/sys/net/core/rmem_default", "r");
    if (f) { if (fscanf(f, "%ld", &limit) != 1) limit = 212992; fclose(f); }
    limit /= 2;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in to = {0};
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const unsigned char datagram[16] = {0, 0, 1, 2, 3, 4, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4, 0, 0};
    long before = rcvbuf_errors(), sent = 0;
    double start = now_s(), block_start = start, blocks[10] = {0};
    int block = 0;
    while (sent < count && now_s() - start < 240) {
        long queued = queue_bytes(port);
        if (queued < 0) { fprintf(stderr, "flood: nothing bound to port %d\n", port); break; }
        if (queued > limit) { usleep(200); continue; }
        for (int i = 0; i < 32 && sent < count; ++i)
            if (sendto(s, datagram, sizeof datagram, 0, (struct sockaddr*)&to, sizeof to) == sizeof datagram) {
                ++sent;
                if (block < 10 && sent == count * (block + 1) / 10) {
                    double t = now_s();
                    blocks[block++] = (count / 10) / (t - block_start > 0 ? t - block_start : 1e-9);
                    block_start = t;
                }
            }
    }
    double took = now_s() - start;
    printf("sent %ld seconds %.2f rate %.0f rcvbuf_errors %ld blocks ", sent, took, sent / (took > 0 ? took : 1),
           rcvbuf_errors() - before);
    for (int i = 0; i < block; ++i) printf("%s%.0f", i ? "," : "", blocks[i]);
    printf("\n");
    close(s);
    return sent == count ? 0 : 1;
}

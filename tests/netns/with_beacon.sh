#!/bin/bash
# Runs a command in a player network namespace joined by a veth pair to a
# beacon namespace, where a beacon responder answers on UDP 3075. Every beacon
# host name of the catalogue resolves, for the player, to the beacon: through
# the player's hosts file, or with --dns-delay-ms through a DNS server in the
# beacon namespace (tests/netns/slow_dns.py) that holds each answer that long.
# Nothing leaves the two namespaces.
#
#   with_beacon.sh --responder PATH [--delay-ms N] [--copies N] [--seconds N] [--dns-delay-ms N]
#                  -- COMMAND ARGS...
#
# Exits with the command's code, or 77 when namespaces cannot be made here.
set -u

responder= delay=0 copies=1 seconds=120 dns_delay=
while [ $# -gt 0 ]; do
    case "$1" in
        --responder) responder=$2; shift 2 ;;
        --delay-ms) delay=$2; shift 2 ;;
        --copies) copies=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --dns-delay-ms) dns_delay=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "with_beacon.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ -n "$responder" ] && [ $# -gt 0 ] || { echo "usage: with_beacon.sh --responder PATH [--delay-ms N] -- COMMAND..." >&2; exit 2; }

[ "$(id -u)" = 0 ] || { echo "with_beacon.sh: needs root for network namespaces" >&2; exit 77; }
command -v ip >/dev/null || { echo "with_beacon.sh: iproute2 missing" >&2; exit 77; }

tag=k$$
player=${tag}p beacon=${tag}b
responder_pid= dns_pid=

cleanup() {
    [ -n "$responder_pid" ] && kill "$responder_pid" 2>/dev/null && wait "$responder_pid" 2>/dev/null
    [ -n "$dns_pid" ] && kill "$dns_pid" 2>/dev/null && wait "$dns_pid" 2>/dev/null
    ip netns pids "$player" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns pids "$beacon" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns del "$player" 2>/dev/null
    ip netns del "$beacon" 2>/dev/null
    rm -rf "/etc/netns/$player"
}
trap cleanup EXIT

ip netns add "$player" 2>/dev/null || { echo "with_beacon.sh: cannot make a network namespace" >&2; exit 77; }
ip netns add "$beacon" || exit 77
ip link add "${tag}vp" type veth peer name "${tag}vb" || exit 77
ip link set "${tag}vp" netns "$player"
ip link set "${tag}vb" netns "$beacon"
ip -n "$player" addr add 192.0.2.1/24 dev "${tag}vp"
ip -n "$beacon" addr add 192.0.2.2/24 dev "${tag}vb"
for ns in "$player" "$beacon"; do ip -n "$ns" link set lo up; done
ip -n "$player" link set "${tag}vp" up
ip -n "$beacon" link set "${tag}vb" up
# A probe with no target goes out as a broadcast: let it reach the beacon.
ip -n "$player" route add 255.255.255.255/32 dev "${tag}vp"

mkdir -p "/etc/netns/$player"
if [ -n "$dns_delay" ]; then
    # No hosts entry: every beacon name is asked of the slow server.
    echo "127.0.0.1 localhost" > "/etc/netns/$player/hosts"
    printf 'nameserver 192.0.2.2\noptions timeout:5 attempts:1\n' > "/etc/netns/$player/resolv.conf"
    ip netns exec "$beacon" python3 "$(dirname "$0")/slow_dns.py" --listen 192.0.2.2 --address 192.0.2.2 \
        --delay-ms "$dns_delay" --suffix cloudapp.azure.com --seconds "$seconds" &
    dns_pid=$!
    for _ in $(seq 1 100); do
        ip netns exec "$beacon" ss -uln 2>/dev/null | grep -q '192.0.2.2:53 ' && break
        sleep 0.05
    done
else
    {
        echo "127.0.0.1 localhost"
        for region in eastus centralus southcentralus westus brazilsouth northeurope westeurope \
                      southafricanorth eastasia southeastasia australiaeast japanwest; do
            echo "192.0.2.2 pfmsqosprod2-0.$region.cloudapp.azure.com"
        done
        echo "192.0.2.2 mpsqosprod.australiasoutheast.cloudapp.azure.com"
    } > "/etc/netns/$player/hosts"
    # Look-ups of other names fail at once instead of waiting on a resolver.
    : > "/etc/netns/$player/resolv.conf"
fi

ip netns exec "$beacon" "$responder" --port 3075 --delay-ms "$delay" --copies "$copies" --seconds "$seconds" &
responder_pid=$!
# The responder is up once its port is bound.
for _ in $(seq 1 100); do
    ip netns exec "$beacon" ss -uln 2>/dev/null | grep -q ':3075 ' && break
    sleep 0.05
done

KESTROVA_PLAYER_NETNS=$player KESTROVA_BEACON_ADDRESS=192.0.2.2 KESTROVA_BEACON_DELAY_MS=$delay \
    KESTROVA_DNS_DELAY_MS=${dns_delay:-0} \
    ip netns exec "$player" "$@"
exit $?

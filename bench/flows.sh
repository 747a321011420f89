#!/usr/bin/env bash
# Speed of the Linux flow source, from one run, in two network namespaces made for the run
# (nothing outside them is touched; root only; not run by the tests):
#  - new TCP connections per second from "near" to "far": with no filter, through VelmoraFilter
#    (netfilter flow source, an allow rule for the load program) and through Debian's opensnitch
#    daemon with its default action allow (installed here when the package exists), and, for
#    reference, through a bare queue reader that accepts every packet at once (what the
#    kernel's queue round trip alone costs on this machine);
#  - DNS queries per second with dnsperf: to the upstream (dnsmasq in far) directly, through
#    VelmoraFilter's DNS proxy, through dnsmasq as a forwarder without a cache, through unbound
#    as a forwarder with 4 threads and no cache (installed when missing), and for a
#    blocked name answered by the proxy itself.
# Prints the figures and the ratios.
#   bench/flows.sh [--dns-only | --connect-only] [--paced RATE] [--perf DIR] [BUILD_DIR] [SECONDS]
#   --dns-only      measures the DNS figures alone (no connection rates, no opensnitch)
#   --connect-only  measures the connection rates of no filter and VelmoraFilter alone (no DNS,
#                   no opensnitch), for quick before/after comparisons
#   --paced RATE    also opens RATE connections per second on one thread, without a filter and
#                   through VelmoraFilter: the time one connect takes, and the filter's CPU time
#                   per connection, at a low rate
#   --perf DIR  records the filter with perf (call graphs) while dnsperf runs against the proxy,
#               into DIR/forward.data and DIR/blocked.data, and during the one-thread connection
#               run into DIR/connect.data
#               (PERF_CALLGRAPH="--call-graph dwarf" for stacks through code built without frame pointers;
#               PERF_EVENTS="-e EVENT,..." to record those events instead of CPU cycles)
set -euo pipefail
cd "$(dirname "$0")/.."
dns_only="" connect_only="" paced="" perf_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dns-only) dns_only=yes; shift ;;
    --connect-only) connect_only=yes; shift ;;
    --paced) paced=$2; shift 2 ;;
    --perf) perf_dir=$(realpath "$2"); mkdir -p "$perf_dir"; shift 2 ;;
    *) break ;;
  esac
done
build=${1:-build}
secs=${2:-5}
filter="$build/filter/extension/VelmoraFilter"
fwctl="$build/tools/fwctl"

if [ "$(id -u)" -ne 0 ]; then
  echo "bench/flows.sh needs root (network namespaces, netfilter)." >&2
  exit 1
fi
for program in "$filter" "$fwctl"; do
  [ -x "$program" ] || { echo "Build first: $program is missing." >&2; exit 1; }
done
export DEBIAN_FRONTEND=noninteractive
need() { # package, program
  command -v "$2" >/dev/null 2>&1 && return 0
  apt-get install -y -q --no-install-recommends "$1" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q --no-install-recommends "$1" >/dev/null 2>&1; }
}
need dnsmasq-base dnsmasq && need dnsperf dnsperf && need iproute2 ip ||
  { echo "dnsmasq-base, dnsperf and iproute2 are needed." >&2; exit 1; }

near="vbench-$$-n"
far="vbench-$$-f"
work=$(mktemp -d /tmp/velmora-bench-XXXXXX)
chmod 0755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$near" 2>/dev/null || true
  ip netns del "$far" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Background programs are started with ip netns exec itself (which becomes the program), so
# that $! is the program's own pid.
in_near() { ip netns exec "$near" "$@"; }
in_far() { ip netns exec "$far" "$@"; }

ip netns add "$near"
ip netns add "$far"
ip link add vbn0 netns "$near" type veth peer name vbf0 netns "$far"
in_near ip link set lo up
in_near ip link set vbn0 up
in_near ip addr add 192.0.2.1/24 dev vbn0
in_far ip link set lo up
in_far ip link set vbf0 up
in_far ip addr add 192.0.2.2/24 dev vbf0
for name in tcp_timeout_time_wait tcp_timeout_close tcp_timeout_fin_wait tcp_timeout_last_ack \
  tcp_timeout_close_wait; do
  in_near sh -c "echo 1 > /proc/sys/net/netfilter/nf_conntrack_$name" 2>/dev/null || true
done

load="$work/ConnectRate"
g++ -O2 -std=c++20 -pthread bench/flows/ConnectRate.cpp -o "$load"
bare="$work/QueueAcceptAll"
g++ -O2 -std=c++20 bench/flows/QueueAcceptAll.cpp -o "$bare" -lnetfilter_queue -lmnl
ip netns exec "$far" "$load" serve 192.0.2.2 7100 &
pids+=($!)
# The upstream: answers every name under bench.test and blocked.test itself, asks nobody.
ip netns exec "$far" dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts \
  --bind-interfaces --listen-address=192.0.2.2 --port=53 --user=root --pid-file= \
  --address=/bench.test/192.0.2.2 --address=/blocked.test/192.0.2.2 --dns-forward-max=1000 &
pids+=($!)
for i in $(seq 1 5000); do echo "n$i.bench.test A"; done >"$work/names"
for i in $(seq 1 100); do echo "blocked.test A"; done >"$work/blocked"
sleep 1

connect_rate() { # threads[, perf output]
  [ -n "$dns_only" ] && { echo 0; return; }
  local recorder=""
  if [ -n "${2:-}" ]; then
    perf record ${PERF_CALLGRAPH:--g} ${PERF_EVENTS:-} -o "$2" -p "$vf" -- sleep "$secs" >/dev/null 2>&1 &
    recorder=$!
  fi
  in_near "$load" connect 192.0.2.2 7100 "$secs" "$1" | awk '{print $6}'
  [ -z "$recorder" ] || wait "$recorder" || true
}
# CPU time of every thread of a process so far, in ns.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { print t + 0 }'; }
# At the --paced rate on one thread: "CONNECT_US CONNECTIONS".
paced_run() {
  in_near "$load" connect 192.0.2.2 7100 "$secs" 1 "$paced" | awk '{print $10, $2}'
}
# dnsperf's own account: queries it gave up on, and how long the run took; a query that got no
# answer holds one of its slots until it times out (5 s), which stretches the run.
declare -A dns_notes dns_cpu
# dnsperf's load: DNSPERF_CLIENTS sockets over DNSPERF_THREADS threads.
dnsperf_clients=${DNSPERF_CLIENTS:-16} dnsperf_threads=${DNSPERF_THREADS:-4}
dns_rate() { # label, server, query file[, perf output]; sets dns_notes[label]
  local recorder="" output
  [ -n "$connect_only" ] && { dns_notes[$1]="not measured"; echo 0; return; }
  if [ -n "${4:-}" ]; then
    perf record ${PERF_CALLGRAPH:--g} -o "$4" -p "$vf" -- sleep "$secs" >/dev/null 2>&1 &
    recorder=$!
  fi
  local cpu_before=""
  [ -z "${vf:-}" ] || cpu_before=$(cpu_ns "$vf")
  output=$(in_near dnsperf -s "$2" -d "$3" -l "$secs" -c "$dnsperf_clients" -T "$dnsperf_threads" \
    -q 500 2>/dev/null)
  # The filter's CPU time over the run (its threads are idle when the load, not the filter,
  # sets the rate): seconds of one core per second, and per answered query.
  if [ -n "$cpu_before" ]; then
    dns_cpu[$1]=$(awk -v a="$cpu_before" -v b="$(cpu_ns "$vf")" -v s="$secs" \
      -v q="$(awk '/Queries completed/ {print $3}' <<<"$output")" \
      'BEGIN { if (q > 0) printf "%.2f cores, %.1f µs per query", (b - a) / 1e9 / s, (b - a) / 1e3 / q; else print "n/a" }')
  fi
  [ -z "$recorder" ] || wait "$recorder" || true
  # The answers' codes too: a server that answers every name itself (NXDOMAIN) says nothing
  # of forwarding.
  dns_notes[$1]="$(awk '/Queries lost/ {print $3}' <<<"$output") lost, run $(awk '/Run time/ {print $4}' <<<"$output") s, $(awk '/Response codes/ {$1 = $2 = ""; sub(/^ +/, ""); print}' <<<"$output")"
  awk '/Queries per second/ {print int($4)}' <<<"$output"
}

echo "== without a filter"
base1=$(connect_rate 1)
base4=$(connect_rate 4)
[ -z "$paced" ] || read -r paced_base _ < <(paced_run)
dns_rate direct 192.0.2.2 "$work/names" >"$work/rate"; dns_direct=$(cat "$work/rate")

dns_dnsmasq=0 dns_unbound=0
dns_notes[unbound]="not measured"
if [ -z "$connect_only" ]; then
  echo "== dnsmasq as a forwarder (no cache)"
  ip netns exec "$near" dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts \
    --bind-interfaces --listen-address=192.0.2.1 --port=53 --user=root --pid-file= \
    --server=192.0.2.2 --cache-size=0 --dns-forward-max=1000 &
  forwarder=$!
  pids+=($forwarder)
  sleep 1
  dns_rate dnsmasq 192.0.2.1 "$work/names" >"$work/rate"; dns_dnsmasq=$(cat "$work/rate")
  kill "$forwarder"
  wait "$forwarder" 2>/dev/null || true

  # unbound as a forwarder to the same upstream with 4 threads, answering from nothing it kept
  # (forward-no-cache), nor validating: the resolver whose forwarding the proxy's is set against.
  if need unbound unbound; then
    echo "== unbound as a forwarder (4 threads, no cache)"
    cat >"$work/unbound.conf" <<CONF
server:
  interface: 192.0.2.1
  port: 53
  num-threads: 4
  so-reuseport: yes
  access-control: 192.0.2.0/24 allow
  do-not-query-localhost: no
  module-config: "iterator"
  chroot: ""
  username: ""
  directory: "$work"
  pidfile: ""
  use-syslog: no
  verbosity: 0
  num-queries-per-thread: 4096
  outgoing-range: 8192
  # unbound answers names under "test." itself (NXDOMAIN, a special-use domain) unless told
  # not to: the bench's names must be forwarded like any other.
  local-zone: "test." nodefault
forward-zone:
  name: "."
  forward-addr: 192.0.2.2
  forward-no-cache: yes
CONF
    ip netns exec "$near" unbound -d -c "$work/unbound.conf" >/dev/null 2>&1 &
    forwarder=$!
    pids+=($forwarder)
    sleep 1
    dns_rate unbound 192.0.2.1 "$work/names" >"$work/rate"; dns_unbound=$(cat "$work/rate")
    kill "$forwarder"
    wait "$forwarder" 2>/dev/null || true
  else
    dns_notes[unbound]="unbound could not be installed"
  fi
fi

bare1=0 bare4=0 bare1_cpu=n/a
if [ -z "$dns_only" ]; then
  echo "== a bare queue reader (accepts every packet at once)"
  bare_rule=(OUTPUT -p tcp -m conntrack --ctstate NEW -j NFQUEUE --queue-num 4399 --queue-bypass)
  in_near iptables -w -A "${bare_rule[@]}"
  ip netns exec "$near" "$bare" 4399 &
  bare_pid=$!
  pids+=($bare_pid)
  sleep 0.5
  cpu_before=$(cpu_ns "$bare_pid")
  bare1=$(connect_rate 1)
  bare1_cpu=$(awk -v a="$cpu_before" -v b="$(cpu_ns "$bare_pid")" -v n="$bare1" -v s="$secs" \
    'BEGIN { if (n > 0) printf "%.1f", (b - a) / 1e3 / (n * s); else print "n/a" }')
  bare4=$(connect_rate 4)
  kill "$bare_pid"
  wait "$bare_pid" 2>/dev/null || true
  in_near iptables -w -D "${bare_rule[@]}"
fi

echo "== VelmoraFilter (netfilter)"
export VELMORA_DATA_DIR="$work/data" VELMORA_RUNTIME_DIR="$work/run"
ip netns exec "$near" "$filter" --foreground 2>"$work/filter.log" &
vf=$!
pids+=($vf)
for _ in $(seq 1 100); do
  grep -q "DNS proxy started" "$work/filter.log" 2>/dev/null && grep -q "filter started" "$work/filter.log" && break
  sleep 0.1
done
grep -q "flow source: netfilter" "$work/filter.log" || { cat "$work/filter.log" >&2; exit 1; }
"$fwctl" perform "{\"setAppPermission\":{\"appKey\":\"path:$load\",\"appName\":\"ConnectRate\",\"appPath\":\"$load\",\"direction\":\"outbound\",\"action\":\"allow\"}}" >/dev/null
"$fwctl" perform '{"setDNS":{"_0":{"enabled":true,"categories":[],"blockList":[{"domain":"blocked.test","added":0,"note":""}],"allowList":[],"blockBypass":true}}}' >/dev/null
cpu_before=$(cpu_ns "$vf")
vf1=$(connect_rate 1 "${perf_dir:+$perf_dir/connect.data}")
vf1_cpu=$(awk -v a="$cpu_before" -v b="$(cpu_ns "$vf")" -v n="$vf1" -v s="$secs" \
  'BEGIN { if (n > 0) printf "%.1f", (b - a) / 1e3 / (n * s); else print "n/a" }')
vf4=$(connect_rate 4)
if [ -n "$paced" ]; then
  cpu_before=$(cpu_ns "$vf")
  read -r paced_vf paced_count < <(paced_run)
  paced_cpu=$(awk -v a="$cpu_before" -v b="$(cpu_ns "$vf")" -v n="$paced_count" \
    'BEGIN { if (n > 0) printf "%.1f", (b - a) / 1e3 / n; else print "n/a" }')
fi
# Blocked names first: every forwarded query leaves a conntrack entry of the proxy's own
# upstream socket (192.0.2.1:port -> 192.0.2.2:53, not redirected) for the UDP time-out, and
# after some 30,000 of them nearly every port of a new dnsperf socket matches one, so its
# queries would go straight to the upstream instead of through the proxy.
dns_rate blocked 192.0.2.2 "$work/blocked" "${perf_dir:+$perf_dir/blocked.data}" >"$work/rate"
dns_blocked=$(cat "$work/rate")
dns_rate proxy 192.0.2.2 "$work/names" "${perf_dir:+$perf_dir/forward.data}" >"$work/rate"
dns_proxy=$(cat "$work/rate")
kill -TERM "$vf"
wait "$vf" 2>/dev/null || true
unset VELMORA_DATA_DIR VELMORA_RUNTIME_DIR

echo "== opensnitch daemon (default action allow)"
os1="" os4="" os_note=""
if [ -n "$dns_only" ] || [ -n "$connect_only" ]; then
  os_note="skipped (--${dns_only:+dns}${connect_only:+connect}-only)"
elif ! command -v opensnitchd >/dev/null 2>&1; then
  if apt-cache show opensnitch >/dev/null 2>&1; then
    # The package's service must not start on this machine: only in the namespace below.
    guard=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
      printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d
      guard=yes
    fi
    need opensnitch opensnitchd || true
    [ -n "$guard" ] && rm -f /usr/sbin/policy-rc.d
  fi
fi
if [ -z "$dns_only$connect_only" ] && command -v opensnitchd >/dev/null 2>&1; then
  mkdir -p "$work/osrules"
  # opensnitchd 1.5 reads its settings from /etc/opensnitchd/default-config.json, whose
  # default action Debian ships as allow; without a UI connected, that action applies.
  grep -q '"DefaultAction": *"allow"' /etc/opensnitchd/default-config.json 2>/dev/null ||
    os_note="(its default action is not allow in /etc/opensnitchd/default-config.json) "
  ip netns exec "$near" opensnitchd -rules-path "$work/osrules" -process-monitor-method proc \
    -ui-socket "unix://$work/no-ui.sock" -log-file "$work/opensnitch.log" >/dev/null 2>&1 &
  osd=$!
  pids+=($osd)
  sleep 3
  if kill -0 "$osd" 2>/dev/null; then
    os1=$(connect_rate 1)
    os4=$(connect_rate 4)
    kill "$osd"
    wait "$osd" 2>/dev/null || true
  else
    os_note="opensnitchd did not keep running in the namespace: $(tail -3 "$work/opensnitch.log" 2>/dev/null)"
  fi
elif [ -z "$dns_only$connect_only" ]; then
  os_note="Debian's opensnitch package is not available here"
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
added_us() { awk -v f="$1" -v b="$2" 'BEGIN { if (f > 0 && b > 0) printf "%.1f", 1e6 / f - 1e6 / b; else print "n/a" }'; }

if [ -z "$dns_only" ]; then
  echo
  echo "New TCP connections per second (1 thread / 4 threads), $secs s each:"
  printf '  no filter      %8s / %8s\n' "$base1" "$base4"
  printf '  VelmoraFilter  %8s / %8s   (%s / %s of no filter)\n' "$vf1" "$vf4" "$(ratio "$vf1" "$base1")" "$(ratio "$vf4" "$base4")"
  printf '  bare queue reader %5s / %8s   (%s / %s of no filter)\n' "$bare1" "$bare4" "$(ratio "$bare1" "$base1")" "$(ratio "$bare4" "$base4")"
  if [ -n "$os1" ]; then
    printf '  opensnitchd    %8s / %8s   (VelmoraFilter is %s / %s times its rate) %s\n' "$os1" "$os4" "$(ratio "$vf1" "$os1")" "$(ratio "$vf4" "$os4")" "$os_note"
  else
    echo "  opensnitchd    not measured: $os_note"
  fi
  echo "  added per new connection by VelmoraFilter: $(added_us "$vf1" "$base1") µs (1 thread)"
  echo "  added per new connection by the bare queue reader: $(added_us "$bare1" "$base1") µs (1 thread)"
  echo "  VelmoraFilter's CPU time per connection: $vf1_cpu µs (1 thread)"
  echo "  the bare queue reader's CPU time per connection: $bare1_cpu µs (1 thread)"
  echo "  VelmoraFilter against the bare queue reader: CPU $(ratio "$vf1_cpu" "$bare1_cpu") times," \
    "added time $(ratio "$(added_us "$vf1" "$base1")" "$(added_us "$bare1" "$base1")") times," \
    "4-thread rate $(ratio "$vf4" "$bare4") times"
  if [ -n "$paced" ]; then
    echo "  at $paced connections/s (1 thread): a connect takes $paced_base µs without a filter," \
      "$paced_vf µs through VelmoraFilter, whose CPU time per connection is $paced_cpu µs"
  fi
fi
[ -n "$connect_only" ] && exit 0
echo
echo "DNS queries per second (dnsperf, $dnsperf_clients clients on $dnsperf_threads threads, up to 500 outstanding), $secs s each:"
printf '  upstream directly         %8s   [%s]\n' "$dns_direct" "${dns_notes[direct]}"
printf '  dnsmasq forwarder         %8s   [%s]\n' "$dns_dnsmasq" "${dns_notes[dnsmasq]}"
printf '  unbound forwarder (4 thr) %8s   [%s]\n' "$dns_unbound" "${dns_notes[unbound]}"
printf '  VelmoraFilter DNS proxy   %8s   (%s of dnsmasq, %s of unbound, %s of direct) [%s]\n' "$dns_proxy" "$(ratio "$dns_proxy" "$dns_dnsmasq")" "$(ratio "$dns_proxy" "$dns_unbound")" "$(ratio "$dns_proxy" "$dns_direct")" "${dns_notes[proxy]}"
printf '  blocked name (sinkhole)   %8s   [%s]\n' "$dns_blocked" "${dns_notes[blocked]}"
echo "  VelmoraFilter's CPU while forwarding: ${dns_cpu[proxy]:-n/a}; answering blocked names: ${dns_cpu[blocked]:-n/a}"

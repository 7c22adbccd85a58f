#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A loaded play slot served through the UPnP web server beside nginx and Python's http.server
# serving the same 100 MB: MB/s and first-byte time by curl, as ratios to nginx (the target is
# at least half of nginx's throughput), for the Chromecast output's address and for the UPnP
# output's "audio_" address; then a HEAD's latency while twelve reads wait for data; then the
# main queue's heartbeat while the scripted renderer answers every request 200 ms late (the
# target: p99 under 5 ms), with the SOAP requests per minute of that playback. Everything runs
# in a network namespace of its own with a veth "v0", as the UPnP stack is never started on
# the machine's network. Last, the slot read beside 200 connections that never finish their
# request head, as a ratio to the same read with none (the target: at least 0.8).
# Usage: compare-gapless-serve.sh [build folder with CORVELANE_BUILD_BENCH=ON, else $BUILD_DIR]
set -euo pipefail
build="${1:-${BUILD_DIR:?build folder as the argument or BUILD_DIR}}"
bench="$(cd "$build" && pwd)/bench/cvl_bench_renderers"
renderer="$(cd "$build" && pwd)/tests/cvl_scripted_upnp_renderer"
[ -x "$renderer" ] || renderer="$(cd "$build" && pwd)/bench/cvl_scripted_upnp_renderer"
if [ "${CVL_IN_SERVE_NAMESPACE:-}" != 1 ]; then
    if [ "$(id -u)" = 0 ]; then option=-n; else option=-rn; fi
    exec env CVL_IN_SERVE_NAMESPACE=1 unshare "$option" "$0" "$build"
fi
ip link set lo up
ip link add v0 type veth peer name v1
sysctl -qw net.ipv6.conf.v0.disable_ipv6=1 net.ipv6.conf.v1.disable_ipv6=1 net.ipv4.conf.all.route_localnet=1
ip addr add 127.0.0.2/32 dev v0
ip link set v0 up
ip link set v1 up
sysctl -qw net.ipv4.conf.v0.route_localnet=1
ip route add 224.0.0.0/4 dev v0

work=$(mktemp -d)
trap 'kill "${python:-0}" "${scripted:-0}" 2>/dev/null || true; [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/home"
cat > "$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
worker_processes 1;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
    uwsgi_temp_path $work; scgi_temp_path $work;
    server { listen 127.0.0.1:18080; root $work/www; }
}
CONF
nginx -c "$work/nginx.conf"
/usr/bin/python3 -m http.server 18081 --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
python=$!
until curl -s -o /dev/null "http://127.0.0.1:18081/"; do sleep 0.1; done

# One run per kind of benchmark: the CSV report wants the same counters in every row.
run() {
    CVL_BENCH_WAITING_READS="${CVL_BENCH_WAITING_READS:-12}" HOME="$work/home" CVL_BENCH_SERVED_COPY="$work/www/slot.bin" \
    CVL_BENCH_NGINX_URL="http://127.0.0.1:18080/slot.bin" CVL_BENCH_PYTHON_URL="http://127.0.0.1:18081/slot.bin" \
        "$bench" --benchmark_filter="$1" --benchmark_format=csv 2>/dev/null || true
}
# The renderer for the heartbeat run: every answer 200 ms late.
mkdir -p "$work/capture"
udn=uuid:5c1e2b3a-0000-4000-8000-0000000bench
"$renderer" --interface v0 --udn "$udn" --delay-ms 200 --capture "$work/capture" >"$work/renderer.log" 2>&1 &
scripted=$!
until grep -q '^ready' "$work/renderer.log"; do sleep 0.1; done
export CVL_BENCH_RENDERER_UDN="$udn" CVL_BENCH_RENDERER_LOG="$work/renderer.log"
out="$(run 'BM_ServedSlot|BM_PeerFile')
$(run BM_UpnpChunk)
$(run BM_HeadWhileReadsWait)
$(run BM_MainQueueWhileRendererIsSlow)
$(run BM_ServedBesideSlowConnections)"
echo "$out"
field() { echo "$out" | awk -F, -v name="$1" -v col="$2" '{ gsub(/"/, "") } $1 == "name" { for (i = 1; i <= NF; i++) if ($i == col) c = i } $1 == name { print $c }'; }
ours=$(field "BM_ServedSlot/iterations:5/manual_time" MBps)
nginx=$(field "BM_PeerFile/nginx/iterations:5/manual_time" MBps)
python=$(field "BM_PeerFile/python/iterations:5/manual_time" MBps)
echo "throughput MB/s: ours $ours, nginx $nginx, python $python"
echo "ours / nginx: $(echo "$ours / $nginx" | bc -l)  ours / python: $(echo "$ours / $python" | bc -l)"
echo "first byte ms: ours $(field "BM_ServedSlot/iterations:5/manual_time" first_byte_ms), nginx $(field "BM_PeerFile/nginx/iterations:5/manual_time" first_byte_ms)"
chunk=$(field "BM_UpnpChunk/iterations:5/manual_time" MBps)
echo "UPnP audio_ address MB/s: $chunk, / nginx: $(echo "$chunk / $nginx" | bc -l), first byte ms $(field "BM_UpnpChunk/iterations:5/manual_time" first_byte_ms)"
echo "HEAD while ${CVL_BENCH_WAITING_READS:-12} reads wait: worst ms $(field "BM_HeadWhileReadsWait/iterations:10/manual_time" worst_ms), not answered within 5 s: $(field "BM_HeadWhileReadsWait/iterations:10/manual_time" failed) of 10"
slow="BM_MainQueueWhileRendererIsSlow/iterations:1/manual_time"
echo "main queue while the renderer answers 200 ms late: late p50 $(field "$slow" late_p50_ms) ms, p99 $(field "$slow" late_p99_ms) ms, max $(field "$slow" late_max_ms) ms over $(field "$slow" beats) beats (p99 with nothing playing: $(field "$slow" idle_p99_ms) ms); SOAP requests per minute of playback $(field "$slow" soap_per_min)"
quiet=$(field "BM_ServedBesideSlowConnections/0/iterations:3/manual_time" MBps)
crowded=$(field "BM_ServedBesideSlowConnections/200/iterations:3/manual_time" MBps)
echo "served MB/s beside 200 slow connections: $crowded, with none: $quiet, ratio $(echo "$crowded / $quiet" | bc -l) (target at least 0.8); reads not done in 30 s: $(field "BM_ServedBesideSlowConnections/200/iterations:3/manual_time" failed) of 3; slow connections still held: $(field "BM_ServedBesideSlowConnections/200/iterations:3/manual_time" held)"

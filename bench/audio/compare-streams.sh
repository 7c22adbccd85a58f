#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The stream input beside ffmpeg and curl on the same loopback addresses, in one run:
# a 10-minute HLS stream (TS segments of 6 s, AAC) decoded, the audio of its transport stream
# demultiplexed, and a 100 MB file read through the HTTP reader. Prints the time ratios. Then
# the DASH source's CPU while its media segments arrive slowly (4 KiB every 125 ms from a
# second server), as a share of one core.
# Usage: compare-streams.sh [release build folder with CORVELANE_BUILD_BENCH=ON, else $BUILD_DIR]
set -euo pipefail
build="${1:-${BUILD_DIR:?release build folder as the argument or BUILD_DIR}}"
bench="$build/bench/cvl_bench_audio"
work=$(mktemp -d)
trap 'kill "${server:-0}" "${slow:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

sox -q -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 600 sine 440 sine 1000 vol 0.7
mkdir -p "$work/hls"
(cd "$work/hls" && ffmpeg -v error -y -i ../tone.wav -c:a aac -b:a 256k -f hls -hls_time 6 \
    -hls_playlist_type vod -hls_segment_filename 'seg%03d.ts' index.m3u8)
ffmpeg -v error -y -i "$work/tone.wav" -c:a aac -b:a 256k -f mpegts "$work/big.ts"
head -c 100000000 /dev/urandom > "$work/file.bin"
mkdir -p "$work/dash"
(cd "$work/dash" && ffmpeg -v error -y -t 6 -i ../tone.wav -c:a aac -b:a 128k -f dash -seg_duration 6 \
    -use_timeline 0 -use_template 1 stream.mpd)

port=$((20000 + RANDOM % 20000))
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
server=$!
until curl -s -o /dev/null "http://127.0.0.1:$port/"; do sleep 0.1; done
base="http://127.0.0.1:$port"

# The same folder, its media segments ("chunk-...") sent 4 KiB every 125 ms.
slow_port=$((port + 1))
/usr/bin/python3 - "$slow_port" "$work" >/dev/null 2>&1 <<'PY' &
import functools, http.server, shutil, sys, time
class Slow(http.server.SimpleHTTPRequestHandler):
    def copyfile(self, source, target):
        if "/chunk-" not in self.path:
            return shutil.copyfileobj(source, target)
        while block := source.read(4096):
            target.write(block)
            target.flush()
            time.sleep(0.125)
handler = functools.partial(Slow, directory=sys.argv[2])
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
PY
slow=$!
until curl -s -o /dev/null "http://127.0.0.1:$slow_port/"; do sleep 0.1; done

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N); echo "$end - $start" | bc -l; }
best() { local best=999999 t; for _ in 1 2 3; do t=$(seconds "$@"); best=$(echo "if ($t < $best) $t else $best" | bc -l); done; echo "$best"; }

ffmpeg_hls=$(best ffmpeg -v error -i "$base/hls/index.m3u8" -f f32le -y /dev/null)
ffmpeg_ts=$(best ffmpeg -v error -i "$work/big.ts" -map 0:a -c copy -f null -)
curl_file=$(best curl -s -o /dev/null "$base/file.bin")

# One run per benchmark: the CSV report wants the same counters in every row.
ms() {
    "$bench" --benchmark_filter="^$1/" --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="\"$1/iterations:$2/real_time\"" '$1 == name { print $3 / 1000 }'
}
export CVL_BENCH_HLS_URL="$base/hls/index.m3u8" CVL_BENCH_TS_FILE="$work/big.ts" CVL_BENCH_FILE_URL="$base/file.bin"
ours_hls=$(ms BM_HlsDecode 3)
ours_ts=$(ms BM_TsDemux 5)
ours_file=$(ms BM_ReaderThroughput 5)
# Columns of the benchmark's row, found by their names ("real_time,cpu_percent").
counter() {
    CVL_BENCH_DASH_URL="http://127.0.0.1:$slow_port/dash/stream.mpd" \
        "$bench" --benchmark_filter="^$1/" --benchmark_format=csv 2>/dev/null |
        awk -F, -v column="$2" '
            NR == 1 { n = split(column, want, ","); for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); at[$i] = i } }
            NR > 1 { line = ""; for (k = 1; k <= n; ++k) line = line (k > 1 ? "," : "") $(at[want[k]]); print line }'
}
dash=$(counter BM_DashSlowSegmentCpu real_time,cpu_percent)
segments=$(cat "$work"/dash/chunk-*.m4s | wc -c)

printf 'HLS decode (10 min, TS/AAC, 6 s segments): ours %.3f s, ffmpeg %.3f s, ratio %.2f (target <= 1.1)\n' \
    "$ours_hls" "$ffmpeg_hls" "$(echo "$ours_hls / $ffmpeg_hls" | bc -l)"
printf 'TS demux (%s bytes): ours %.3f s, ffmpeg -c copy %.3f s, ratio %.2f (target <= 1.5)\n' \
    "$(stat -c %s "$work/big.ts")" "$ours_ts" "$ffmpeg_ts" "$(echo "$ours_ts / $ffmpeg_ts" | bc -l)"
printf 'Reader throughput (100 MB): ours %.3f s, curl %.3f s, speed ratio %.2f (target >= 0.8)\n' \
    "$ours_file" "$curl_file" "$(echo "$curl_file / $ours_file" | bc -l)"
printf 'DASH source, 6 s in media segments of %s bytes sent at 32 KiB/s: %.1f s a play, CPU %.2f %% of one core (target < 5)\n' \
    "$segments" "$(echo "${dash%,*} / 1000" | bc -l)" "${dash#*,}"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

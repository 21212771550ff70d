#!/usr/bin/env bash
# Start-up and memory of the application beside the floor for any WebKitGTK window showing the
# chat page: WebKitGTK's own MiniBrowser, on the same stand-in page, signed out. Each run starts
# both, one after the other (the order alternating), each with a fresh HOME, and reports:
#   script_ms  from process start until the page's own script runs (its first report to the
#              stand-in, POST /page/event, seen through the control API's held answer)
#   pss_mib    the PSS of the process and all its descendants (UI, web and network processes)
#              3 s after that
#   uss_mib    the memory only these processes hold (private pages), which other programs
#              sharing the same libraries do not move as they move PSS
#   rss_mib    the same for RSS (counts shared libraries once per process)
# Runs inside a private headless session against the local stand-in service.
#   bench/startup.sh [RUNS]        (default 10; build first with scripts/test or scripts/run)
#   ZURORU_BENCH_FLOOR=path        the floor program (default: the system's MiniBrowser)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZURORU_BUILD_DIR:-$root/build}
runs=${1:-10}
floor=${ZURORU_BENCH_FLOOR:-$(ls /usr/lib/*/webkit2gtk-4.1/MiniBrowser 2>/dev/null | head -1)}
[ -x "$floor" ] || { echo "startup: MiniBrowser not found (libwebkit2gtk-4.1)" >&2; exit 1; }

if [ -z "${ZURORU_SESSION_DIR:-}" ]; then
    exec "$root/scripts/lib/headless" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
"$build/vesk-devservice" --port 0 --port-file "$work/port" >"$work/dev.log" 2>&1 &
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")"
python3 - "$build/bundle.json" "$work/bundle.json" "$base" <<'PY'
import json, sys
b = json.load(open(sys.argv[1])); b["VeskBaseURL"] = sys.argv[3]
b["CFBundleIdentifier"] = "ai.vesk.zuroru.bench"
json.dump(b, open(sys.argv[2], "w"))
PY

tree_pids() { local p; for p in "$@"; do echo "$p"; tree_pids $(pgrep -P "$p"); done; }
sum_kb() { # FILE FIELD PIDS...
    local file=$1 field=$2; shift 2
    local total=0 p v
    for p in "$@"; do
        v=$(awk -v f="$field:" '$1==f {print $2}' "/proc/$p/$file" 2>/dev/null)
        total=$((total + ${v:-0}))
    done
    echo "$total"
}

# measure NAME RUN COMMAND...: one start of COMMAND with a fresh HOME; appends a CSV row.
measure() {
    local name=$1 run=$2; shift 2
    local home="$work/home-$name-$run"
    mkdir -p "$home"
    curl -sf -X DELETE "$base/_dev/requests" >/dev/null
    local start
    start=$(date +%s%N)
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
        XDG_CACHE_HOME=$home/.cache ZURORU_BUNDLE_FILE=$work/bundle.json \
        setsid "$@" >"$work/$name-$run.log" 2>&1 &
    local pid=$!
    # The stand-in holds this answer until the page's first report arrives.
    local seen
    seen=$(curl -sf "$base/_dev/requests?route=/page/event&wait_ms=60000")
    local ran
    ran=$(date +%s%N)
    if ! grep -q '"seq"' <<<"$seen"; then
        echo "run $run: $name never ran the page's script (log: $work/$name-$run.log)" >&2
        kill -- -"$pid" 2>/dev/null
        exit 1
    fi
    sleep 3 # the figure is memory 3 s after the script ran (a measurement, not a wait for logic)
    local pids
    pids=$(tree_pids "$pid")
    local uss=$(($(sum_kb smaps_rollup Private_Clean $pids) + $(sum_kb smaps_rollup Private_Dirty $pids)))
    echo "$name,$run,$(((ran - start) / 1000000)),$(($(sum_kb status VmRSS $pids) / 1024)),$(($(sum_kb smaps_rollup Pss $pids) / 1024)),$((uss / 1024)),$(echo $pids | wc -w)" |
        tee -a "$work/results.csv"
    kill -- -"$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

app=("$build/zuroru")
# The floor renders as the application does (it turns the DMA-BUF renderer off unless the user
# chose it): otherwise the two would differ in the renderer, not in what they load.
browser=(env "WEBKIT_DISABLE_DMABUF_RENDERER=${WEBKIT_DISABLE_DMABUF_RENDERER:-1}" "$floor" "$base/chat")
echo "program,run,script_ms,rss_mib,pss_mib,uss_mib,processes" | tee "$work/results.csv"
for i in $(seq "$runs"); do
    if ((i % 2)); then
        measure app "$i" "${app[@]}"
        measure MiniBrowser "$i" "${browser[@]}"
    else
        measure MiniBrowser "$i" "${browser[@]}"
        measure app "$i" "${app[@]}"
    fi
done

python3 - "$work/results.csv" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1])))
def med(program, key):
    return statistics.median(int(r[key]) for r in rows if r["program"] == program)
print(f"\n{'':24}{'app':>8}{'MiniBrowser':>13}{'ratio':>8}")
for key, label in (("script_ms", "start -> script (ms)"), ("pss_mib", "PSS (MiB)"),
                   ("uss_mib", "USS (MiB)"), ("rss_mib", "RSS (MiB)")):
    a, m = med("app", key), med("MiniBrowser", key)
    print(f"median {label:17}{a:>8}{m:>13}{a / m:>8.2f}")
PY

#!/usr/bin/env bash
# Whole-process figures of the application: time from process start to the chat page loaded,
# and the memory of all its processes (UI, web, network) once loaded. Runs inside a private
# headless session against the local stand-in service.
#   bench/startup.sh [RUNS]        (default 10; build first with scripts/test or scripts/run)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZURORU_BUILD_DIR:-$root/build}
runs=${1:-10}

if [ -z "${ZURORU_SESSION_DIR:-}" ]; then
    exec "$root/scripts/lib/headless" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
"$build/vesk-devservice" --port 0 --port-file "$work/port" >"$work/dev.log" 2>&1 &
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
python3 - "$build/bundle.json" "$work/bundle.json" "http://127.0.0.1:$port" <<'PY'
import json, sys
b = json.load(open(sys.argv[1])); b["VeskBaseURL"] = sys.argv[3]
b["CFBundleIdentifier"] = "ai.vesk.zuroru.bench"
json.dump(b, open(sys.argv[2], "w"))
PY

# Sum of a field (kB) over a process and all its descendants.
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

echo "run,start_to_loaded_ms,rss_mib,pss_mib,processes" | tee "$work/results.csv"
for i in $(seq "$runs"); do
    home="$work/home$i"; mkdir -p "$home"
    : >"$work/app$i.log"
    start=$(date +%s%N)
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
        XDG_CACHE_HOME=$home/.cache ZURORU_BUNDLE_FILE=$work/bundle.json \
        "$build/zuroru" >"$work/app$i.log" 2>&1 &
    app=$!
    until grep -q "page loaded" "$work/app$i.log"; do
        kill -0 "$app" 2>/dev/null || { echo "run $i: the application ended early" >&2; exit 1; }
        sleep 0.01
    done
    loaded=$(date +%s%N)
    sleep 2  # let the web process settle before reading its memory (measurement, not a test)
    pids=$(tree_pids "$app")
    rss=$(sum_kb status VmRSS $pids)
    pss=$(sum_kb smaps_rollup Pss $pids)
    echo "$i,$(((loaded - start) / 1000000)),$((rss / 1024)),$((pss / 1024)),$(echo $pids | wc -w)" |
        tee -a "$work/results.csv"
    kill "$app"; wait "$app" 2>/dev/null
done

python3 - "$work/results.csv" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1])))
for key in ("start_to_loaded_ms", "rss_mib", "pss_mib"):
    values = [int(r[key]) for r in rows]
    print(f"median {key}: {statistics.median(values)} (min {min(values)}, max {max(values)})")
PY

#!/usr/bin/env bash
# Prints how long Debian's copyq takes to load a tab file, headless, in a
# throw-away configuration: copyq-load-time.sh <tab file>
# The last line is the figure (or why there is none).
set -uo pipefail
tab="$1"
if ! command -v copyq >/dev/null || ! command -v xvfb-run >/dev/null; then
    echo "not measured: copyq or xvfb-run is not installed"
    exit 0
fi
ms() { echo $(( $(date +%s%N) / 1000000 )); }

if [ "${2:-}" = "--inside-display" ]; then
    work="$3"
    export COPYQ_SETTINGS_PATH="$work/settings" HOME="$work/home"
    export XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$COPYQ_SETTINGS_PATH/copyq"
    chmod 700 "$XDG_RUNTIME_DIR"
    copyq --start-server >/dev/null 2>&1 &
    for _ in $(seq 100); do copyq size >/dev/null 2>&1 && break; sleep 0.2; done
    copyq config maxitems 100000 >/dev/null # copyq keeps it at 10000 at most
    # Tabs copyq has not opened yet: the first command on each loads its
    # file; the "empty" ones have none, which is the command's own cost.
    # Three rounds; the middle figure is printed.
    results=()
    for round in 1 2 3; do
        name="bench$round"
        cp "$tab" "$COPYQ_SETTINGS_PATH/copyq/copyq_tab_$(printf '%s' "$name" | base64).dat"
        t0=$(ms); copyq tab "empty$round" size >/dev/null; t1=$(ms)
        t2=$(ms); n=$(copyq tab "$name" size); t3=$(ms)
        results+=("$(( (t3 - t2) - (t1 - t0) )) $n $(( t3 - t2 )) $(( t1 - t0 ))")
    done
    copyq exit >/dev/null 2>&1
    sleep 1
    read -r load n command empty < <(printf '%s\n' "${results[@]}" | sort -n | sed -n 2p)
    echo "$n items in $load ms (median of 3: command $command ms, of which $empty ms for the same command on an empty tab)"
    exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
xvfb-run -a bash "$self" "$tab" --inside-display "$work"

#!/bin/sh
# Stands in for yt-dlp: prints what the scenario named in
# MIRELO_FAKE_SCENARIO asks for, into the folder given after "home:".
for arg in "$@"; do
    case "$arg" in
    home:*) dir="${arg#home:}" ;;
    esac
    link="$arg"
done
case "$MIRELO_FAKE_SCENARIO" in
percent)
    printf '[download]   0.0%% of 1.00MiB at 1.00KiB/s ETA 00:10\n'
    sleep 0.1
    printf '[download]  42.3%% of 1.00MiB\n[download]  29.0%% of 1.00MiB\n'
    : >"$dir/a [1].mp4"
    printf '%s\n' "$dir/a [1].mp4"
    ;;
destination)
    : >"$dir/视频 [2].mp4"
    printf '[download] Destination: %s\n[download] 100%% of 1.00MiB\n' "$dir/视频 [2].mp4"
    ;;
split)
    # "视" (E8 A7 86) cut between two writes, and no final line break.
    printf '%s/\350' "$dir"
    sleep 0.2
    printf '\247\206 [3].mp4'
    : >"$dir/视 [3].mp4"
    ;;
silent) ;;
crash)
    printf '[download]  5.0%% of 1.00MiB\n'
    kill -SEGV $$
    ;;
fail)
    printf 'WARNING: [generic] Falling back on generic information extractor\n'
    printf 'ERROR: Unsupported URL: %s\n' "$link" >&2
    exit 1
    ;;
warn)
    printf 'ERROR: first\nWARNING: last words\n'
    exit 3
    ;;
arguments)
    printf '%s\n' "$@" >"$dir/arguments.txt"
    printf '%s\n' "$dir/arguments.txt"
    ;;
esac

#!/bin/sh
# Stands in for yt-dlp: prints what the scenario named in
# MIRELO_FAKE_SCENARIO asks for. Like yt-dlp it works and saves in the
# folder it is started in.
for arg in "$@"; do
    link="$arg"
done
dir=$PWD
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
unfinished)
    # Halfway through a merge: both streams, the merge's output and the
    # pieces of a fragmented download, then a helper that never touches
    # the output (its process id in MIRELO_FAKE_PID_FILE) and a long wait.
    for name in 'v [5].f137.mp4' 'v [5].f140.m4a' 'v [5].temp.mp4' 'v [5].mp4.part' 'v [5].mp4.ytdl' \
        'v [5].mp4.part-Frag7'; do
        printf 'data' >"$dir/$name"
    done
    sleep 300 >/dev/null 2>&1 </dev/null &
    printf '%s\n' $! >"$MIRELO_FAKE_PID_FILE"
    printf '[download]  50.0%% of 1.00MiB\n'
    wait
    ;;
esac

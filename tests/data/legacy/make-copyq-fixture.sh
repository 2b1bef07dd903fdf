#!/usr/bin/env bash
# Rebuilds copyq-6.4/copyq_tab_JmNsaXBib2FyZA==.dat with Debian's copyq
# (6.4.0), headless, in a throw-away configuration. The images next to the
# tab file are the ones stored in it. Run from anywhere; needs copyq, xvfb-run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

run() {
    export COPYQ_SETTINGS_PATH="$work/settings" HOME="$work/home"
    export XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$COPYQ_SETTINGS_PATH"
    chmod 700 "$XDG_RUNTIME_DIR"
    copyq --start-server &
    sleep 3
    local img="$here/copyq-6.4"
    local long
    long=$(python3 -c "print(' '.join(['Lorem ipsum dolor sit amet, consectetur adipiscing elit.']*30), end='')")
    # Items are added oldest first; the tab file lists the newest first.
    copyq write text/plain "$long" text/html "<p>$long</p>"
    copyq write image/svg+xml - < "$img/squares.svg"
    copyq write text/plain "noted entry" application/x-copyq-item-notes "a note"
    copyq write text/plain "dated entry" application/x-copyq-private-created-at "1700000000123"
    copyq write "text/plain;charset=utf-8" "  charset entry "
    copyq add "你好，世界"
    copyq add "https://example.com/a?b=c"
    copyq write text/plain "from editor" application/x-copyq-owner-window-title "Editor - notes.txt"
    copyq write image/png - < "$img/grad.png"
    copyq write image/png - text/plain "caption of red" < "$img/red.png"
    copyq write text/uri-list "$(printf '\r\n\r\nhttps://example.com/page\r\nhttps://example.org/')"
    copyq write text/plain "Bold text" text/html "<b>Bold</b> text"
    copyq add "  hello world "
    copyq exit
    sleep 2
}
if [ "${1:-}" = "--inside-display" ]; then
    work="$2"
    run
    exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
xvfb-run -a "$here/make-copyq-fixture.sh" --inside-display "$work"
cp "$work/settings/copyq/copyq_tab_JmNsaXBib2FyZA==.dat" "$here/copyq-6.4/"

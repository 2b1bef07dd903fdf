#!/bin/sh
# The real yt-dlp, ignoring SIGTERM (an ignored signal stays ignored across
# exec), like a downloader stuck where it cannot act on the request to stop.
trap '' TERM
exec /usr/bin/yt-dlp "$@"

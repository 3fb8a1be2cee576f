#!/bin/sh
# Runs an application test on an X server of its own when the tests run on X
# (QT_QPA_PLATFORM=xcb): the clipboard, the input focus and the server's clock belong to the
# server, and the test classes that ctest runs side by side must not share them (one class's
# clipboard text turned up in another's, and a clipboard set with an older server time than
# another process's was refused). Elsewhere (offscreen) the test runs as it is.
#   own_display.sh COMMAND [ARGUMENT...]
set -u
if [ "${QT_QPA_PLATFORM:-}" != xcb ]; then exec "$@"; fi
dir=$(mktemp -d)
server=
end() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap end EXIT
trap 'exit 130' INT TERM
mkfifo "$dir/display"
# The server picks a free display and writes its number once it takes clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
number=
read -r number <"$dir/display"
if [ -z "$number" ]; then
    echo "own_display.sh: the X server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"

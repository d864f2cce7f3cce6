#!/usr/bin/env bash
# Regenerates app/start_up_functions.txt: runs the program of a Release build under callgrind, on a
# virtual display with a private session bus and fresh data folders (the first screen of a new
# terminal), for long enough to show that screen and settle, and lists the app library's functions
# that ran. Rebuild the Release program afterwards for the new order to take effect.
#
#   tools/start_up_order/generate.sh RELEASE_BUILD_DIR [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?the folder of a Release build}" && pwd)
seconds=${2:-240}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime MORVANE_DOCUMENTS_DIR=$work/documents GDK_GL=disable
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  eval "$(echo | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  xvfb-run -a -s "-screen 0 1280x720x24" bash -c "
    cd \"$0\"
    valgrind --tool=callgrind --demangle=no --dump-line=no --callgrind-out-file=\"$1/profile\" \
      ./morvane_pos > \"$1/program.log\" 2>&1 &
    profiled=\$!
    sleep $2
    kill -TERM \$profiled
    wait \$profiled || true
  " "$0" "$1"
' "$build" "$work" "$seconds"
python3 "$root/tools/start_up_order/start_up_functions.py" "$work/profile" libmorvane_app.so \
  > "$root/app/start_up_functions.txt"
echo "$(grep -vc '^#' "$root/app/start_up_functions.txt") functions in app/start_up_functions.txt"

# Sourced by the scripts that run Windows programs under Wine: one fresh Wine prefix and
# one persistent wineserver for a whole run, stopped at its end, for that prefix only.
#   wine_session_start DIR   makes DIR/prefix (removed first) and DIR/tmp, the prefix's
#                            temporary folder, exports WINEPREFIX and friends, and
#                            starts the server
#   wine_session_stop        stops the server of that prefix and removes DIR
# No display is needed.

wine_session_start() {
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir/tmp"
  dir=$(cd "$dir" && pwd)
  export RARUZ_WINE_SESSION="$dir"
  export WINEPREFIX="$dir/prefix" WINEARCH=win32
  # err+module keeps the one message that names a DLL that cannot be found.
  export WINEDEBUG=-all,err+module
  # No desktop integration, no menus, no Mono or Gecko installers.
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  unset DISPLAY WAYLAND_DISPLAY
  wineboot -i >/dev/null 2>&1 || { echo "wine: could not make a prefix in $WINEPREFIX" >&2; return 1; }
  wineserver -w </dev/null >/dev/null 2>&1
  # The temporary path (GetTempPathW) of every program is this run's own folder: Wine
  # reads it from the prefix's registry, not from TMPDIR.
  local tmp
  tmp="Z:$(sed 's|/|\\|g' <<<"$dir/tmp")"
  wine reg add 'HKCU\Environment' /v TEMP /t REG_EXPAND_SZ /d "$tmp" /f >/dev/null 2>&1 &&
    wine reg add 'HKCU\Environment' /v TMP /t REG_EXPAND_SZ /d "$tmp" /f >/dev/null 2>&1 ||
    { echo "wine: could not set the temporary path" >&2; return 1; }
  wineserver -w </dev/null >/dev/null 2>&1
  # One server for the whole run: each program then starts in a few tens of milliseconds.
  # The server, and the services its first program starts, stay until the end and keep
  # the streams they were started with: let them hold none of the caller's, or a pipe
  # that reads the caller's output would never see its end.
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

wine_session_stop() {
  [ -n "${RARUZ_WINE_SESSION:-}" ] || return 0
  WINEPREFIX="$RARUZ_WINE_SESSION/prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$RARUZ_WINE_SESSION/prefix" wineserver -w 2>/dev/null || true
  # The server may still be writing the prefix's registry as it goes: try again for a while.
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$RARUZ_WINE_SESSION" 2>/dev/null && break
    sleep 0.5
  done
  unset RARUZ_WINE_SESSION
}

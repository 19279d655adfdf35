# Sourced by the Wine scripts: sortwell_wine_env ROOT points Wine at an environment isolated inside
# ROOT (its own prefix, HOME and XDG_DATA_HOME), so that no run touches ~/.wine or the user's real
# trash and desktop folders, and creates the folders.
sortwell_wine_env() {
  local root="$1"
  mkdir -p "$root/prefix" "$root/home" "$root/xdg-data"
  export WINEPREFIX="$root/prefix" HOME="$root/home" XDG_DATA_HOME="$root/xdg-data"
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d" WINEDEBUG=-all WINEARCH=win64
}

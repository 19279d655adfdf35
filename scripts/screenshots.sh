#!/usr/bin/env bash
# Takes PNG screenshots of the Rules, History, Settings, Log and Tips tabs at 1024 x 768 and at 650 x 768,
# the Rules tab in English and German at the minimum width (640) and at 650, 700, 720, 745, 1024
# and 1600 wide, and the About, address, birthday and quick-guide windows in English and German,
# from a real sortwell.exe running under Wine on its own virtual X screen:
#
#   bash scripts/screenshots.sh [outdir]        (default outdir: screenshots/, git-ignored)
#
# gives rules-1024.png, settings-1024.png, log-1024.png, tips-1024.png and the same with -650,
# rules-en-640.png ... rules-de-1600.png, then the rule editor (editor-add, -narrow, -errors, -zip,
# -delete) and the copy dialog (copy), each with -en and -de; the Settings tab at its top and
# scrolled to its end (settings-<lang>-1024, settings-bottom-<lang>-1024 and -650), a tooltip
# (tooltip-<lang>), a help box (help-<lang>) and the extension categories dialog in input mode
# (categories-<lang>); the rule editor with its preview (editor-preview-<lang>) and the folder
# preview of Downloads (folder-preview-<lang>); and rules-, settings-, log-, tips-, about-, address-btc-, address-eth-,
# birthday-today-, birthday-soon-, gift-button- and quickguide-prompt- with -<lang>; <lang> is en
# and de; About and the Tips tab of a build without the maker's identifiers (about-unconfigured-,
# tips-unconfigured-<lang>), and the download progress dialog (download-<lang>).
# It builds what is missing (SORTWELL_BUILD_DIR picks the build folder, default build), compiles
# the small window driver scripts/screenshot-driver.cpp, builds the program alone in <build>-shots
# twice, once with example values for the maker's identifiers (passed explicitly below: they belong
# to nobody) and once without them, makes a portable install of each in a temporary
# folder with a sample rules file and settings, starts the program in Wine's virtual desktop (so
# the window has its frame) inside Xvfb, and cuts each shot out of a picture of the screen at the
# window's rectangle. Each size is shot from a fresh start at that size, as a user who opens the
# program there sees it. The Wine prefix lives in <build>/wine-screenshots and is kept between
# runs; the sample folders exist only inside it (C:\Users\Anna\...). SHOTS_TRACE=1 traces the
# part that runs inside Xvfb.
set -euo pipefail
caller="$PWD"
cd "$(dirname "$0")/.."
repo="$PWD"
build="${SORTWELL_BUILD_DIR:-build}"

crlf() { printf '%s\r\n' "$@"; }
# Simulation mode (nothing is touched), detailed logging so the Log tab exists and has lines, and
# nothing that would pop up a question or go online at start (the quick-guide prompt only when
# asked for). The screenshot stage rewrites it for each language.
write_settings() {  # language quick-guide-prompt
  {
    crlf '[Settings]'
    crlf 'appMode=1' 'logLevel=2' "languageCode=$1" 'closeBehavior=2'
    crlf 'checkUpdatesOnStartup=0' 'telemetryEnabled=0' "showQuickGuidePromptAtStartup=$2"
    crlf 'runAllActiveRulesAtStartup=0' 'startWithWindows=0' 'lastBirthdayPromptYear=0'
  } >"$app/settings.ini"
}

if [ "${1:-}" = "--in-display" ]; then
  # Second stage, run by xvfb-run below: everything that needs the X display.
  shift
  out="$1" app="$2" driver="$3" bare="$4" downloader="$5"
  configured="$app"
  export SORTWELL_WINE_ROOT="$repo/$build/wine-screenshots"
  . "$repo/scripts/wine-env.sh"
  sortwell_wine_env "$SORTWELL_WINE_ROOT"
  wine_run() { "$repo/scripts/wine-run.sh" "$@"; }

  # A program left over from an interrupted run would hold the single-instance mutex.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1
  wine_run wineboot </dev/null >/dev/null 2>&1
  # Wine's own virtual desktop draws window frames; without a window manager there are none.
  wine_run reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
  wine_run reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1680x1050 /f </dev/null >/dev/null 2>&1
  # The desktop process reads that when it starts: restart the server so that the next one does.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1
  # The frame's caption buttons are drawn with Marlett; this Wine does not find its own copy.
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  for folder in Downloads Desktop Pictures Documents/Logs; do
    mkdir -p "$WINEPREFIX/drive_c/users/Anna/$folder"
  done
  # Files in Downloads for the previews: pictures (one already in Pictures\Imported), invoices, an
  # installer and a torrent old enough for their rules, and two files no rule takes.
  downloads="$WINEPREFIX/drive_c/users/Anna/Downloads"
  rm -rf "$downloads"/* "$WINEPREFIX/drive_c/users/Anna/Pictures/Imported"
  mkdir -p "$WINEPREFIX/drive_c/users/Anna/Pictures/Imported"
  for file in IMG_2031.jpg IMG_2032.jpg holiday.png invoice-2024-03.pdf invoice-2024-04.pdf report.docx notes.txt; do
    printf 'sample %s\n' "$file" >"$downloads/$file"
  done
  printf 'sample\n' >"$WINEPREFIX/drive_c/users/Anna/Pictures/Imported/IMG_2031.jpg"
  printf 'sample\n' >"$downloads/setup-tool.exe" && touch -d '60 days ago' "$downloads/setup-tool.exe"
  printf 'sample\n' >"$downloads/linux-image.torrent" && touch -d '10 days ago' "$downloads/linux-image.torrent"

  program=""
  start_program() {
    wine_run "$app/sortwell.exe" </dev/null >>"$out/.sortwell.out" 2>&1 &
    program=$!
  }
  # Closing saves the window's placement, so the next start opens at the size it had: the
  # boundary between the lists is placed at a third of the width the window starts with.
  stop_program() {
    if ! wine_run "$driver" close </dev/null >/dev/null 2>>"$out/.driver.err"; then
      status=1
      wineserver -k </dev/null >/dev/null 2>&1 || true  # only this prefix's processes
    fi
    wait "$program" || true
  }

  shoot() {  # name width height tab [rule row]
    local name="$1"; shift
    shoot_step "$name" show "$@"
  }
  shoot_step() {  # name driver-command args...
    local name="$1"; shift
    local rect
    if ! rect="$(wine_run "${step_driver:-$driver}" "$@" </dev/null 2>"$out/.driver.err" | tr -d '\r')"; then
      cat "$out/.driver.err" >&2
      return 1
    fi
    read -r x y w h <<<"$rect"
    import -window root "$out/.screen.png"
    convert "$out/.screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png"
    echo "  $out/$name.png (${w}x${h})"
  }

  status=0
  if [ "${SHOTS_ONLY:-}" = "history" ]; then
    # Only the History tab, in both languages (SHOTS_ONLY=history).
    for lang in en de; do
      write_settings "$lang" 0
      rm -f "$app/ui-state.bin"
      start_program
      shoot "history-$lang" 1024 768 1 || status=1
      stop_program
    done
    wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -f "$out/.screen.png" "$out/.driver.err" "$out/.sortwell.out"
    exit $status
  fi
  rm -f "$app/ui-state.bin"
  start_program
  for size in "1024 768" "650 768"; do
    read -r width height <<<"$size"
    # Leave the running session at this size and start afresh, so the window opens at it.
    wine_run "$driver" show "$width" "$height" 0 </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    stop_program
    start_program
    shoot "rules-$width" "$width" "$height" 0 0 || status=1
    shoot "history-$width" "$width" "$height" 1 || status=1
    shoot "settings-$width" "$width" "$height" 2 || status=1
    shoot "log-$width" "$width" "$height" 3 || status=1
    shoot "tips-$width" "$width" "$height" 4 || status=1
  done
  # The Rules tab across the widths where its rows change, in both languages (a rule selected, the
  # focus in the rule list).
  for language in en de; do
    stop_program
    sed -i "s/^languageCode=.*/languageCode=$language\r/" "$app/settings.ini"
    start_program
    for width in 640 650 700 720 745 1024 1600; do
      wine_run "$driver" show "$width" 768 0 </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
      stop_program
      start_program
      shoot "rules-$language-$width" "$width" 768 0 1 || status=1
    done
  done
  stop_program

  # The small windows around the main window, in English and German. The program runs under
  # faketime on a day near Grumbo's birthday (15 November): on the day the birthday dialog opens
  # by itself at startup; five days before, the gift button opens the "soon" dialog.
  shoot_dialog() {  # name class [command id sent to the main window]
    local name="$1"; shift
    local rect
    if ! rect="$(wine_run "$driver" window "$@" </dev/null 2>"$out/.driver.err" | tr -d '\r')"; then
      cat "$out/.driver.err" >&2
      return 1
    fi
    read -r x y w h <<<"$rect"
    import -window root "$out/.screen.png"
    convert "$out/.screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png"
    echo "  $out/$name.png (${w}x${h})"
  }
  answer() { wine_run "$driver" answer "$@" </dev/null >/dev/null 2>>"$out/.driver.err" || status=1; }
  start_program_on() {  # date
    faketime "$1" "$repo/scripts/wine-run.sh" "$app/sortwell.exe" </dev/null >>"$out/.sortwell.out" 2>&1 &
    program=$!
  }
  for lang in en de; do
    write_settings "$lang" 0
    rm -f "$app/ui-state.bin"
    # The tabs on an ordinary day (the quick guide's pictures), then the birthday's windows.
    start_program_on "2026-06-15 12:00:00"
    shoot "rules-$lang" 1024 768 0 0 || status=1
    shoot "history-$lang" 1024 768 1 || status=1
    shoot "settings-$lang" 1024 768 2 || status=1
    shoot "log-$lang" 1024 768 3 || status=1
    stop_program
    start_program_on "2026-11-15 12:00:00"
    shoot_dialog "birthday-today-$lang" BirthdayDialogClass || status=1
    answer BirthdayDialogClass 2034
    shoot "tips-$lang" 1024 768 4 || status=1
    shoot_dialog "about-$lang" AboutDialogClass 51005 || status=1
    answer AboutDialogClass 1
    shoot_dialog "address-btc-$lang" TipsAddressDialogClass 2025 || status=1
    answer TipsAddressDialogClass 1
    shoot_dialog "address-eth-$lang" TipsAddressDialogClass 2026 || status=1
    answer TipsAddressDialogClass 1
    stop_program

    write_settings "$lang" 1
    start_program_on "2026-11-10 12:00:00"
    shoot_dialog "quickguide-prompt-$lang" QuickGuideStartupDialogClass || status=1
    answer QuickGuideStartupDialogClass 2
    shoot "gift-button-$lang" 1024 768 0 || status=1
    shoot_dialog "birthday-soon-$lang" BirthdayDialogClass 2035 || status=1
    answer BirthdayDialogClass 2034
    stop_program
  done
  # The same windows of a build without the maker's identifiers: no website link, no support
  # buttons (and so no address dialogs).
  app="$bare"
  for lang in en de; do
    write_settings "$lang" 0
    rm -f "$app/ui-state.bin"
    start_program_on "2026-06-15 12:00:00"
    shoot "tips-unconfigured-$lang" 1024 768 3 || status=1
    shoot_dialog "about-unconfigured-$lang" AboutDialogClass 51005 || status=1
    answer AboutDialogClass 1
    stop_program
  done
  app="$configured"

  # The download progress dialog of an update, downloading from a local HTTPS server
  # (screenshot-download.exe, built with the tests), shot once its bar is past a third.
  for lang in en de; do
    signal="$out/.download-signal"
    rm -f "$signal" "$out/.download.rect"
    wine_run "$downloader" "$lang" "Z:$(printf '%s' "$signal" | tr '/' '\\')" </dev/null \
      >"$out/.download.rect" 2>>"$out/.driver.err" &
    helper=$!
    for _ in $(seq 1 600); do
      [ -s "$out/.download.rect" ] && break
      kill -0 "$helper" 2>/dev/null || break
      sleep 0.1
    done
    if read -r x y w h < <(tr -d '\r' <"$out/.download.rect") && [ -n "${h:-}" ]; then
      import -window root "$out/.screen.png"
      convert "$out/.screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/download-$lang.png"
      echo "  $out/download-$lang.png (${w}x${h})"
    else
      cat "$out/.driver.err" >&2
      status=1
    fi
    : >"$signal"
    wait "$helper" || status=1
  done
  rm -f "$out/.download-signal" "$out/.download.rect"

  # Back to the plain settings for what follows.
  write_settings en 0

  # The rule editor and the copy dialog, in English and in German, over the main window at 1024.
  for lang in en de; do
    sed -i "s/^languageCode=[a-z]*/languageCode=$lang/" "$app/settings.ini"
    rm -f "$app/ui-state.bin"
    start_program
    wine_run "$driver" show 1024 768 0 </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    shoot_step "editor-add-$lang" editor add || status=1
    shoot_step "editor-narrow-$lang" editor narrow || status=1
    shoot_step "editor-errors-$lang" editor errors || status=1
    shoot_step "editor-zip-$lang" editor zip || status=1
    shoot_step "editor-delete-$lang" editor delete || status=1
    wine_run "$driver" editor cancel </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    shoot_step "copy-$lang" copy open || status=1
    wine_run "$driver" copy cancel </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    stop_program
  done

  # The rule editor with its preview beside it (the first rule of Downloads) and the folder preview
  # of Downloads, in English and in German.
  for lang in en de; do
    sed -i "s/^languageCode=[a-z]*/languageCode=$lang/" "$app/settings.ini"
    rm -f "$app/ui-state.bin"
    start_program
    wine_run "$driver" show 1024 768 0 0 </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    shoot_step "editor-preview-$lang" preview editor || status=1
    wine_run "$driver" preview close </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    shoot_step "folder-preview-$lang" preview folder || status=1
    wine_run "$driver" preview close </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    stop_program
  done

  # The Settings tab at its top and scrolled to its end, a tooltip, a help box and the extension
  # categories dialog in input mode (screenshot-settings.exe), in English and in German.
  settings_driver="$(dirname "$driver")/screenshot-settings.exe"
  for lang in en de; do
    sed -i "s/^languageCode=[a-z]*/languageCode=$lang/" "$app/settings.ini"
    start_program
    for width in 1024 650; do
      shoot "settings-$lang-$width" "$width" 768 2 || status=1
      step_driver="$settings_driver" shoot_step "settings-bottom-$lang-$width" scroll bottom || status=1
      wine_run "$settings_driver" scroll top </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    done
    wine_run "$driver" show 1024 768 2 </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    step_driver="$settings_driver" shoot_step "tooltip-$lang" tooltip 2001 || status=1
    step_driver="$settings_driver" shoot_step "help-$lang" help 2504 || status=1
    wine_run "$settings_driver" close-box </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    step_driver="$settings_driver" shoot_step "categories-$lang" categories || status=1
    wine_run "$settings_driver" close-categories </dev/null >/dev/null 2>>"$out/.driver.err" || status=1
    stop_program
  done
  sed -i "s/^languageCode=[a-z]*/languageCode=en/" "$app/settings.ini"
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -f "$out/.screen.png" "$out/.driver.err" "$out/.sortwell.out"
  exit $status
fi

out="${1:-$repo/screenshots}"
case "$out" in /*) ;; *) out="$caller/$out" ;; esac
mkdir -p "$out"
out="$(cd "$out" && pwd)"

bash scripts/setup.sh
bash scripts/build.sh "$build"

driver="$repo/$build/screenshot-driver.exe"
if [ ! -f "$driver" ] || [ scripts/screenshot-driver.cpp -nt "$driver" ] || [ src/ui/RuleEditorIds.h -nt "$driver" ]; then
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -static -municode -mconsole \
    -Isrc scripts/screenshot-driver.cpp -o "$driver" -luser32 -lcomctl32 -lgdi32
fi
settings_driver="$repo/$build/screenshot-settings.exe"
if [ ! -f "$settings_driver" ] || [ scripts/screenshot-settings.cpp -nt "$settings_driver" ]; then
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -static -municode -mconsole \
    scripts/screenshot-settings.cpp -o "$settings_driver" -luser32 -lcomctl32 -lgdi32
fi

downloader="$repo/$build/bin/screenshot_download.exe"
[ -f "$downloader" ] || { echo "screenshots.sh: $downloader is missing (it is built with the tests)" >&2; exit 1; }

# The portable installs: the program with what it reads beside itself, and its data next to it. The
# program is built alone in its own folder, reconfigured between the two installs (only the entry
# point and the QR codes change): with the maker's identifiers set to example values that belong to
# nobody (the reserved example domain, the example addresses of BIP-173 and EIP-55), and without.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
shots_build="$build-shots"
install_program() {  # folder -DNAME=value...
  local target="$1"
  shift
  local first=()
  [ -f "$shots_build/CMakeCache.txt" ] || first=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
  cmake -S . -B "$shots_build" ${first[@]+"${first[@]}"} -DCMAKE_BUILD_TYPE=Release \
    -DSORTWELL_BUILD_TESTS=OFF -DSORTWELL_BUILD_BENCH=OFF "$@" >/dev/null
  bash scripts/build.sh "$shots_build" >/dev/null
  mkdir -p "$target"
  cp "$shots_build/bin/sortwell.exe" "$target/"
  for extra in languages src docs; do
    [ -d "$shots_build/bin/$extra" ] && cp -r "$shots_build/bin/$extra" "$target/"
  done
  : >"$target/portable.mode"
}
app="$tmp/Sortwell"
bare="$tmp/SortwellUnconfigured"
install_program "$app" -DSORTWELL_WEBSITE_URL=https://www.example.com/sortwell \
  -DSORTWELL_BITCOIN_ADDRESS=bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4 \
  -DSORTWELL_ETHEREUM_ADDRESS=0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed \
  -DSORTWELL_KOFI_URL=https://www.example.com/sortwell/ko-fi \
  -DSORTWELL_BUYMEACOFFEE_URL=https://www.example.com/sortwell/buy-me-a-coffee
install_program "$bare" -DSORTWELL_WEBSITE_URL= -DSORTWELL_BITCOIN_ADDRESS= -DSORTWELL_ETHEREUM_ADDRESS= \
  -DSORTWELL_KOFI_URL= -DSORTWELL_BUYMEACOFFEE_URL=

# Rules file lines end with CR LF; text fields double their backslashes.
{
  crlf '# Sortwell version=1.0' '[Folders]'
  crlf '1|0|C:\\Users\\Anna\\Downloads'
  crlf '1|0|C:\\Users\\Anna\\Desktop'
  crlf '1|1|C:\\Users\\Anna\\Pictures'
  crlf '0|0|C:\\Users\\Anna\\Documents\\Logs'
  crlf ''
  crlf '[Rules:C:\\Users\\Anna\\Downloads]'
  crlf '1|Photos to Pictures|Camera and phone pictures|0|C:\\Users\\Anna\\Pictures\\Imported\\|0|2|1|0|1|1|0|1'
  crlf '  4|0|0|0|0|jpg,jpeg,png,heic'
  crlf '1|Installers into archive|Setup files older than a month|1|C:\\Users\\Anna\\Downloads\\Installers.zip|0|2|1|0|1|1|0|2'
  crlf '  4|0|0|0|0|exe,msi'
  crlf '  1|1|2|0|3|30'
  crlf '1|Invoices to Documents|PDF files with invoice in their name|0|C:\\Users\\Anna\\Documents\\Invoices\\|0|3|1|0|1|1|0|2'
  crlf '  0|0|0|0|0|*invoice*'
  crlf '  4|0|0|0|0|pdf'
  crlf '1|Old torrents to Recycle Bin||2||0|0|0|0|1|1|0|2'
  crlf '  4|0|0|0|0|torrent'
  crlf '  1|1|2|0|3|7'
  crlf ''
  crlf '[Rules:C:\\Users\\Anna\\Desktop]'
  crlf '1|Screenshots to Pictures|Keeps the desktop clear|0|C:\\Users\\Anna\\Pictures\\Screenshots\\|0|3|1|0|1|1|0|2'
  crlf '  0|0|0|0|0|Screenshot*'
  crlf '  4|0|0|0|0|png'
  crlf '1|Documents off the desktop|Word, Excel and PowerPoint files|0|C:\\Users\\Anna\\Documents\\From desktop\\|0|2|1|0|1|1|0|1'
  crlf '  4|0|0|0|0|docx,xlsx,pptx'
  crlf '0|Large videos to the media drive|Over 500 MB; off while the drive is away|0|E:\\Videos\\|0|2|1|0|1|1|0|2'
  crlf '  4|0|0|0|0|mp4,mkv,mov'
  crlf '  2|0|0|2|0|500'
  crlf ''
  crlf '[Rules:C:\\Users\\Anna\\Pictures]'
  crlf '1|RAW files to the archive|Keeps the JPEG, archives the RAW|0|C:\\Archive\\Photos\\RAW\\|0|2|1|0|1|1|0|1'
  crlf '  4|0|0|0|0|cr2,nef,arw,dng'
  crlf '1|Thumbnail caches to Recycle Bin||2||0|0|0|0|0|0|1|1'
  crlf '  0|0|0|0|0|Thumbs.db'
  crlf ''
  crlf '[Rules:C:\\Users\\Anna\\Documents\\Logs]'
  crlf '1|Old logs to Recycle Bin|Anything older than two weeks|2||0|0|0|0|1|1|0|2'
  crlf '  4|0|0|0|0|log,txt'
  crlf '  1|1|2|0|3|14'
  crlf "1|Zip yesterday's logs|A month of history in one archive|1|C:\\\\Users\\\\Anna\\\\Documents\\\\Logs\\\\archive.zip|0|3|1|0|1|1|0|2"
  crlf '  4|0|0|0|0|log'
  crlf '  1|1|2|0|3|1'
  crlf ''
} >"$app/rules.rlz"

# A history of what the rules did today: moves, a numbered name, archives, the Recycle Bin and one
# undone move (the History tab's shots). Each line ends in the FNV-1a checksum of what precedes it.
python3 - "$app/actions.history" <<'PY'
import sys, time
B = chr(92)  # a backslash
now = int((time.time() + 11644473600) * 1000)
anna = B.join(["C:", "Users", "Anna", ""])
def path(*parts):
    return anna + B.join(parts)
rows = [  # minutes ago, folder, rule, type, outcome, source, destination, entry
    (95, path("Downloads"), "Photos to Pictures", 0, "moved", path("Downloads", "IMG_2041.jpg"),
     path("Pictures", "Imported", "IMG_2041.jpg"), ""),
    (94, path("Downloads"), "Photos to Pictures", 0, "moved", path("Downloads", "IMG_2042.jpg"),
     path("Pictures", "Imported", "IMG_2042.jpg"), ""),
    (80, path("Downloads"), "Installers into archive", 1, "zipped", path("Downloads", "setup-7.2.exe"),
     path("Downloads", "Installers.zip"), "setup-7.2.exe"),
    (62, path("Downloads"), "Invoices to Documents", 0, "moved", path("Downloads", "invoice-0423.pdf"),
     path("Documents", "Invoices", "invoice-0423 (1).pdf"), ""),
    (41, path("Desktop"), "Screenshots to Pictures", 0, "moved", path("Desktop", "Screenshot 2026-05-04.png"),
     path("Pictures", "Screenshots", "Screenshot 2026-05-04.png"), ""),
    (33, path("Downloads"), "Old torrents to Recycle Bin", 2, "recycled", path("Downloads", "ubuntu-24.04.torrent"), "", ""),
    (20, path("Desktop"), "Documents off the desktop", 0, "moved", path("Desktop", "report.docx"),
     path("Documents", "From desktop", "report.docx"), ""),
    (12, path("Documents", "Logs"), "Zip yesterday's logs", 1, "zipped", path("Documents", "Logs", "app-0503.log"),
     path("Documents", "Logs", "archive.zip"), "app-0503.log"),
    (5, path("Pictures"), "RAW files to the archive", 0, "moved", path("Pictures", "DSC_0188.NEF"),
     B.join(["C:", "Archive", "Photos", "RAW", "DSC_0188.NEF"]), ""),
]
def esc(text):
    return text.replace(B, B + B).replace("|", B + "p")
def fnv(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h
out = ["# Sortwell history version=1"]
for i, (ago, folder, rule, kind, outcome, source, dest, entry) in enumerate(rows, 1):
    size, written = 12000 + 997 * i, 134000000000000000 + i
    undone = i == 2  # put back by the user: exempt while it stays as it is
    fields = ["R", i, now - ago * 60000, esc(folder), esc(rule), kind, outcome, esc(source), esc(dest), esc(entry),
              size, written, "undone" if undone else "none", now - 60000 if undone else 0,
              esc(source) if undone else "", size if undone else 0, written if undone else 0]
    body = "|".join(map(str, fields))
    out.append(body + "|#%08x" % fnv(body.encode("latin-1")))
open(sys.argv[1], "wb").write(("\r\n".join(out) + "\r\n").encode("latin-1"))
PY

write_settings en 0
# The prompt is only offered when a guide exists.
mkdir -p "$app/docs"
[ -f "$app/docs/quick-guide-en.pdf" ] || printf '%%PDF-1.4\n' >"$app/docs/quick-guide-en.pdf"
cp "$app/rules.rlz" "$bare/"

echo "Screenshots into $out:"
xvfb-run -a -s "-screen 0 1680x1050x24" bash ${SHOTS_TRACE:+-x} "$repo/scripts/screenshots.sh" --in-display "$out" "$app" "$driver" \
  "$bare" "$downloader"

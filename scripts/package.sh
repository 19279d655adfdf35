#!/usr/bin/env bash
# Makes the two things a Windows user downloads from a build's bin folder:
#   SortwellSetup_<version>.exe        the per-user installer (NSIS, installer/Sortwell.nsi)
#   Sortwell_<version>_portable.zip    sortwell.exe with portable.mode and its files, to unpack anywhere
# and, given the HTTPS address the files will be served from, what the update check needs:
#   SHA256SUMS                         the digests of both, in sha256sum's format
#   release-notes.txt                  the notes the update dialog shows (installer/release-notes.txt)
#   latest                             the release document; served as /Sortwell/releases/latest
# usage: scripts/package.sh BIN_DIR OUT_DIR VERSION [BASE_URL]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
version="$3"
base="${4:-}"
base="${base%/}"

# A version is dotted numbers only: it becomes part of file names and of the installer's own
# four-part version resource.
if ! [[ "$version" =~ ^[0-9]+(\.[0-9]+){0,3}$ ]]; then
  echo "package.sh: '$version' is not a version of dotted numbers" >&2
  exit 2
fi
if [ -n "$base" ] && ! [[ "$base" =~ ^https://[A-Za-z0-9.-]+(/[^[:space:]]*)?$ ]]; then
  echo "package.sh: the download address must be https://HOST/PATH, not '$base'" >&2
  exit 2
fi
IFS=. read -r -a parts <<<"$version"
while [ ${#parts[@]} -lt 4 ]; do parts+=(0); done
quad="${parts[0]}.${parts[1]}.${parts[2]}.${parts[3]}"

[ -f "$bin/sortwell.exe" ] || { echo "package.sh: no sortwell.exe in $bin" >&2; exit 2; }

# The wizard's side picture: the program's icon on its blue, in the 164 x 314 the wizard shows.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
convert -size 164x314 gradient:'#2f7de1-#1b4fa8' \( src/icons/sortwell-256.png -resize 112x112 \) \
  -gravity north -geometry +0+56 -composite -type TrueColor BMP3:"$work/wizard.bmp"

# What Setup installs besides sortwell.exe, file by file: it installs, replaces and removes these and
# nothing else, so that files of the user's in the same folders stay. The list goes into the
# installer as NSIS macros and as installed-files.txt, which the next Setup reads to remove what this
# version installed and that one no longer ships.
python3 - "$bin" "$work/support-files.nsh" "$work/installed-files.txt" <<'PY' || exit 1
import os, re, sys
bin_dir, nsh_path, list_path = sys.argv[1:4]
files = []
for folder in ("languages", "docs", os.path.join("src", "images"), os.path.join("src", "icons")):
    for here, dirs, names in os.walk(os.path.join(bin_dir, folder)):
        dirs.sort()
        for name in sorted(names):
            files.append(os.path.relpath(os.path.join(here, name), bin_dir).replace(os.sep, "\\"))
# The names are written into NSIS strings and into a file Setup reads as plain text.
for name in files:
    if not re.fullmatch(r"[A-Za-z0-9_+() -]+(\.[A-Za-z0-9_+() -]+)*(\\[A-Za-z0-9_+() -]+(\.[A-Za-z0-9_+() -]+)*)*", name):
        sys.exit("package.sh: '%s' is not a plain file name the installer can list" % name)
if "src\\icons\\sortwell.ico" not in files:
    sys.exit("package.sh: no src/icons/sortwell.ico in " + bin_dir)
folders = set()
for name in files:
    parts = name.split("\\")[:-1]
    for depth in range(1, len(parts) + 1):
        folders.add("\\".join(parts[:depth]))
lines = ["; Made by scripts/package.sh: the files this build's Setup installs besides sortwell.exe.",
         "!macro INSTALL_SUPPORT_FILES"]
current = None
for name in files:
    folder = name.rsplit("\\", 1)[0]
    if folder != current:
        lines.append('  SetOutPath "$INSTDIR\\%s"' % folder)
        current = folder
    lines.append('  File "${SOURCE_DIR}\\%s"' % name)
lines += ["!macroend", "", "!macro REMOVE_SUPPORT_FILES"]
lines += ['  Delete "$INSTDIR\\%s"' % name for name in files]
# Deepest first; RMDir without /r leaves a folder that still holds something.
lines += ['  RMDir "$INSTDIR\\%s"' % folder for folder in sorted(folders, key=lambda f: (-f.count("\\"), f))]
lines += ["!macroend", "", "; ${result} = 1 when ${path} (below the install folder) is one of them.",
          "!macro IS_SUPPORT_FILE path result", "  StrCpy ${result} 0"]
for i, name in enumerate(files):
    lines.append('  ${%s} ${path} == "%s"' % ("If" if i == 0 else "OrIf", name))
lines += ["    StrCpy ${result} 1", "  ${EndIf}", "!macroend", ""]
with open(nsh_path, "w", newline="\n") as f:
    f.write("\n".join(lines))
with open(list_path, "w", newline="\r\n") as f:
    f.write("# The files Sortwell's Setup installed in this folder; Setup and the uninstaller remove these\n")
    f.write("# and nothing else.\n")
    for name in ["sortwell.exe", "Uninstall.exe"] + files:
        f.write(name + "\n")
PY

setup="$out/SortwellSetup_${version}.exe"
makensis -V2 -NOCD -DVERSION="$version" -DVERSION_QUAD="$quad" -DSOURCE_DIR="$bin" -DOUT_FILE="$setup" \
  -DWIZARD_BITMAP="$work/wizard.bmp" -DSUPPORT_FILES="$work/support-files.nsh" \
  -DINSTALLED_FILES="$work/installed-files.txt" installer/Sortwell.nsi >"$out/makensis.log" 2>&1 ||
  { cat "$out/makensis.log" >&2; exit 1; }
rm -f "$out/makensis.log"

python3 - "$bin" "$out/Sortwell_${version}_portable.zip" "installer/portable-readme.txt" <<'PY'
import os, sys, zipfile
bin_dir, target, readme = sys.argv[1:4]
tmp = target + ".part"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.write(os.path.join(bin_dir, "sortwell.exe"), "sortwell.exe")
    # The marker's content is never read: its presence alone keeps the data beside the exe.
    z.writestr("portable.mode", "")
    z.write(readme, "README.txt")
    for folder in ("languages", "docs", os.path.join("src", "images"), os.path.join("src", "icons")):
        root = os.path.join(bin_dir, folder)
        z.writestr(folder.replace(os.sep, "/") + "/", "")
        for here, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                full = os.path.join(here, name)
                z.write(full, os.path.relpath(full, bin_dir).replace(os.sep, "/"))
os.replace(tmp, target)
PY
portable="$out/Sortwell_${version}_portable.zip"
echo "$setup"
echo "$portable"
[ -n "$base" ] || exit 0

cp installer/release-notes.txt "$out/release-notes.txt"
(cd "$out" && sha256sum "$(basename "$setup")" "$(basename "$portable")" > SHA256SUMS.part && mv SHA256SUMS.part SHA256SUMS)
digest="$(sha256sum "$setup" | cut -d' ' -f1)"
# Written to a temporary name and renamed, so a half-written document is never served.
cat > "$out/latest.part" <<DOC
latestVersion=$version
downloadUrlInstaller=$base/$(basename "$setup")
downloadUrlPortable=$base/$(basename "$portable")
releaseNotesUrl=$base/release-notes.txt
sha256=$digest
DOC
mv "$out/latest.part" "$out/latest"
echo "$out/latest"

#!/usr/bin/env bash
# scripts/install into a home of its own (a data folder with a blank in its name, which the
# launcher must quote): the launcher is valid and starts the installed program, a second
# installation keeps the user's settings, --uninstall leaves only the user's data behind and
# --purge nothing. Usage: install_test.sh SOURCE_DIR DIST_DIR
set -euo pipefail
source_dir=$1
dist=$2
work=$(mktemp -d /tmp/marvis-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/my data" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
program="$XDG_DATA_HOME/marvis"
launcher="$XDG_DATA_HOME/applications/marvis.desktop"
fail() { echo "install_test: $*" >&2; exit 1; }

"$dist/marvis-deploy" stdat --out "$work/st.dat" --home http://127.0.0.1:9 \
  --appkey-url http://127.0.0.1:9/keys --nick demo >/dev/null
"$source_dir/scripts/install" --from "$dist" --stdat "$work/st.dat" >/dev/null
desktop-file-validate "$launcher" || fail "the launcher is not valid"
grep -qxF "Exec=\"$program/marvis\"" "$launcher" || fail "Exec is not the quoted program: $(grep Exec= "$launcher")"
grep -qx "Icon=marvis" "$launcher" || fail "the launcher names no icon"
png_size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }
for size in 128 64; do
  icon="$XDG_DATA_HOME/icons/hicolor/${size}x${size}/apps/marvis.png"
  [[ -e $icon && $(png_size "$icon") == "${size}x${size}" ]] || fail "no ${size}x${size} icon"
done
[[ $("$program/marvis" --version) == marvis* ]] || fail "the installed program does not start"
[[ -w "$program" && -w "$program/skin" ]] || fail "the program folder is not the user's to write"

# The user's settings, a cut skin picture and a "start with the system" entry.
printf '[UserInfo]\r\nUserName=zhang\r\n' >"$program/Config.ini"
mkdir -p "$program/PicSkin" "$program/temp" "$XDG_CONFIG_HOME/autostart"
echo picture >"$program/PicSkin/{0}.jpg"
echo picture >"$program/temp/1.jpg"
printf '[Desktop Entry]\nExec="%s/marvis"\n' "$program" >"$XDG_CONFIG_HOME/autostart/Marvistohub.desktop"
printf '[Desktop Entry]\nExec=other\n' >"$XDG_CONFIG_HOME/autostart/other.desktop"

"$source_dir/scripts/install" --from "$dist" >/dev/null
grep -q "UserName=zhang" "$program/Config.ini" || fail "a new installation replaced the user's settings"
cmp -s "$work/st.dat" "$program/st.dat" || fail "a new installation lost the data archive"

"$source_dir/scripts/install" --uninstall >/dev/null
[[ ! -e $launcher ]] || fail "the launcher is still there"
[[ -z $(find "$XDG_DATA_HOME/icons" -name marvis.png) ]] || fail "an icon is still there"
[[ ! -e "$XDG_CONFIG_HOME/autostart/Marvistohub.desktop" ]] || fail "the autostart entry is still there"
[[ -e "$XDG_CONFIG_HOME/autostart/other.desktop" ]] || fail "another program's autostart entry went"
left=$(cd "$program" && find . -type f | sort | tr '\n' ' ')
[[ $left == "./Config.ini ./PicSkin/{0}.jpg " ]] || fail "left behind: $left"

"$source_dir/scripts/install" --uninstall --purge >/dev/null
[[ ! -e $program ]] || fail "--purge left the program folder"
echo "install_test: ok"

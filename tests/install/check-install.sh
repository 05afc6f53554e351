#!/bin/sh
# Installs the build into a scratch prefix, checks what the installation holds, then starts the
# installed command as a user with no configuration directory yet and stops it the way a desktop
# session does: the launcher makes the user's program directory and the panel keeps its
# configuration there.
#
#   check-install.sh BUILD_DIR SCRATCH_DIR
set -eu
build=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"

fail() {
    echo "check-install: $*" >&2
    exit 1
}
for f in bin/orbisel libexec/orbisel/orbisel libexec/orbisel/orbisel-help.html \
    share/applications/orbisel.desktop share/icons/hicolor/scalable/apps/orbisel.svg \
    share/icons/hicolor/48x48/apps/orbisel.png share/icons/hicolor/128x128/apps/orbisel.png; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/orbisel" ] || fail "bin/orbisel is not executable"
[ -x "$prefix/libexec/orbisel/orbisel" ] || fail "libexec/orbisel/orbisel is not executable"
grep -q '^Exec=orbisel$' "$prefix/share/applications/orbisel.desktop" || fail "desktop entry Exec"
grep -q '^Icon=orbisel$' "$prefix/share/applications/orbisel.desktop" || fail "desktop entry Icon"

# A user with a hand-written configuration in the per-user program directory: the panel
# started through the installed command (from elsewhere, through a symbolic link, as a
# desktop would find it on the PATH) reads it and writes it back in its own form on SIGTERM.
home="$scratch/home"
mkdir -p "$home/.config/orbisel"
cat >"$home/.config/orbisel/vazodado.ini" <<'INI'
[SETUP]
TCP/IP Mode=Yes
[SERVER]
Server path=
Refresh Rate = 0100
Time Out=50
[TCP/IP]
IP Address=127.0.0.1
IP Port=9
IP Poll Period=2
Time Out=30
IP Password=
[CONFIG]
Display=2
Stay On Top=No
[SECURITY]
User Name=op
Password=
[WINDOW POSITION]
Top=1750
Height=6000
Left=600
Width=8775
[OUTPUT1]
Output=1
Allow control=Yes
Hide Inhibits=Yes
Preset Exhchange=No
[OUTPUT2]
Output=2
Allow control=Yes
Hide Inhibits=Yes
Preset Exhchange=No
INI
mkdir -p "$scratch/path"
ln -s "$prefix/bin/orbisel" "$scratch/path/orbisel"

# Starts the command with the environment given, stops it with SIGTERM after it has shown
# its window.
run_and_stop() {
    (
        cd /
        unset ORBISEL_HOME XDG_CONFIG_HOME
        env "$@" QT_QPA_PLATFORM=offscreen "$scratch/path/orbisel" 2>>"$scratch/run.log" &
        pid=$!
        sleep 2
        kill -TERM "$pid"
        wait "$pid"
    ) || fail "the installed panel did not stop cleanly: $(cat "$scratch/run.log")"
}

run_and_stop HOME="$home"
grep -q '^Refresh Rate=100$' "$home/.config/orbisel/vazodado.ini" ||
    fail "the configuration in ~/.config/orbisel was not saved"
[ "$(stat -c %a "$home/.config/orbisel/vazodado.ini")" = 600 ] ||
    fail "the configuration is not the user's own"

# With ORBISEL_HOME set, that directory is the program directory.
mkdir -p "$scratch/panel-a"
sed 's/^Display=2$/Display=1/' "$home/.config/orbisel/vazodado.ini" >"$scratch/panel-a/vazodado.ini"
sed -i 's/^Refresh Rate=100$/Refresh Rate = 0100/' "$scratch/panel-a/vazodado.ini"
before=$(cat "$home/.config/orbisel/vazodado.ini")
run_and_stop HOME="$home" ORBISEL_HOME="$scratch/panel-a"
grep -q '^Refresh Rate=100$' "$scratch/panel-a/vazodado.ini" ||
    fail "the configuration in ORBISEL_HOME was not saved"
[ "$before" = "$(cat "$home/.config/orbisel/vazodado.ini")" ] ||
    fail "the panel of ORBISEL_HOME wrote the user's own configuration"

# A user's first start: the launcher makes the program directory, the user's own. (The panel
# then waits for the new user's name and password.)
fresh="$scratch/fresh-home"
mkdir -p "$fresh"
(
    unset ORBISEL_HOME XDG_CONFIG_HOME
    HOME="$fresh" QT_QPA_PLATFORM=offscreen "$scratch/path/orbisel" 2>>"$scratch/run.log" &
    pid=$!
    sleep 2
    kill -KILL "$pid"
    wait "$pid" || true
)
[ -d "$fresh/.config/orbisel" ] || fail "~/.config/orbisel was not made"
[ "$(stat -c %a "$fresh/.config/orbisel")" = 700 ] || fail "~/.config/orbisel is not the user's own"
echo "check-install: ok"

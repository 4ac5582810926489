#!/usr/bin/env bash
# Shows what Ardour 7 (Debian 12's) hears from the plug-in when the plug-in's program changes:
# it inserts the plug-in on a track of a new session (headless, ardour7-lua, the Dummy audio
# back end), keeps the plug-in's state as an Ardour preset, loads it back (Ardour hands the state
# to the plug-in, which loads it as it loads a preset picked in its editor), and prints each host
# callback the plug-in made after the load, and whether Ardour's handler of the display notice
# (ARDOUR::Plugin::state_changed: marks the preset modified and the session unsaved) ran.
#
#   tools/ardour/display_notice_check.sh [libTarvo2.so]      (default: the x86-64 build's)
#
# Needs the packages ardour (apt-get install --no-install-recommends ardour) and gdb, which
# watches Ardour's callback. Everything it writes goes to a temporary folder (its own HOME:
# Ardour's plug-in cache and presets, the plug-in's preferences), removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
plugin=${1:-$here/build/Tarvo2_artefacts/Release/VST/libTarvo2.so}
for tool in ardour7-lua gdb; do
    command -v "$tool" >/dev/null || { echo "$0: $tool not found (install ardour and gdb)" >&2; exit 2; }
done
[[ -f $plugin ]] || { echo "$0: no plug-in at $plugin" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/vst"
cp "$plugin" "$work/vst/libTarvo2.so"
# Ardour takes a cached scan only when it is newer than the library.
touch -d '1 hour ago' "$work/vst/libTarvo2.so"

# Ardour's own wrapper script sets these before it starts its Lua session program.
export LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 \
       ARDOUR_DLL_PATH=/usr/lib/ardour7 VAMP_PATH=/usr/lib/ardour7/vamp
export HOME=$work/home LXVST_PATH=$work/vst
/usr/lib/ardour7/ardour-vst-scanner -f -q "$work/vst/libTarvo2.so"

cat > "$work/session.lua" <<'LUA'
io.stdout:setvbuf ("no")
AudioEngine:set_backend ("None (Dummy)", "", "")
create_session (os.getenv ("HOME") .. "/session", "session", 48000)
local track = Session:new_audio_track (2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local insert = ARDOUR.LuaAPI.new_plugin (Session, "Tarvo2", ARDOUR.PluginType.LXVST, "")
assert (not insert:isnil (), "Ardour did not find the plug-in")
track:add_processor_by_index (insert, 0, nil, true)
local plugin = insert:to_insert ():plugin (0)
ARDOUR.LuaAPI.usleep (1000000)
plugin:save_preset ("Kept")
local kept = plugin:preset_by_label ("Kept")
assert (kept, "Ardour kept no preset")
print ("STEP loading the kept state back into the plug-in")
plugin:load_preset (kept)
ARDOUR.LuaAPI.usleep (2000000)
print ("STEP Ardour shows the preset \"" .. plugin:last_preset ().label .. "\"")
LUA

cat > "$work/gdb.commands" <<'GDB'
set breakpoint pending on
set pagination off
break ARDOUR::Session::vst_callback
commands
silent
printf "CALLBACK %d\n", $esi
continue
end
break ARDOUR::Plugin::state_changed
commands
silent
printf "HANDLER\n"
continue
end
run
GDB

gdb -q -batch -x "$work/gdb.commands" --args /usr/lib/ardour7/luasession "$work/session.lua" >"$work/log" 2>&1 || true

# The callbacks after the load, but the time queries (7) and automation (0) of the state's parameters.
awk '/^STEP loading/ { after = 1 } after' "$work/log" | grep -E '^(STEP|CALLBACK|HANDLER)' \
    | grep -vE '^CALLBACK (0|7)$' | uniq | while read -r kind rest; do
    case $kind in
        STEP) echo "$rest" ;;
        CALLBACK)
            case $rest in
                42) echo "  the plug-in called the host with 42 (audioMasterUpdateDisplay)" ;;
                13) echo "  the plug-in called the host with 13 (audioMasterIOChanged)" ;;
                *) echo "  the plug-in called the host with $rest (a number Ardour does not know)" ;;
            esac ;;
        HANDLER) echo "  Ardour ran its display-notice handler: the preset is marked modified, the session unsaved" ;;
    esac
done
if ! grep -q '^STEP Ardour shows' "$work/log"; then
    echo "$0: the session did not run to its end; Ardour's output:" >&2
    tail -20 "$work/log" >&2
    exit 1
fi
grep -q '^HANDLER' "$work/log" && echo "RESULT: Ardour heard the display notice" || echo "RESULT: Ardour heard no display notice"

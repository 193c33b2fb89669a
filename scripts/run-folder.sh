# The run folder of scripts/run: a copy of the sample data as the working
# folder, with the executable, its helper, the relay server, the rules
# libraries and the render drivers beside it. Sourced, not run.
#
#   gravetide_prepare_run_folder <repository> <build> <run folder> <device>
#
# The sample data is refreshed; what the game wrote there stays from one run
# to the next: recordings under playback/, profiles, logs, and Local.ini,
# the player's settings the game writes back at exit (the profile chosen
# last, the options), so that the next start opens on that profile. Only a
# run folder without a Local.ini takes the sample data's. Its screen device
# is set for this run: <device>, or the sample data's when it is empty.
gravetide_prepare_run_folder() {
  local root="$1" build="$2" run="$3" device="$4"
  mkdir -p "$run"
  local kept=""
  if [ -f "$run/Local.ini" ]; then
    kept="$(mktemp)"
    cp "$run/Local.ini" "$kept"
  fi
  cp -R "$root/Data/." "$run/"
  if [ -n "$kept" ]; then
    mv "$kept" "$run/Local.ini"
  fi
  cp "$build/Src/App/gravetide" "$run/"
  cp "$build/tools/dlltie" "$run/"
  cp "$build/tools/RelayServer/gravetide_relay" "$run/"
  cp "$build"/Src/App/*.so "$run/"
  cp -R "$build/Src/App/drivers" "$run/"
  if [ -z "$device" ]; then
    device="$(sed -n 's/^screendevice=//p' "$root/Data/Local.ini" | head -n 1)"
  fi
  if [ -n "$device" ]; then
    sed -i "s/^screendevice=.*/screendevice=$device/" "$run/Local.ini"
  fi
}

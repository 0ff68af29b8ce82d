# Shared by tools/run and tools/test.
ZARN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ZARN_BUILD="${ZARN_BUILD_DIR:-$ZARN_ROOT/build}"
ZARN_JOBS="${ZARN_JOBS:-$(nproc)}"

# ccache: paths taken relative to the tree and the working folder left out of the hash, so another
# clone or worktree of the same sources (a CI checkout, say) reuses what this one compiled. The
# cache stays in ccache's own folder, which outlives the clone.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ZARN_ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Depend mode: the compiler's own dependency list makes the key, so a miss costs no extra run of
# the preprocessor (up to half a second for each of our larger files, 1,600 of them in tools/test).
export CCACHE_DEPEND="${CCACHE_DEPEND:-true}"
# -Werror changes no object, so builds with and without it share the cache. A result cached from a
# build without it replays its warnings without failing: tools/test also fails on a warning in
# the build's output.
export CCACHE_IGNOREOPTIONS="${CCACHE_IGNOREOPTIONS:--Werror}"
# The test binaries share a precompiled header: ccache takes files compiled with it once it is told
# that its macros and fresh time stamps are fine (the header's own content is still hashed).
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# zarn_configure [cmake options...]: the main build folder, made with Ninja. A folder made before
# with another generator (a plain "cmake -B build" makes Makefiles) keeps its own: CMake cannot
# switch a folder's generator. ZARN_ROM_DIGEST from the environment sets the ROM digest the build
# accepts; the folder keeps it for later runs without it.
zarn_configure() {
  local args=(-S "$ZARN_ROOT" -B "$ZARN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ -f "$ZARN_BUILD/CMakeCache.txt" ] || args+=(-G Ninja)
  [ -z "${ZARN_ROM_DIGEST:-}" ] || args+=("-DZARN_ROM_DIGEST=$ZARN_ROM_DIGEST")
  cmake "${args[@]}" "$@" >/dev/null
}

# zarn_build [targets...]: configures, then builds the targets named (everything when none is).
zarn_build() {
  zarn_configure
  local targets=()
  local t
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$ZARN_BUILD" -j "$ZARN_JOBS" "${targets[@]}"
}

# Starts Xvfb on a free display when there is none; sets DISPLAY and ZARN_XVFB_PID.
zarn_start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  # Far more numbers than runs at once: servers a shell started and never stopped keep theirs (a
  # busy machine had all of 90-130 taken, and every run failed here).
  for n in $(seq 90 999); do
    # A lock whose server has gone is stale; the X server replaces it.
    if [ -e "/tmp/.X${n}-lock" ] && kill -0 "$(tr -d ' ' < "/tmp/.X${n}-lock" 2>/dev/null)" 2>/dev/null; then continue; fi
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    ZARN_XVFB_PID=$!
    local i
    for i in $(seq 1 50); do
      # Only a server of our own: another run that started one on this display at the same moment
      # holds its lock, and stops its server when it ends, under the programs of this one.
      if [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X${n}-lock")" = "$ZARN_XVFB_PID" ] &&
        DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$ZARN_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$ZARN_XVFB_PID" 2>/dev/null || true
  done
  echo "could not start Xvfb" >&2
  return 1
}

zarn_stop_xvfb() {
  if [ -n "${ZARN_XVFB_PID:-}" ]; then kill "$ZARN_XVFB_PID" 2>/dev/null || true; fi
}

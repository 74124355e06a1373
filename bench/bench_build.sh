# Sourced by the bench scripts: `root` (the checkout), `build` (BUILD_DIR or build/) and
# bench_build TARGET...: builds each target whose program is not in the build yet (configuring
# with the benchmarks on first).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bench_build() {
  local target
  for target in "$@"; do
    if [ ! -x "$build/bin/$target" ]; then
      cmake -S "$root" -B "$build" -G Ninja -DLEDCONF_BENCH=ON >/dev/null
      cmake --build "$build" --target "$target"
    fi
  done
}

#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh: lintian, desktop-file-validate, appstreamcli)
# and tries it as a user would, in a throwaway root that leaves this machine as it was: a mount
# and network namespace of its own, with an overlay over / (its changes in a tmpfs that goes
# with the namespace) as the root of a chroot. There the package is installed with dpkg and
# scripts/package-checks.sh runs (versions, the capability, ledctl search against parksim, the
# raw search as an unprivileged user, ledconf from its desktop entry under Xvfb, the libraries
# from pkg-config, purge). Needs root; skipped with a message otherwise.
# Extra arguments go to scripts/package.sh (and so to CMake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=${DIST_DIR:-$root/dist}

if [ "${KQ_PACKAGE_INSIDE:-}" = 1 ]; then
  deb=$1
  t=$(mktemp -d)
  mount -t tmpfs -o mode=0755 throwaway "$t"
  mkdir "$t/upper" "$t/work" "$t/root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$t/upper,workdir=$t/work" "$t/root"
  r=$t/root
  mount --rbind /dev "$r/dev"
  mount -t proc proc "$r/proc"
  mount -t sysfs sysfs "$r/sys"
  mount -t tmpfs tmpfs "$r/tmp"
  mount -t tmpfs tmpfs "$r/run"
  mkdir -p "$r/run/netns" "$r/tmp/pkg"
  cp "$deb" "$r/tmp/pkg/"
  cp "$root/scripts/package-checks.sh" "$r/tmp/pkg/"
  # Nothing of the package is on the machine: the root starts without it.
  if chroot "$r" dpkg-query -W ledconf >/dev/null 2>&1; then
    chroot "$r" dpkg --purge ledconf >/dev/null
  fi
  chroot "$r" /bin/bash /tmp/pkg/package-checks.sh "/tmp/pkg/$(basename "$deb")"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: SKIPPED: the install test needs root (mount namespace, overlay, chroot);" \
       "scripts/package.sh alone builds and checks the package" >&2
  exit 0
fi
start=$SECONDS
"$root/scripts/package.sh" "$@"
# cmake --install into a prefix of its own: the commands run from there, finding the camera
# libraries beside them (ledctl links both).
prefix=$(mktemp -d)
cmake --install "${BUILD_DIR:-$root/build}" --prefix "$prefix" >/dev/null
if ! "$prefix/bin/ledctl" --version | grep -q '^ledctl '; then
  echo "package-test: ledctl installed with --prefix $prefix does not run" >&2
  ldd "$prefix/lib/ledconf/ledctl" >&2 || true
  exit 1
fi
rm -rf "$prefix"
echo "package-test: cmake --install --prefix: ledctl runs from the installed tree"
built=$SECONDS
deb=$(ls "$dist"/ledconf_*.deb)
KQ_PACKAGE_INSIDE=1 unshare --mount --net --fork "$0" "$deb"
echo "package-test: package $((built - start)) s, install test $((SECONDS - built)) s"
# The machine is as it was: the package is not installed here.
if dpkg-query -W -f='${Status}' ledconf 2>/dev/null | grep -q 'install ok installed'; then
  echo "package-test: the package is installed on the machine itself" >&2
  exit 1
fi

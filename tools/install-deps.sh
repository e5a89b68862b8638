#!/bin/sh
# Installs the Debian packages the build and the tests need; safe to run again.
# The firmware is built as a 32-bit x86 process, so its libraries come from the
# i386 multiarch packages; the shipped program links their static archives
# (libc.a from libc6-dev:i386, libstdc++.a from g++-multilib, libmbedcrypto.a).
set -e
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
APT="$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600"

PKGS="build-essential cmake g++-multilib googletest python3 python3-pexpect \
dosfstools mtools libc6-dev:i386 zlib1g-dev:i386 libmbedtls-dev:i386 \
libnbd-bin nbdfuse fuse3 python3-serial"

missing=
for p in $PKGS; do
  case $p in *:*) q=$p ;; *) q=$p ;; esac
  # Bookworm ships nbdfuse inside libnbd-bin (which provides the name); the
  # program being there is what counts, or every run would update apt.
  if [ "$p" = nbdfuse ] && command -v nbdfuse >/dev/null 2>&1; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q 'ok installed'; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$APT update
# shellcheck disable=SC2086
$APT install --no-install-recommends $missing

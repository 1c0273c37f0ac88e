#!/usr/bin/env bash
# Installs the Debian packages of packages.txt that are missing, then
# configures and builds into build/ (the program folder is build/program):
# everything, or only the target named by PW_SETUP_TARGET.
# Sourced by ./run and ./test; quick when nothing is missing or changed.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PW_BUILD_DIR:-$repo/build}"

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$repo/packages.txt" | grep -v '^$')
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing; run this command as root to install them: ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${#missing[@]} missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The number tests need a locale whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The locale de_DE.UTF-8 is missing, so the number tests will fail; as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
  else
    echo "Generating the locale de_DE.UTF-8"
    if [ -f /etc/locale.gen ] && grep -q '^# *de_DE.UTF-8' /etc/locale.gen; then
      sed -i 's/^# *de_DE.UTF-8/de_DE.UTF-8/' /etc/locale.gen
      locale-gen >/dev/null
    else
      localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
  fi
fi

# Configuring again is cheap and picks up folders that arrived since.
# Line tables only (-g1): a crash's stack still names its files and lines,
# and the build takes a fifth less time and links several times faster than
# with full debug information (configure a Debug build for a debugger's view
# of local variables).
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
      -DPW_WERROR="${PW_WERROR:-OFF}" >/dev/null
# ./run names the target pw_program (the program folder alone); ./test builds everything.
cmake --build "$build" --parallel "$(nproc)" ${PW_SETUP_TARGET:+--target "$PW_SETUP_TARGET"}

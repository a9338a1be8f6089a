#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and run the project.
# Does nothing when everything is already there.
set -euo pipefail

# clang-14 with libclang-rt-14-dev (libFuzzer's runtime) builds the fuzz targets.
packages=(build-essential g++ cmake ninja-build pkg-config
          libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev python3
          clang-14 libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

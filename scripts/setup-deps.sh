#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing (as root), or
# names them and stops (as any other user).
set -euo pipefail

packages=(
  cmake make g++ clang pkg-config libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-jsonschema man-db  # check the tool's JSON output against its schema, render its man page
  # the image codec library, and its command-line tool that makes test fixtures
  libgraphicsmagick1-dev graphicsmagick
  # a real Radiance writer for the RGBE decoder's fixture
  imagemagick imagemagick-6.q16hdri
  # the command-line tool's argument parser, JSON and PNG writer
  libcli11-dev nlohmann-json3-dev libpng-dev
  libgif-dev  # the tool's animated GIF writer
  # peers that the benchmarks measure beside ours
  libstb-dev libvips-dev libjpeg-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages a build needs when they are missing (as root), or names
# them and stops (as any other user).
#   scripts/setup-deps.sh          the library and tpltool
#   scripts/setup-deps.sh tests    and everything the tests, benchmarks and checks use
#   scripts/setup-deps.sh i386     and the 32-bit x86 build (see scripts/setup-i386.sh)
#   scripts/setup-deps.sh windows  and the Windows build and Wine (see scripts/setup-windows.sh)
#   scripts/setup-deps.sh only PKG...  exactly these
set -euo pipefail

# The library and the tool: compiler, build system, the codec library and the direct
# JPEG and PNG decoders, the tool's argument parser, JSON and PNG writer.
packages=(
  cmake make g++ pkg-config
  libgraphicsmagick1-dev libjpeg-dev libpng-dev
  libcli11-dev nlohmann-json3-dev
  libgif-dev  # the tool's animated GIF writer
  libdeflate-dev  # the tool's PNG reader inflates with it (zlib where it is missing)
)
test_packages=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-jsonschema man-db  # check the tool's JSON output against its schema, render its man page
  # the codec library's command-line tool that makes test fixtures
  graphicsmagick
  # a real Radiance writer for the RGBE decoder's fixture
  imagemagick imagemagick-6.q16hdri
  # peers that the benchmarks measure beside ours
  libstb-dev libvips-dev
  libvips-tools  # the peers of the tool's timings (bench/tool_waits.sh)
  # the installed headers' function list (from Clang's syntax tree) and the ABI check
  jq abigail-tools
  doxygen  # the API reference, and its check that every public name is documented
)
case "${1:-}" in
  tests) packages+=("${test_packages[@]}") ;;
  i386)
    # The 32-bit compilers and the co-installable 32-bit libraries; the codec library
    # itself is not co-installable and comes from scripts/setup-i386.sh.
    packages+=("${test_packages[@]}"
      g++-multilib
      libgtest-dev:i386 libgmock-dev:i386 libjpeg62-turbo-dev:i386 libpng-dev:i386
      zlib1g-dev:i386 libgif-dev:i386 libdeflate-dev:i386
    )
    ;;
  windows)
    # The MinGW-w64 cross compiler with the posix thread model (the win32 model has no
    # std::mutex or std::thread), its zlib, the assembler for libjpeg-turbo's SIMD code,
    # the source-package unpacker for the codec build, GoogleTest's sources, and 32-bit
    # Wine to run the tests.
    packages+=("${test_packages[@]}"
      g++-mingw-w64-i686-posix libz-mingw-w64-dev nasm dpkg-dev googletest
      wine wine32:i386
    )
    ;;
  "") ;;
  only)
    shift
    packages=("$@")
    ;;
  *)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac

# Installs (as root) or names (as anyone else) the packages of "$@" that are missing.
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}

if { [ "${1:-}" = i386 ] || [ "${1:-}" = windows ]; } && ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The i386 build needs Debian's i386 packages: sudo dpkg --add-architecture i386" >&2
    echo "then run this script again." >&2
    exit 1
  fi
  dpkg --add-architecture i386
  apt-get update -q
fi
install_missing "${packages[@]}"

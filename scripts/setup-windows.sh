#!/usr/bin/env bash
# Set-up of the 32-bit Windows build: the MinGW-w64 cross compiler and Wine (through
# setup-deps.sh), then the libraries the Linux build takes from Debian, cross-built for
# i686 Windows as static libraries from Debian's own source packages, so that both builds
# decode and resize with the same code and give the same pixels.
#   scripts/setup-windows.sh DIR   builds them into DIR/prefix (sources in DIR/src)
# Run again, it does nothing while DIR/prefix was built from the versions pinned below by
# this same script and toolchain file. RARUZ_JOBS sets the parallel jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:?DIR missing}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
jobs=${RARUZ_JOBS:-$(nproc)}

bash scripts/setup-deps.sh windows

# The source packages, pinned to the versions of Debian 12's main suite. (The security
# suite's newer revisions of libpng1.6 and tiff are not all served as source packages;
# what they add is a fix in png_read_end, which the loader never calls, and fixes in a
# tiff tool and in PixarLog, which are not built or not reached.)
pins=(
  libjpeg-turbo=1:2.1.5-2
  libpng1.6=1.6.39-2+deb12u5
  tiff=4.5.0-6+deb12u4
  giflib=5.2.1-2.5+deb12u1
  graphicsmagick=1.4+really1.3.40-4+deb12u1
)
# GoogleTest comes as sources with Debian's googletest package.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
stamp="pins ${pins[*]} googletest=$gtest_version
script $(sha256sum scripts/setup-windows.sh cmake/mingw-i686-toolchain.cmake | cut -d' ' -f1 | paste -sd' ')"
if [ -f "$dir/prefix/stamp" ] && [ "$(cat "$dir/prefix/stamp")" = "$stamp" ]; then
  exit 0
fi

# --- Sources -------------------------------------------------------------------------
# apt-get source checks every file against the signed source index; the unpacked tree's
# changelog must then name the pinned version.
have_sources() {
  local pin name version d
  for pin in "${pins[@]}"; do
    name=${pin%%=*}
    version=${pin#*=}
    d=$(source_dir "$name") || return 1
    [ "$(cd "$d" && dpkg-parsechangelog -S Version)" = "$version" ] || return 1
  done
}
source_dir() {  # NAME: the unpacked tree of source package NAME
  local d
  for d in "$dir"/src/"$1"-*/; do
    [ -f "$d/debian/changelog" ] && [ "$(cd "$d" && dpkg-parsechangelog -S Source)" = "$1" ] &&
      { echo "${d%/}"; return 0; }
  done
  return 1
}

# A deb-src stanza beside the system's deb stanza for the main archive, for as long as the
# download takes.
src_list=/etc/apt/sources.list.d/raruz-windows-src.sources
remove_src_list() {
  if [ -f "$src_list" ]; then
    rm -f "$src_list"
    apt-get update -q >/dev/null || true
  fi
}
fetch_sources() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "Fetching Debian's source packages needs a deb-src entry: run this script as root" >&2
    exit 1
  fi
  rm -rf "$dir/src"
  mkdir -p "$dir/src"
  if ! apt-get source --print-uris -q "${pins[0]}" >/dev/null 2>&1; then
    local stanza
    stanza=$(awk 'BEGIN { RS = ""; FS = "\n" }
      /(^|\n)Types:[^\n]*deb/ && /URIs:[^\n]*\/debian(\n|$| )/ && !/security/ { print; exit }' \
      /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    [ -n "$stanza" ] || { echo "no deb stanza for Debian's main archive found" >&2; exit 1; }
    trap remove_src_list EXIT
    sed 's/^Types:.*/Types: deb-src/' <<<"$stanza" >"$src_list"
    apt-get update -q >/dev/null
  fi
  (cd "$dir/src" && apt-get source -q "${pins[@]}" 2>&1 | grep -v 'unsandboxed as root' || true)
  remove_src_list
  trap - EXIT
  have_sources || { echo "the source packages are missing or not the pinned versions" >&2; exit 1; }
}
have_sources || fetch_sources

# --- Build ---------------------------------------------------------------------------
prefix="$dir/prefix"
work="$dir/build"
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work"
triple=i686-w64-mingw32
cc=$triple-gcc-posix
# SSE2 arithmetic as in the library's build (the resize differs in rare bytes with x87),
# and no folder of this machine inside the archives.
cflags="-O2 -msse2 -mfpmath=sse -ffile-prefix-map=$dir/src=."
cmake_cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686-toolchain.cmake"
  -DRARUZ_WINDOWS_DEPS_DIR="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags"
  -DCMAKE_CXX_FLAGS="$cflags")
configure_cross=(--host=$triple --prefix="$prefix" --enable-static --disable-shared
  CC=$cc CXX=$triple-g++-posix CFLAGS="$cflags" CPPFLAGS="-I$prefix/include"
  LDFLAGS="-L$prefix/lib")
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
unset PKG_CONFIG_PATH
log() { echo "setup-windows: $*"; }
cd "$work"  # whatever a build writes beside itself stays in the work folder
quiet() {  # runs "$@" with its output in a log, shown only when it fails
  local out="$work/step.log"
  "$@" >"$out" 2>&1 || { cat "$out" >&2; echo "setup-windows: failed: $*" >&2; exit 1; }
}

log "libjpeg-turbo"
quiet cmake -S "$(source_dir libjpeg-turbo)" -B "$work/jpeg" "${cmake_cross[@]}" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=ON
quiet cmake --build "$work/jpeg" -j "$jobs" --target install

log "libpng"
mkdir -p "$work/png"
(cd "$work/png" && quiet "$(source_dir libpng1.6)/configure" "${configure_cross[@]}")
quiet make -C "$work/png" -j "$jobs" install

log "libtiff"
quiet cmake -S "$(source_dir tiff)" -B "$work/tiff" "${cmake_cross[@]}" -DBUILD_SHARED_LIBS=OFF \
  -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
  -Djpeg=ON -Dzlib=ON -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF \
  -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include \
  -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$prefix/include"
quiet cmake --build "$work/tiff" -j "$jobs" --target install

# giflib's makefile builds shared objects for Linux; its library is the C files it lists
# as SOURCES.
log "giflib"
gif_src=$(source_dir giflib)
mkdir -p "$work/gif"
gif_sources=$(make -s -C "$gif_src" -f - print-sources <<<'include Makefile
print-sources: ; @echo $(SOURCES)')
[ -n "$gif_sources" ] || { echo "giflib's makefile names no SOURCES" >&2; exit 1; }
for c in $gif_sources; do
  quiet $cc $cflags -c "$gif_src/$c" -o "$work/gif/${c%.c}.o"
done
quiet $triple-ar rcs "$prefix/lib/libgif.a" "$work"/gif/*.o
install -m 644 "$gif_src/gif_lib.h" "$prefix/include/"

log "GraphicsMagick"
mkdir -p "$work/gm"
(cd "$work/gm" && quiet "$(source_dir graphicsmagick)/configure" "${configure_cross[@]}" \
  --without-modules --without-x --with-quantum-depth=16 --disable-openmp \
  --with-jpeg --with-png --with-tiff --with-zlib --without-bzlib --without-dps --without-fpx \
  --without-gdi32 --without-gs --without-jbig --without-webp --without-heif --without-jp2 \
  --without-jxl --without-lcms2 --without-lzma --without-trio --without-ttf --without-wmf \
  --without-xml --without-zstd --without-tcmalloc --without-mtmalloc --without-umem \
  --without-perl --without-magick-plus-plus --disable-installed)
# The coders the library relies on must have found their libraries.
for coder in JPEG PNG TIFF ZLIB; do
  grep -q "^#define Has$coder 1" "$work/gm/magick/magick_config.h" ||
    { echo "GraphicsMagick was configured without $coder" >&2; exit 1; }
done
quiet make -C "$work/gm" -j "$jobs" install
# Its pkg-config file names only itself; a static link needs what it links as well, which
# its config script knows.
gm_libs=$(sh "$prefix/bin/GraphicsMagick-config" --libs | sed 's/^-lGraphicsMagick *//')
[ -n "$gm_libs" ] || { echo "GraphicsMagick-config names no libraries" >&2; exit 1; }
echo "Libs.private: $gm_libs" >>"$prefix/lib/pkgconfig/GraphicsMagick.pc"

log "GoogleTest"
quiet cmake -S /usr/src/googletest -B "$work/gtest" "${cmake_cross[@]}" -DBUILD_GMOCK=ON
quiet cmake --build "$work/gtest" -j "$jobs" --target install

# The header-only packages the tool uses, with their CMake files, where the cross build
# looks for packages.
mkdir -p "$prefix/share/cmake"
for pkg in CLI11:CLI nlohmann_json:nlohmann; do
  cp -r "/usr/share/cmake/${pkg%%:*}" "$prefix/share/cmake/"
  cp -r "/usr/include/${pkg#*:}" "$prefix/include/"
done

rm -rf "$work"
echo "$stamp" >"$prefix/stamp"
log "the libraries for Windows are in $prefix"

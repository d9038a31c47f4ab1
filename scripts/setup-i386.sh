#!/usr/bin/env bash
# Set-up of the 32-bit x86 build: Debian's i386 packages, and the codec library, whose
# i386 packages cannot be installed beside the 64-bit ones, unpacked into a folder of its own.
#   scripts/setup-i386.sh DIR   unpacks GraphicsMagick's i386 packages into DIR/root and
#                               writes DIR/pkgconfig/GraphicsMagick.pc for them
# Run again, it does nothing while DIR holds the candidate version.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?DIR missing}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

bash scripts/setup-deps.sh i386

runtime=libgraphicsmagick-q16-3:i386
dev=libgraphicsmagick1-dev:i386
version=$(apt-cache show --no-all-versions "$dev" | sed -n 's/^Version: //p')
[ -n "$version" ] || { echo "no candidate for $dev; run apt-get update" >&2; exit 1; }
if [ "$(cat "$dir/version" 2>/dev/null)" = "$version" ]; then
  exit 0
fi

rm -rf "$dir/debs" "$dir/root" "$dir/pkgconfig" "$dir/version"
mkdir -p "$dir/debs" "$dir/root" "$dir/pkgconfig"
(cd "$dir/debs" && apt-get download -q "$runtime=$version" "$dev=$version" 2>&1 |
  grep -v 'unsandboxed as root' || true)
debs=("$dir"/debs/*.deb)
[ ${#debs[@]} -eq 2 ] || { echo "could not download $runtime and $dev" >&2; exit 1; }

# The libraries the codec library itself links, as co-installable i386 packages (the first
# of each set of alternatives; version bounds are met by Debian 12's own packages).
deps=$(dpkg-deb -f "$dir"/debs/libgraphicsmagick-q16-3_*.deb Depends |
  tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sed 's/$/:i386/')
# shellcheck disable=SC2086
bash scripts/setup-deps.sh only $deps

for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$dir/root"
done
root="$dir/root/usr"
[ -f "$root/lib/libGraphicsMagick-Q16.so.3" ] || { echo "unexpected package layout" >&2; exit 1; }
cat >"$dir/pkgconfig/GraphicsMagick.pc" <<EOF
prefix=$root
libdir=\${prefix}/lib
includedir=\${prefix}/include/GraphicsMagick

Name: GraphicsMagick
Version: $(sed -n 's/^Version: //p' "$root/lib/pkgconfig/GraphicsMagick.pc")
Description: GraphicsMagick image processing library (i386, unpacked)
Libs: -L\${libdir} -lGraphicsMagick
Cflags: -I\${includedir}
EOF
echo "$version" >"$dir/version"
echo "GraphicsMagick $version for i386 is in $dir"

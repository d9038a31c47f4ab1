#!/usr/bin/env bash
# Loads and resizes the same image files with a Linux build and a Windows build (under
# Wine, in the caller's session) and compares what each makes of them, byte for byte:
# pictures of every format and variant the loader takes, written by the codec library's
# command-line tool and a Radiance writer, and the image loader's whole fuzz corpus.
#   tests/crossbuild/same_pixels.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/two_builds.sh"
two_builds same-pixels tests/image_digest bin/image_digest.exe "$@"
linux_digest=$linux_program
windows_digest=$windows_program
files="$scratch/files"
mkdir -p "$files"
cd "$files"

# Sources: a 67 x 45 pattern with different values in every pixel and channel, with and
# without an alpha ramp from clear to opaque, and a 320 x 240 plasma.
python3 - <<'EOF'
w, h = 67, 45
rgb, rgba = bytearray(), bytearray()
for y in range(h):
    for x in range(w):
        p = [(x * 19 + y * 7) % 256, (x * 5 + y * 31 + 40) % 256, (200 - x * 11 - y * 3) % 256,
             (y * 255 // (h - 1) + x) % 256 if x < w - 8 else 0]
        rgb += bytes(p[:3])
        rgba += bytes(p)
open("src.rgb", "wb").write(rgb)
open("src.rgba", "wb").write(rgba)
EOF
gm convert -size 67x45 -depth 8 rgb:src.rgb src.png
gm convert -size 67x45 -depth 8 rgba:src.rgba alpha-src.png
gm convert -size 320x240 plasma:fractal plasma.png
rm src.rgb src.rgba

# OUT ARGS...: one picture written by the tool from a source above.
picture() { local out=$1; shift; gm convert "$@" "$out"; }
keyed=(src.png -fill "#ff00ff" -draw "rectangle 0,0 3,2" -transparent "#ff00ff" -colors 9)
picture rgb.png src.png
picture gray.png src.png -colorspace gray
picture palette.png src.png -colors 9
picture deep.png src.png -depth 16
picture alpha.png alpha-src.png
picture interlaced.png alpha-src.png -interlace Line
picture keyed.png "${keyed[@]}"
picture rgb.jpg src.png -quality 95
picture gray.jpeg src.png -colorspace gray
picture cmyk.jpg src.png -colorspace CMYK
picture progressive.jpg src.png -interlace Line
picture plasma.jpg plasma.png -quality 80
picture rgb.bmp src.png
picture BMP:palette.dib src.png -colors 9 -type Palette
picture alpha.bmp alpha-src.png
picture rgb.tga src.png
picture rle.tga src.png -compress RLE
picture alpha.tga alpha-src.png
picture plasma.tga plasma.png
picture palette.gif src.png
picture keyed.gif "${keyed[@]}"
picture frames.gif src.png -negate src.png -adjoin
picture rgb.tif src.png
picture lzw.tiff src.png -compress LZW
picture gray.tif src.png -colorspace gray
picture deep.tif src.png -depth 16
picture cmyk.tif src.png -colorspace CMYK
picture alpha.tif alpha-src.png
picture pages.tif src.png -negate src.png -adjoin
picture jpeg.tif plasma.png -compress JPEG
convert plasma.png plasma.hdr

# The fuzz corpus as its target reads it: the first byte picks the file's name.
names=(bmp dib jpg jpeg png tga gif tif tiff hdr PNG TiF txt "")
for f in "$root"/tests/fuzz/corpus/image_load_fuzz/*; do
  first=$(od -An -tu1 -N1 "$f" | tr -d ' ')
  [ -n "$first" ] || continue
  ext=${names[$(((first & 0x3F) % ${#names[@]}))]}
  tail -c +2 "$f" >"corpus-$(basename "$f")${ext:+.$ext}"
done

# Each build reads the files in the same batches (a Windows command line is limited).
ls | LC_ALL=C sort | xargs -n 100 "$linux_digest" >"$scratch/linux.txt"
ls | LC_ALL=C sort | xargs -n 100 wine "$windows_digest" | tr -d '\r' >"$scratch/windows.txt"
count=$(wc -l <"$scratch/linux.txt")
[ "$count" -gt 400 ] || { echo "same pixels: only $count files were read" >&2; exit 1; }
loaded=$(grep -c ' load KV_OK ' "$scratch/linux.txt" || true)
if ! diff -u "$scratch/linux.txt" "$scratch/windows.txt" >"$scratch/diff"; then
  echo "same pixels: the Windows build differs from the Linux build:" >&2
  head -n 40 "$scratch/diff" >&2
  exit 1
fi
echo "same pixels: $count files ($loaded pictures, each also resized twice) read alike by both builds"

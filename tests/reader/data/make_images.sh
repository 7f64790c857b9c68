#!/usr/bin/env bash
# Writes the sample images of kwhost's image-file tests into images/: GS1-128 labels made by
# zint (an encoder that is not ours) in every format and colour type kwhost reads, converted
# by ImageMagick, damaged copies of some, and for each readable one NAME.zbarimg-raw, what
# `zbarimg --raw` prints for it (the bytes `kwhost decode --raw` must print).  Run once; the
# files are committed.  Installs zint, imagemagick and zbar-tools when missing (as root).
set -euo pipefail
cd "$(dirname "$0")/images"

need=()
command -v zint >/dev/null || need+=(zint)
command -v convert >/dev/null || need+=(imagemagick)
command -v zbarimg >/dev/null || need+=(zbar-tools)
if [ ${#need[@]} -gt 0 ]; then
    apt-get install -y "${need[@]}" || { apt-get update && apt-get install -y "${need[@]}"; }
fi
rm -f ./*.png ./*.jpg ./*.pgm ./*.zbarimg-raw ./*.txt

# The labels: zint's palette PNG, 10 modules of quiet zone, no human-readable text.
zint -b 16 --gs1 -d '[01]09501101530003[10]AB-123[17]261231' --whitesp=10 --height=12 \
    --notext -o label.png
zint -b 16 --gs1 -d '[00]395011010013000013' --whitesp=10 --height=12 --notext -o second.png

convert label.png -type Grayscale -depth 8 label_grey.png
convert label.png +level-colors navy,yellow -depth 16 -type TrueColor label_colour16.png
convert label.png -transparent white -type TrueColorAlpha label_alpha.png
convert label.png -type Grayscale -quality 90 label_grey.jpg
convert label.png +level-colors navy,yellow -quality 90 label_colour.jpg
convert label.png -type Grayscale -interlace JPEG -quality 90 label_progressive.jpg
convert label.png -type Grayscale label.pgm
convert label.png -type Grayscale -compress none label_plain.pgm
convert label.png second.png -background white -append -type Grayscale two_labels.png

# What zbarimg makes of each readable image.
for image in label*.png label*.jpg label*.pgm two_labels.png; do
    zbarimg --raw -q --nodbus "$image" >"$image.zbarimg-raw"
done

# Damaged and unusable ones.
size=$(stat -c %s label_grey.png)
head -c $((size / 2)) label_grey.png >cut.png
cp label_grey.png crc.png # a byte inside the first IDAT chunk's data flipped: its CRC fails
offset=$(grep -abo IDAT crc.png | head -n 1 | cut -d: -f1)
printf '\x55' | dd of=crc.png bs=1 seek=$((offset + 8)) conv=notrunc status=none
size=$(stat -c %s label_grey.jpg)
head -c $((size * 2 / 3)) label_grey.jpg >cut.jpg
cp label_grey.jpg garbage.jpg # entropy-coded data overwritten in the middle
head -c 64 /dev/zero | tr '\0' '\377' |
    dd of=garbage.jpg bs=1 seek=$((size / 2)) conv=notrunc status=none
convert label.png -colorspace CMYK -quality 90 cmyk.jpg
# Headers only, announcing 32768 x 32768 pixels: refused by the pixel budget before any room
# is made for the pixels.
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 32768, 32768, 16, 0, 0, 0, 0))
open("huge.png", "wb").write(png + struct.pack(">I", 1000) + b"IDAT")
jpeg = open("label_grey.jpg", "rb").read()
sof = jpeg.index(b"\xff\xc0")
jpeg = jpeg[:sof + 5] + struct.pack(">HH", 32768, 32768) + jpeg[sof + 9:]
sos = jpeg.index(b"\xff\xda")
length = struct.unpack(">H", jpeg[sos + 2:sos + 4])[0]
open("huge.jpg", "wb").write(jpeg[:sos + 2 + length])
# Four 16-bit grey pixels, no gAMA chunk: 0x0000, 0x4040, 0x8080, 0xffff read as 0, 64, 128, 255
# (the top byte), as from an 8-bit file or a PGM of 65535 levels.
pixels = b"\x00" + struct.pack(">HHHH", 0x0000, 0x4040, 0x8080, 0xFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 1, 16, 0, 0, 0, 0))
data = chunk(b"IDAT", zlib.compress(pixels)) + chunk(b"IEND", b"")
open("grey16.png", "wb").write(png + data)
# The same with an sRGB chunk: samples that say they are sRGB-encoded read alike.
open("grey16_srgb.png", "wb").write(png + chunk(b"sRGB", b"\x00") + data)
PY
printf 'P6\n1 1\n255\n\x10\x20\x30' >colour.ppm
printf 'GIF89a' >not_an_image.gif
ls -l

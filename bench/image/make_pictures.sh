#!/usr/bin/env bash
# Label pictures made by a path of their own: zint draws each GS1-128 symbol (its own PNG, no
# quiet zone of its own), ImageMagick prints, bends, lights, blurs and photographs it, and the
# result is written as an 8-bit PGM.  Nothing here shares code with the image reader or with
# the project's encoders.  Writes DIR/manifest.txt, one line per picture:
#   FILE <tab> CONDITION <tab> ELEMENTS     (ELEMENTS as zint takes them, "[01]...", or "-"
#                                            for a picture with no GS1-128 symbol)
#
#   make_pictures.sh [--set bench|blackbox] [--jobs N] DIR
#
# --set bench (default): every condition with 16 pictures (8 at 4000 x 3000) and 48 without a
# symbol; --set blackbox: the small set kept in tests/reader/blackbox (no 4000 x 3000 ones).
# The same arguments make the same pictures (every random choice is seeded by the picture).
set -euo pipefail

set_name=bench
jobs=$(nproc)
while [ $# -gt 1 ]; do
    case "$1" in
    --set) set_name=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) break ;;
    esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--set bench|blackbox] [--jobs N] DIR" >&2; exit 2; }
out=$1
# The ImageMagick of the distribution, not a stand-in earlier on the PATH.
IM=/usr/bin/convert
ID=/usr/bin/identify
[ -x "$IM" ] && [ -x "$ID" ] || { echo "ImageMagick is missing (apt-get install imagemagick)" >&2; exit 1; }
command -v zint >/dev/null || { echo "zint is missing (apt-get install zint)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Conditions: NAME COUNT-BENCH COUNT-BLACKBOX.  Counts of 0 leave a condition out of a set.
conditions() {
    cat <<'EOF'
clean 16 4
rotated 16 4
perspective 16 4
jpeg 16 4
text 16 4
noise 16 4
low-contrast 16 4
shadow-edge 16 4
dim-warehouse 16 4
small-picture 16 4
quiet-border 16 5
spread-wider 16 5
spread-narrower 16 5
cylinder 16 5
bottle 16 5
large-picture 8 0
cut-bars 16 4
specular 16 4
motion-blur 16 4
two-labels 16 4
no-symbol 48 8
EOF
}

# One random number in [lo, hi) from the picture's seed and a salt.
rnd() { awk -v s="$1" -v lo="$2" -v hi="$3" 'BEGIN { srand(s); printf "%.3f", lo + (hi - lo) * rand() }'; }
rint() { awk -v s="$1" -v lo="$2" -v hi="$3" 'BEGIN { srand(s); printf "%d", lo + int((hi - lo + 1) * rand()) }'; }

# A GTIN-14 with its check digit, from a seed.
gtin() {
    awk -v s="$1" 'BEGIN { srand(s); d = ""; for (i = 0; i < 13; ++i) d = d int(10 * rand());
        t = 0; for (i = 1; i <= 13; ++i) t += substr(d, i, 1) * ((14 - i) % 2 ? 3 : 1);
        printf "%s%d", d, (10 - t % 10) % 10 }'
}

# Element strings of short and middling symbols (the picture's seed picks one).
elements() {
    local s=$1 n
    n=$(rint "$s" 0 6)
    case $n in
    0) echo "[01]$(gtin "$s")" ;;
    1) echo "[10]L$(rint "$((s + 1))" 100 999)A" ;;
    2) echo "[21]$(rint "$((s + 2))" 10000000 99999999)" ;;
    3) echo "[17]2612$(rint "$((s + 3))" 10 28)[10]B$(rint "$((s + 4))" 1 99)" ;;
    4) echo "[3103]00$(rint "$((s + 5))" 1000 9999)" ;;
    5) echo "[400]PO-$(rint "$((s + 6))" 10 999)" ;;
    6) echo "[01]$(gtin "$s")[21]$(rint "$((s + 7))" 1 999)" ;;
    esac
}

# zint's symbol at 10 pixels per module, DATA, HEIGHT modules, extra zint arguments.
draw() {
    local file=$1 data=$2 height=$3
    shift 3
    zint -b 16 --scale 5 --height "$height" "$@" -d "$data" -o "$file" >/dev/null
}

# A background of WxH from a seed: a mottled carton or a grey wall with light falling across.
background() {
    local w=$1 h=$2 s=$3 file=$4 low high
    low=$(rint "$s" 25 55)
    high=$(rint "$((s + 1))" 55 80)
    "$IM" -seed "$s" -size "$((w / 10 + 1))x$((h / 10 + 1))" "plasma:gray$low-gray$high" \
        -colorspace Gray -resize "${w}x${h}!" -blur 0x2 \
        \( -size "${w}x${h}" gradient:gray90-gray60 -rotate "$(rint "$((s + 2))" 0 3)"0 \
        -resize "${w}x${h}!" \) -compose multiply -composite "$file"
}

# One picture: CONDITION INDEX.  Prints its manifest line.
make_one() {
    local cond=$1 i=$2
    local s name tmp m quiet data label w h canvas_w=640 canvas_h=480 height
    s=$(( $(printf '%s' "$cond" | cksum | cut -d' ' -f1) % 100000 * 100 + i ))
    name=$cond-$(printf '%02d' "$i")
    tmp=$(mktemp -d)
    m=$(rnd "$s" 2.0 3.2)   # pixels per module
    height=$(rint "$((s + 9))" 12 30)
    quiet=10                # modules of paper either side
    local zargs=(--notext) pre=() post=() geom=() place=center spread=""
    case $cond in
    clean | two-labels) ;;
    rotated) post=(-background none -rotate "$(rint "$((s + 10))" 0 359)") ;;
    perspective)
        local t
        t=$(rnd "$((s + 10))" 0.15 0.35)
        geom=(perspective "$t") ;;
    jpeg) ;;
    text) zargs=() ;;
    noise) ;;
    low-contrast) ;;
    shadow-edge | dim-warehouse) ;;
    small-picture) canvas_w=320; canvas_h=240; m=$(rnd "$s" 2.0 2.6) ;;
    quiet-border) quiet=$(rnd "$((s + 11))" 0.5 1.5); place=border ;;
    spread-wider) spread="Erode Rectangle:4x1" ;;      # 3 of 10 pixels: bars 30 % wider
    spread-narrower) spread="Dilate Rectangle:4x1" ;;  # bars 30 % narrower
    cylinder) geom=(cylinder 60); m=$(rnd "$s" 2.6 3.2) ;;
    bottle) geom=(cylinder 45); spread="Erode Rectangle:3x1"; m=$(rnd "$s" 2.4 3.2) ;;
    large-picture) canvas_w=4000; canvas_h=3000; height=$(rint "$((s + 9))" 12 18) ;;
    cut-bars) place=cut ;;
    specular | motion-blur) ;;
    no-symbol) ;;
    esac

    local line
    if [ "$cond" = no-symbol ]; then
        no_symbol "$tmp" "$s" "$i" >"$tmp/pic.png"
        [ "$set_name" != blackbox ] ||
            "$IM" "$tmp/pic.png" -gravity center -crop 360x200+0+0 +repage "$tmp/pic.png"
        "$IM" "$tmp/pic.png" -colorspace Gray -depth 8 "pgm:$out/$name.pgm"
        line="$name.pgm	$cond	-"
    else
        # A symbol that fits: shorter ones when the first is too wide for the picture.
        local try=0 modules
        while :; do
            data=$(elements "$((s + 101 * try))")
            draw "$tmp/sym.png" "$data" "$height" "${zargs[@]}"
            modules=$(($("$ID" -format '%w' "$tmp/sym.png") / 10))
            if awk -v n="$modules" -v m="$m" -v q="$quiet" -v w="$canvas_w" -v c="$cond" \
                'BEGIN { f = (c == "rotated") ? 0.6 : 0.85; exit !((n + 2 * q) * m < f * w) }'; then
                break
            fi
            try=$((try + 1))
            [ $try -lt 20 ] || break
        done
        label_picture "$tmp" "$m" "$quiet" "$spread" "$s" "${geom[@]}"
        [ ${#post[@]} -eq 0 ] || "$IM" "$tmp/label.png" "${post[@]}" "$tmp/label.png"
        compose "$tmp" "$cond" "$s" "$canvas_w" "$canvas_h" "$place" "$quiet" "$m"
        "$IM" "$tmp/pic.png" -colorspace Gray -depth 8 "pgm:$out/$name.pgm"
        line="$name.pgm	$cond	$data"
        if [ "$cond" = two-labels ]; then line="$line $(cat "$tmp/second")"; fi
    fi
    rm -rf "$tmp"
    printf '%s\n' "$line"
}

# tmp/sym.png -> tmp/label.png: paper and ink tones, quiet zone (QUIET modules on the left,
# 10 on the right), ink spread, the module size,
# and a bend (perspective T: the far end T smaller; cylinder A: wrapped over +-A degrees).
label_picture() {
    local tmp=$1 m=$2 quiet=$3 spread=$4 s=$5 kind=${6:-} arg=${7:-}
    local paper ink qx
    paper=$(rint "$s" 78 95)
    ink=$(rint "$((s + 3))" 5 22)
    qx=$(awk -v q="$quiet" 'BEGIN { printf "%d", q * 10 + 0.5 }')
    local morph=()
    [ -z "$spread" ] || morph=(-morphology ${spread})
    # Ten modules of quiet zone either side; the one toward the border cut to QUIET.
    "$IM" "$tmp/sym.png" -colorspace Gray "${morph[@]}" -bordercolor white \
        -border 100x40 -gravity west -chop "$((100 - qx))x0" +gravity +level "$ink%,$paper%" \
        -alpha set "$tmp/label.png"
    local w h
    read -r w h < <("$ID" -format '%w %h\n' "$tmp/label.png")
    case $kind in
    perspective)
        local d
        d=$(awk -v h="$h" -v t="$arg" 'BEGIN { printf "%.1f", h * t / 2 }')
        "$IM" "$tmp/label.png" -background none -virtual-pixel transparent +distort Perspective \
            "0,0 0,0  $w,0 $w,$d  $w,$h $w,$(awk -v h="$h" -v d="$d" 'BEGIN { print h - d }')  0,$h 0,$h" \
            -resize "$(awk -v t="$arg" 'BEGIN { printf "%.1f", 100 * (1 + t / 2) }')x100%" \
            "$tmp/label.png" ;;
    cylinder)
        # The flat label of width w covers +-A degrees of a cylinder of radius r = w / (2 A);
        # seen from the front, column i shows the label at w/2 + r asin((i - wo/2) / r), with
        # the light falling off toward the sides (drawn at 10 pixels per module, then scaled).
        # Every column of the label is paper, bars or spaces, paper, so one row of the bars
        # and one of the paper are bent and stacked again.
        local r wo fx
        r=$(awk -v w="$w" -v a="$arg" 'BEGIN { printf "%.3f", w / (2 * a * 3.14159265 / 180) }')
        wo=$(awk -v r="$r" -v a="$arg" 'BEGIN { printf "%d", 2 * r * sin(a * 3.14159265 / 180) }')
        fx="xs = ($w / 2) + $r * asin(max(-1, min(1, (i - $wo / 2) / $r))); sh = sqrt(max(0, 1 - pow((i - $wo / 2) / $r, 2))); (0.55 + 0.45 * sh) * p{xs, 0}"
        "$IM" "$tmp/label.png" -alpha off -crop "${w}x1+0+$((h / 2))" +repage -fx "$fx" \
            -crop "${wo}x1+0+0" +repage -scale "${wo}x$((h - 80))!" "$tmp/bars.png"
        "$IM" "$tmp/label.png" -alpha off -crop "${w}x1+0+5" +repage -fx "$fx" \
            -crop "${wo}x1+0+0" +repage -scale "${wo}x40!" "$tmp/paper.png"
        "$IM" "$tmp/paper.png" "$tmp/bars.png" "$tmp/paper.png" -append +repage -alpha set \
            "$tmp/label.png" ;;
    esac
    "$IM" "$tmp/label.png" -filter Triangle \
        -resize "$(awk -v m="$m" 'BEGIN { printf "%.2f", m * 10 }')%" +repage "$tmp/label.png"
}

# The label on a background, then the light and the camera.
compose() {
    local tmp=$1 cond=$2 s=$3 cw=$4 ch=$5 place=$6 quiet=$7 m=$8
    local w h x y
    read -r w h < <("$ID" -format '%w %h\n' "$tmp/label.png")
    background "$cw" "$ch" "$s" "$tmp/bg.png"
    x=$(( (cw - w) / 2 + $(rint "$((s + 20))" -20 20) ))
    y=$(( (ch - h) / 2 + $(rint "$((s + 21))" -20 20) ))
    [ $x -ge 0 ] || x=0
    [ $y -ge 0 ] || y=0
    local flip=()
    case $place in
    border) # the label's own quiet zone is all that lies between the bars and the border
        x=0
        [ "$(rint "$((s + 22))" 0 1)" = 0 ] || { flip=(-flop); x=$((cw - w)); } ;;
    cut) # the border cuts the bars: 10 to 24 pixels of their height in the picture
        y=$(awk -v h="$h" -v m="$m" -v v="$(rint "$((s + 22))" 10 24)" 'BEGIN { printf "%d", -h + 40 * m / 10 + v }') ;;
    esac
    local second=() w2=0 h2=0
    if [ "$cond" = two-labels ]; then
        # A second label of another symbol above or below the first.
        local data2
        data2=$(elements "$((s + 7777))")
        draw "$tmp/sym2.png" "$data2" 15 --notext
        cp "$tmp/label.png" "$tmp/label1.png"
        "$IM" "$tmp/sym2.png" -colorspace Gray -bordercolor white -border 100x40 +level 10%,90% \
            -filter Triangle -resize "$(awk -v m="$m" 'BEGIN { printf "%.2f", m * 10 }')%" \
            -alpha set "$tmp/label2.png"
        read -r w2 h2 < <("$ID" -format '%w %h\n' "$tmp/label2.png")
        y=$(( ch / 2 - h - 5 ))
        second=("$tmp/label2.png" -geometry "+$(( (cw - w2) / 2 ))+$(( ch / 2 + 5 ))" -composite)
        printf '%s' "$data2" >"$tmp/second"
    fi
    "$IM" "$tmp/bg.png" \( "$tmp/label.png" "${flip[@]}" \) -geometry "+$x+$y" -compose over \
        -composite "${second[@]}" "$tmp/pic.png"
    local after=(-blur 0x0.6)
    case $cond in
    jpeg) after=(-blur 0x0.5 -quality "$(rint "$((s + 30))" 25 45)") ;;
    noise) after=(-blur 0x0.5 -attenuate "$(rnd "$((s + 30))" 0.6 1.0)" +noise Gaussian) ;;
    low-contrast) after=(-blur 0x0.5 +level 35%,65%) ;;
    shadow-edge) # a hard shadow across the label at a slant
        "$IM" "$tmp/pic.png" \( -size "${cw}x${ch}" xc:white -fill gray45 -draw \
            "polygon $((cw / 2 + $(rint "$((s + 31))" -60 60))),0 $cw,0 $cw,$ch $((cw / 2 + $(rint "$((s + 32))" -60 60))),$ch" \) \
            -compose multiply -composite "$tmp/pic.png" ;;
    dim-warehouse) after=(-blur 0x0.7 -evaluate multiply 0.35 -attenuate 0.5 +noise Gaussian) ;;
    specular | bottle) # a bright spot of reflected light over the bars
        local sx sy r
        sx=$((x + w / 2 + $(rint "$((s + 33))" -60 60)))
        sy=$((y + h / 2))
        r=$(rint "$((s + 34))" 12 30)
        "$IM" "$tmp/pic.png" \( -size "$((4 * r))x$((4 * r))" radial-gradient:white-black \
            -evaluate pow 2 \) -geometry "+$((sx - 2 * r))+$((sy - 2 * r))" -compose screen \
            -composite "$tmp/pic.png" ;;
    motion-blur) after=(-motion-blur 0x1+0) ;;
    esac
    if [ "$cond" = jpeg ]; then
        "$IM" "$tmp/pic.png" "${after[@]}" "$tmp/pic.jpg"
        "$IM" "$tmp/pic.jpg" "$tmp/pic.png"
    else
        "$IM" "$tmp/pic.png" "${after[@]}" "$tmp/pic.png"
    fi
    if [ "$set_name" = blackbox ]; then # the label and a margin only: a small file
        local x0=$((x - 16)) y0=$((y - 16)) x1=$((x + w + 16)) y1=$((y + h + 16))
        [ "$cond" != two-labels ] || { y1=$((ch / 2 + 5 + h2 + 16)); }
        [ $x0 -ge 0 ] || x0=0
        [ $y0 -ge 0 ] || y0=0
        [ $x1 -le "$cw" ] || x1=$cw
        [ $y1 -le "$ch" ] || y1=$ch
        "$IM" "$tmp/pic.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$tmp/pic.png"
    fi
}

# A picture with no GS1-128 symbol on standard output (PNG): a bare background, printed text,
# a Code 128 symbol without FNC1, an EAN-13, a Code 39, stripes or a QR code.
no_symbol() {
    local tmp=$1 s=$2 i=$3 kind
    background 640 480 "$s" "$tmp/bg.png"
    kind=$((i % 7))
    case $kind in
    0) cat "$tmp/bg.png" ;;
    1) "$IM" "$tmp/bg.png" -fill gray10 -pointsize 28 -annotate +40+200 "LOT 4711  BEST BEFORE 12/26" \
           -annotate +40+260 "||| | || ||| | ||  0109501101530003" png:- 2>/dev/null ||
           cat "$tmp/bg.png" ;;
    2) zint -b 20 --notext --scale 1.25 --height 20 -d "PART-$s" -o "$tmp/o.png" >/dev/null
       "$IM" "$tmp/bg.png" \( "$tmp/o.png" -colorspace Gray -bordercolor white -border 25x10 \) \
           -gravity center -composite -blur 0x0.6 png:- ;;
    3) zint -b 13 --scale 1.25 -d "$(rint "$s" 100000000 999999999)123" -o "$tmp/o.png" >/dev/null
       "$IM" "$tmp/bg.png" \( "$tmp/o.png" -colorspace Gray -bordercolor white -border 20x10 \) \
           -gravity center -composite -blur 0x0.6 png:- ;;
    4) zint -b 8 --notext --scale 1.25 --height 20 -d "KW$s" -o "$tmp/o.png" >/dev/null
       "$IM" "$tmp/bg.png" \( "$tmp/o.png" -colorspace Gray -bordercolor white -border 25x10 \) \
           -gravity center -composite -blur 0x0.6 png:- ;;
    5) "$IM" "$tmp/bg.png" \( -size 300x80 pattern:verticalsaw -colorspace Gray \) -gravity center \
           -compose multiply -composite -blur 0x0.6 png:- ;;
    6) zint -b 58 --scale 2 -d "https://example.com/$s" -o "$tmp/o.png" >/dev/null
       "$IM" "$tmp/bg.png" \( "$tmp/o.png" -colorspace Gray \) -gravity center -composite \
           -blur 0x0.6 png:- ;;
    esac
}

export -f make_one label_picture compose no_symbol background draw elements gtin rnd rint
export IM ID out set_name
conditions | while read -r cond bench blackbox; do
    n=$bench
    [ "$set_name" = bench ] || n=$blackbox
    for ((i = 0; i < n; ++i)); do echo "$cond $i"; done
done | xargs -P "$jobs" -L 1 bash -c 'make_one "$0" "$1"' | sort >"$out/manifest.txt"
echo "$(wc -l <"$out/manifest.txt") pictures in $out"

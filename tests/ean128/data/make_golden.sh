#!/usr/bin/env bash
# Writes golden_lines.txt: Code 128 / GS1-128 symbols encoded by zint, an encoder that is not
# ours, as module widths with the text a reader must make of them.  Run once; the data is
# committed.  Installs zint with apt-get when it is missing (as root).
set -euo pipefail
cd "$(dirname "$0")"

if ! command -v zint >/dev/null; then
    apt-get install -y zint || { apt-get update && apt-get install -y zint; }
fi

# zint's --dump of a linear symbol is its modules as hexadecimal digits, dark modules 1, padded
# with 0 to whole bytes; the symbol ends with a bar, so the padding is the trailing zeros.
widths_of() {
    tr -d ' \n' | awk '{
        split("0000 0001 0010 0011 0100 0101 0110 0111 1000 1001 1010 1011 1100 1101 1110 1111", bin, " ")
        bits = ""
        for (i = 1; i <= length($0); i++) bits = bits bin[index("0123456789ABCDEF", substr($0, i, 1))]
        sub(/0+$/, "", bits)
        out = ""; run = 1
        for (i = 2; i <= length(bits) + 1; i++) {
            if (i <= length(bits) && substr(bits, i, 1) == substr(bits, i - 1, 1)) run++
            else { out = out run; run = 1 }
        }
        print out
    }'
}

# line KIND DATA TEXT: KIND gs1 (zint -b 16, GS1-128, DATA with [AI]s) or plain (zint -b 20,
# Code 128 without FNC1, DATA with zint's escapes); TEXT what the decoder gives with the check
# character verified and stripped, "-" for no read.
line() {
    local kind=$1 data=$2 text=$3 symbology=16 options=(--gs1nocheck)
    [ "$kind" = plain ] && symbology=20 options=(--esc)
    printf '%s\t%s\t%s\t%s\n' "$kind" "$data" "$text" \
        "$(zint -b "$symbology" "${options[@]}" --dump -d "$data" | widths_of)"
}

version=$(zint --version | head -n 1)
{
    echo "# Code 128 symbols made by $version with tests/ean128/data/make_golden.sh:"
    echo "#   gs1:   zint -b 16 --gs1nocheck --dump -d DATA"
    echo "#   plain: zint -b 20 --esc --dump -d DATA"
    echo "# Fields, tab-separated: kind, DATA, text read with the check character stripped (- for"
    echo "# no read: a plain Code 128 symbol has no FNC1), element widths in modules, bar first."
    # Code set C: every value 0..99 as data; the check characters of these lines take every value
    # 0..102 but three, and 100, 101, 102 among them (for 76, 42 and 8).
    for n in $(seq -w 0 99); do line gs1 "[90]$n" "90$n"; done
    # Code set B: every character that GS1 data may carry.
    chars='!"%&'"'"'()*+,-./:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz'
    for ((i = 0; i < ${#chars}; i++)); do c=${chars:i:1}; line gs1 "[90]$c" "90$c"; done
    # Switches between the code sets, and more than one element.
    line gs1 "[90]A1B2C3" "90A1B2C3"
    line gs1 "[10]AB-123" "10AB-123"
    line gs1 "[01]09501101530003[17]261231[10]B7" "01095011015300031726123110B7"
    line gs1 "[10]1234AB[21]5678" "101234AB215678"
    # Start A, which no GS1 data makes zint choose: control characters in plain Code 128.
    line plain '\x01A\x1f' -
    line plain '\x00\x7f' -
} > golden_lines.txt

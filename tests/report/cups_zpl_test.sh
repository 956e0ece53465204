#!/usr/bin/env bash
# Labels arrive dot for dot: through CUPS's own Zebra ZPL driver (the
# sample driver's zebra.ppd, filter rastertolabel) at 203, 300 and 600 dpi,
# and as the program's own ZPL II on a raw queue (no driver) at the
# template's dpi=, in a CUPS server of the test's own
# (tests/report/private_cupsd.sh) whose backend keeps what the printer
# would get. Every job is read back to dots (zpl_probe) and compared dot
# for dot with the label as the renderer lays it out, every bar and space
# of the code's middle row measured, and the code read back with zbarimg.
# Then the reprint: the same bytes again on both kinds of queue.
#
#   cups_zpl_test.sh ETK_PRINTLABEL ZPL_PROBE REPRINT_PROBE TEMPLATE
set -euo pipefail

here=$(dirname "$0")
# shellcheck source=private_cupsd.sh
source "$here/private_cupsd.sh"
printlabel=$1
probe=$2
reprint=$3
template=$4

cupsd_require cupsd lpadmin lpstat setpriv zbarimg
[ -r /usr/share/cups/drv/sample.drv ] || { echo "SKIP: CUPS's sample drivers missing"; exit $SKIP; }
[ -x /usr/lib/cups/filter/rastertolabel ] || { echo "SKIP: rastertolabel missing"; exit $SKIP; }

cupsd_start etk-cupszpl
export QT_QPA_PLATFORM=offscreen

# The driver's queues, one per resolution, and a raw queue. (lpadmin warns
# that printer drivers are deprecated; its log keeps that.)
for dpi in 203 300 600; do
  lpadmin -p "ZEBRA_$dpi" -E -v "keep:$base/out" -m drv:///sample.drv/zebra.ppd \
    -o "Resolution=${dpi}dpi" 2>>"$base/log/lpadmin"
done
cupsd_queue RAW keep

job=0
fail=0
wait_job() { # the next job's file, in $got
  job=$((job + 1))
  got=$base/out/job_$job.pdf
  for _ in $(seq 600); do [ -e "$got" ] && break; sleep 0.1; done
  [ -e "$got" ] || { echo "FAIL: job $job never reached the printer"; cat "$base"/log/*; exit 1; }
}

# name | label line's size | barcode box (x y width height, mm) | symbology | data | offset
cases=(
  "4711 default label|width=100 height=150|10 107 80 32|CODE128|4711|0 0"
  "4711 at 30 mm|width=100 height=150|10 20 30 20|CODE128|4711|0 0"
  "ABC-1129-XYZ9|width=100 height=150|10 20 60 25|CODE128|ABC-1129-XYZ9|0 0"
  "DE-28195-BREMEN-0012|width=100 height=150|10 20 80 25|CODE128|DE-28195-BREMEN-0012|0 0"
  "QR code|width=100 height=150|10 20 40 40|QRCODE|DE-28195-BREMEN-0012|0 0"
  "4711 shifted left and down|width=100 height=50|10 10 60 25|CODE128|4711|-1.5 2"
)

work=$base/work
mkdir -p "$work"
for c in "${cases[@]}"; do
  IFS='|' read -r name size box symbology data offset <<<"$c"
  read -r bx by bw bh <<<"$box"
  read -r ox oy <<<"$offset"
  for queue in ZEBRA_203 ZEBRA_300 ZEBRA_600 RAW_203 RAW_300 RAW_600; do
    dpi=${queue#*_}
    printer=${queue%_*}
    [ "$printer" = ZEBRA ] && printer=$queue
    printf 'label %s dpi=%s\noffset x=%s y=%s\nbarcode x=%s y=%s width=%s height=%s symbology=%s hrt=no value="%s"\n' \
      "$size" "$dpi" "$ox" "$oy" "$bx" "$by" "$bw" "$bh" "$symbology" "$data" > "$work/Label.RPT"
    what="$name on $queue"
    if ! "$printlabel" --printer "$printer" "$work" 2>"$base/log/printlabel"; then
      echo "FAIL: $what: etk-printlabel: $(cat "$base/log/printlabel")"; fail=1; continue
    fi
    wait_job
    "$printlabel" --zpl "$work/expected.zpl" --dpi "$dpi" "$work"
    # Three dot rows through the code: a quarter, half and three quarters down.
    rows=$(awk -v y="$by" -v h="$bh" -v o="$oy" -v d="$dpi" \
      'BEGIN { for (f = 1; f <= 3; f++) printf "%d ", (y + o + h * f / 4) * d / 25.4 }')
    # shellcheck disable=SC2086
    if ! "$probe" compare "$got" "$work/expected.zpl" $rows > "$work/compare"; then
      echo "FAIL: $what: not dot for dot"; sed 's/^/  /' "$work/compare"; fail=1
    else
      echo "$what: $(head -n 2 "$work/compare" | tail -n 1)"
    fi
    if [ "$printer" = RAW ] && ! cmp -s "$got" "$work/expected.zpl"; then
      echo "FAIL: $what: the raw queue did not get the ZPL as written"; fail=1
    fi
    "$probe" png "$got" "$work/got.png"
    read_back=$(zbarimg -q --raw "$work/got.png" 2>/dev/null | head -n 1 || true)
    [ "$read_back" = "$data" ] || { echo "FAIL: $what: zbarimg read \"$read_back\""; fail=1; }
  done
done

# The reprint sends the very bytes of the first print.
cp "$template" "$work/Label.RPT"
for queue in ZEBRA_203 RAW; do
  lpadmin -d "$queue"
  answers=$(printf 'print\nreprint\n' | "$reprint" "$work/Label.RPT" "$work")
  wait_job
  first=$got
  wait_job
  again=$got
  if ! cmp -s "$first" "$again"; then
    echo "FAIL: the reprint on $queue differs from the first print"; echo "$answers"; fail=1
  else
    echo "reprint on $queue: the same $(wc -c < "$first") bytes"
  fi
done

# Both routes read the printer's state first: a queue that ran out of
# paper gets no further label, raster or ZPL.
printf 'label width=100 height=50\nbarcode x=10 y=10 width=60 height=25 symbology=CODE128 value="4711"\n' \
  > "$work/Label.RPT"
lpadmin -p EMPTY_ZEBRA -E -v "paperout:$base/out" -m drv:///sample.drv/zebra.ppd 2>>"$base/log/lpadmin"
cupsd_queue EMPTY_RAW paperout
for queue in EMPTY_ZEBRA EMPTY_RAW; do
  job=$((job + 1))
  "$printlabel" --printer "$queue" "$work" 2>/dev/null || true # the printer runs out with this one
  for _ in $(seq 600); do lpstat -p "$queue" | grep -q disabled && break; sleep 0.1; done
  rc=0
  "$printlabel" --printer "$queue" "$work" 2>"$base/log/printlabel" || rc=$?
  if [ "$rc" -ne 4 ] || ! grep -q "Papier leer" "$base/log/printlabel" || [ -e "$base/out/stopped_$((job + 1))" ]; then
    echo "FAIL: $queue out of paper: exit $rc, $(cat "$base/log/printlabel")"; fail=1
  else
    echo "$queue out of paper: $(cat "$base/log/printlabel")"
  fi
done

[ "$fail" -eq 0 ] && echo PASS
exit "$fail"

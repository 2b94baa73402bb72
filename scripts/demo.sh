#!/usr/bin/env bash
# Installs what is needed, builds, adds a demo printer on a FILE: port,
# prints the bundled sample label through the graphics driver and writes
# the job and its preview into build/demo/ ($BUILD_DIR/demo/ when set).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
B=${BUILD_DIR:-build}
export QR770_ROOT=${QR770_ROOT:-$PWD/$B/demo-store}
Q=$B/bin/qr770
LABEL=$B/sample/sample-label.pdf
OUT=$B/demo
if [ ! -x "$Q" ] || [ ! -f "$LABEL" ]; then
  echo "demo: the build did not produce $Q and $LABEL" >&2
  exit 1
fi
mkdir -p "$OUT"
"$Q" printer show Demo >/dev/null 2>&1 || "$Q" printer add Demo --port FILE:
result=$("$Q" print Demo "$LABEL")
echo "$result"
job=${result##*, sent to }
cp "$job" "$OUT/sample-label.prn"
echo "demo: the job is $OUT/sample-label.prn ($(stat -c %s "$OUT/sample-label.prn") bytes)"
if "$Q" --help | grep -q '^  decode '; then
  "$Q" decode "$OUT/sample-label.prn" --out "$OUT" > "$OUT/sample-label.txt"
  echo "demo: its commands are listed in $OUT/sample-label.txt; its preview is $OUT/sample-label-page-1.png"
else
  echo "demo: this build has no 'qr770 decode' yet, so there is no preview"
fi

#!/usr/bin/env bash
# Installs what is needed, builds, adds a demo printer on a FILE: queue and
# shows what it can do.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QR770_ROOT=${QR770_ROOT:-$PWD/build/demo-store}
Q=build/bin/qr770
if [ -x "$Q" ]; then
  "$Q" printer show Demo >/dev/null 2>&1 || "$Q" printer add Demo --port FILE:
  "$Q" caps Demo
else
  echo "build/bin/qr770 is not built yet" >&2
  exit 1
fi

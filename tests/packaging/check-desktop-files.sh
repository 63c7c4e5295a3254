#!/usr/bin/env bash
# The menu entry and the AppStream metainfo pass their validators.
# Usage: check-desktop-files.sh <desktop file> <metainfo file>. Exit 77: a validator is missing.
set -euo pipefail
desktop=$1
metainfo=$2
for tool in appstreamcli desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup-debian.sh installs it)"
    exit 77
  fi
done
appstreamcli validate --no-net "$metainfo"
desktop-file-validate "$desktop"
# The metainfo launches the desktop file that is installed.
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo"
echo "desktop files: valid"

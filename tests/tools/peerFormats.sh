#!/usr/bin/env bash
# Runs peerFormats.py with a Python that has networkx and scipy: a Python of
# its own (pyenv, a virtual environment) may lack the Debian packages that
# the system's has.
# Usage: peerFormats.sh GRAFEQ PYTHON...
set -euo pipefail
source "$(dirname "$0")/common.sh"
grafeq=$1
shift
# The first that has scipy as well, else the first with networkx alone.
for need in 'import networkx, scipy' 'import networkx'; do
    for python in "$@" /usr/bin/python3; do
        if [ -x "$(command -v "$python")" ] && "$python" -c "$need" 2>/dev/null; then
            status=0
            "$python" "$(dirname "$0")/peerFormats.py" "$grafeq" "$scratch" || status=$?
            exit "$status"
        fi
    done
done
echo "skipped: no Python with networkx (Debian: python3-networkx, python3-scipy)"
exit 77

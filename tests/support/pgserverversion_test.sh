#!/usr/bin/env bash
# The throw-away server refuses a PostgreSQL major version that the tests did
# not run on, with a plain message and before it makes anything. A stand-in
# pg_config points it at server programs that say they are version 17.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/pg17"
cat >"$work/bin/pg_config" <<STUB
#!/bin/sh
echo "$work/pg17"
STUB
printf '#!/bin/sh\necho "pg_ctl (PostgreSQL) 17.2"\n' >"$work/pg17/pg_ctl"
printf '#!/bin/sh\necho "initdb must not run" >&2\nexit 99\n' >"$work/pg17/initdb"
chmod +x "$work/bin/pg_config" "$work/pg17/pg_ctl" "$work/pg17/initdb"

if PATH="$work/bin:$PATH" "$script" start "$work/server" 2>"$work/stderr"; then
    echo "FAIL: a version 17 server was accepted" >&2
    exit 1
fi
if ! grep -q "The tests need PostgreSQL 15; $work/pg17 is version 17." "$work/stderr"; then
    echo "FAIL: unexpected message:" >&2
    cat "$work/stderr" >&2
    exit 1
fi
if [ -e "$work/server" ]; then
    echo "FAIL: the server folder was made" >&2
    exit 1
fi

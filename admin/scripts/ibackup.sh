#!/bin/sh
# The management tool's backup: the server's roles and the "korvalin"
# database, copied into a new directory.
#
#   ibackup.sh DIR HOST PORT SUPERUSER
#
# The superuser's password comes in PGPASSWORD only, never as an argument.
# The copy is made in a hidden folder beside DIR and renamed to DIR only when
# every step has succeeded, so a failed or stopped backup leaves nothing
# behind. The last line is "***SUCCESS: ..." on success; the first failing
# step prints "ERROR: ..." and the script exits non-zero.
set -u
umask 077

# PostgreSQL's client programs first: Debian keeps them in a versioned folder,
# and the newest one can dump every older server.
PATH=/usr/bin:/bin
bindir=
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$candidate/pg_dump" ]; then
        bindir=$candidate
        break
    fi
done
[ -n "$bindir" ] && PATH=$bindir:$PATH
LC_ALL=C.UTF-8
PGCLIENTENCODING=UTF8
export PATH LC_ALL PGCLIENTENCODING

if [ $# -ne 4 ]; then
    echo "ERROR: Usage: ibackup.sh DIR HOST PORT SUPERUSER"
    exit 2
fi
target=$1
host=$2
port=$3
superuser=$4
database=korvalin

if [ -z "${PGPASSWORD:-}" ]; then
    echo "ERROR: The superuser's password is missing."
    exit 2
fi
if [ -e "$target" ] || [ -L "$target" ]; then
    echo "ERROR: $target already exists; nothing was written."
    exit 1
fi

work=
child=

# Runs one program so that a stop can reach it: the shell takes the signal
# while it waits.
run() {
    "$@" &
    child=$!
    wait "$child"
    status=$?
    child=
    return $status
}

discard() {
    [ -n "$work" ] && rm -rf -- "$work"
    work=
}

fail() {
    trap '' TERM INT HUP
    discard
    echo "ERROR: $1 Nothing of the backup was kept."
    exit 1
}

on_stop() {
    trap '' TERM INT HUP
    if [ -n "$child" ]; then
        kill -TERM "$child" 2>/dev/null
        wait "$child" 2>/dev/null
    fi
    discard
    echo "ERROR: The backup was stopped. Nothing of it was kept."
    exit 143
}
trap on_stop TERM INT HUP

parent=$(dirname -- "$target")
name=$(basename -- "$target")
mkdir -p -- "$parent" || fail "Unable to create $parent."
work=$(mktemp -d "$parent/.$name.XXXXXX") || { work=; fail "Unable to create a folder in $parent."; }

echo "Backing up the server's roles..."
run pg_dumpall --globals-only --no-password -h "$host" -p "$port" -U "$superuser" \
    -f "$work/globals.sql" || fail "Backing up the server's roles failed."

echo "Backing up the database \"$database\"..."
run pg_dump --format=directory --blobs --no-password -h "$host" -p "$port" -U "$superuser" \
    -f "$work/$database" "$database" || fail "Backing up the database \"$database\" failed."

trap '' TERM INT HUP
if ! mv -T -- "$work" "$target"; then
    fail "Unable to move the backup to $target."
fi
work=
echo "***SUCCESS: Backup saved to $target"
exit 0

#!/bin/sh
# The management tool's backup: the server's roles and the "korvalin"
# database, copied into a new directory.
#
#   ibackup.sh DIR HOST PORT SUPERUSER
#
# The superuser's password comes in PGPASSWORD only, never as an argument.
# The copy is made in a hidden folder beside DIR and renamed to DIR only when
# every step has succeeded, so a failed or stopped backup leaves nothing
# behind. One line is printed before each step. The last line is
# "***SUCCESS: ..." on success; a failing step ends the script with one line
# "ERROR: ...", a stop (TERM, INT or HUP, at any point) with one line
# "ERROR: Stopped: <what is left>", both with a non-zero exit status.
#
# The removal of the partial folder and the final rename run in a session of
# their own: a kill of the script's process group cannot cut them, and a
# stop meanwhile is only marked until they have ended.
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

say() {
    printf '%s\n' "$1"
}

if [ $# -ne 4 ]; then
    say "ERROR: Usage: ibackup.sh DIR HOST PORT SUPERUSER"
    exit 2
fi
target=$1
host=$2
port=$3
superuser=$4
database=korvalin

if [ -z "${PGPASSWORD:-}" ]; then
    say "ERROR: The superuser's password is missing."
    exit 2
fi
case $target in
/*) ;;
*)
    say "ERROR: The backup folder must be a full path: $target"
    exit 2
    ;;
esac
if [ -e "$target" ] || [ -L "$target" ]; then
    say "ERROR: $target already exists; nothing was written."
    exit 1
fi

work=
stopped=
# A stop only marks itself; the script acts on it where it is safe to.
trap 'stopped=1' TERM INT HUP

# Waits until the program has ended and returns its exit status. A marked
# stop ends the wait early, so the wait goes on while the program is there
# (a program that has ended but is not yet waited for is there too). With
# "pass", a stop is passed on to the program. The shell's own "Terminated"
# notice for a killed program is not the script's output: the last line
# stays the script's own.
await() {
    while :; do
        if [ "$2" = pass ] && [ -n "$stopped" ]; then
            kill -TERM "$1" 2>/dev/null
        fi
        wait "$1" 2>/dev/null
        awaited=$?
        kill -0 "$1" 2>/dev/null || return $awaited
    done
}

# Runs a program where no kill of the script's group reaches it, and waits
# for its end whatever arrives meanwhile.
protected() {
    setsid -w "$@" </dev/null &
    await $! keep
}

# Removes the partial folder; false when it is still there.
discard() {
    [ -n "$work" ] || return 0
    protected rm -rf -- "$work"
    [ -e "$work" ] && return 1
    work=
    return 0
}

stop_now() {
    if discard; then
        say "ERROR: Stopped: Nothing of the backup was kept; $target was not created."
    else
        say "ERROR: Stopped: The partial backup $work could not be removed; delete it by hand."
    fi
    exit 143
}

fail() {
    # A step cut by a stop failed because of it.
    [ -n "$stopped" ] && stop_now
    if discard; then
        say "ERROR: $1 Nothing of the backup was kept."
    else
        say "ERROR: $1 The partial backup $work could not be removed; delete it by hand."
    fi
    exit 1
}

# One step: its line, then the program, stoppable at any point.
step() {
    [ -n "$stopped" ] && stop_now
    say "$1"
    shift
    "$@" &
    await $! pass
    status=$?
    [ -n "$stopped" ] && stop_now
    return $status
}

parent=$(dirname -- "$target")
name=$(basename -- "$target")
[ -n "$stopped" ] && stop_now
mkdir -p -- "$parent" || fail "Unable to create $parent."
# A name known before the folder is made, so that a stop at any point of
# making it leaves nothing either.
work=$parent/.$name.partial-$$
if ! mkdir -m 700 -- "$work"; then
    [ -n "$stopped" ] && stop_now
    work=
    fail "Unable to create a folder in $parent."
fi

step "Backing up the server's roles..." \
    pg_dumpall --globals-only --no-password -h "$host" -p "$port" -U "$superuser" \
    -f "$work/globals.sql" || fail "Backing up the server's roles failed."

step "Backing up the database \"$database\"..." \
    pg_dump --format=directory --blobs --no-password -h "$host" -p "$port" -U "$superuser" \
    -f "$work/$database" "$database" || fail "Backing up the database \"$database\" failed."

[ -n "$stopped" ] && stop_now
say "Saving the backup as $target..."
protected mv -T -- "$work" "$target"
if [ -e "$work" ] || [ ! -d "$target" ]; then
    [ -n "$stopped" ] && stop_now
    fail "Unable to move the backup to $target."
fi
work=
if [ -n "$stopped" ]; then
    say "ERROR: Stopped: The backup had already been completed; it is kept in $target."
    exit 143
fi
say "***SUCCESS: Backup saved to $target"
exit 0

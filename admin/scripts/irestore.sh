#!/bin/sh
# The management tool's restore: the server's roles and the "korvalin"
# database, brought back from a directory that ibackup.sh made.
#
#   irestore.sh DIR HOST PORT SUPERUSER
#
# The superuser's password comes in PGPASSWORD only, never as an argument.
# The database in use is set aside under another name, not dropped, until the
# backup has been restored in full: a failed or stopped restore puts it back
# as it was. Roles that exist already are kept ("NOTES:" lines). The last line
# is "***SUCCESS: ..." on success; a failure prints "ERROR: ..." and the
# script exits non-zero.
set -u
umask 077

# PostgreSQL's client programs first: Debian keeps them in a versioned folder.
PATH=/usr/bin:/bin
bindir=
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$candidate/pg_restore" ]; then
        bindir=$candidate
        break
    fi
done
[ -n "$bindir" ] && PATH=$bindir:$PATH
LC_ALL=C.UTF-8
PGCLIENTENCODING=UTF8
export PATH LC_ALL PGCLIENTENCODING

if [ $# -ne 4 ]; then
    echo "ERROR: Usage: irestore.sh DIR HOST PORT SUPERUSER"
    exit 2
fi
source=$1
host=$2
port=$3
superuser=$4
# Fixed names: nothing from outside goes into a statement.
database=korvalin
setAside=korvalin_before_restore

if [ -z "${PGPASSWORD:-}" ]; then
    echo "ERROR: The superuser's password is missing."
    exit 2
fi
if [ ! -f "$source/globals.sql" ] || [ ! -f "$source/$database/toc.dat" ]; then
    echo "ERROR: $source is not a complete backup: globals.sql or $database is missing."
    exit 1
fi

child=
setAsideDone=
messages=

run() {
    "$@" &
    child=$!
    wait "$child"
    status=$?
    child=
    return $status
}

# One statement on the maintenance database, its rows discarded.
statement() {
    run psql -X -q -t -A -w -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U "$superuser" \
        -d postgres -c "$1" >/dev/null
}

exists() {
    [ "$(psql -X -q -t -A -w -h "$host" -p "$port" -U "$superuser" -d postgres \
        -c "SELECT count(*) FROM pg_database WHERE datname = '$1'")" = 1 ]
}

# Puts the set-aside database back in place of what was restored so far.
roll_back() {
    [ -n "$messages" ] && rm -f -- "$messages"
    [ -n "$setAsideDone" ] || return 0
    statement "DROP DATABASE IF EXISTS $database WITH (FORCE)" &&
        statement "ALTER DATABASE $setAside RENAME TO $database" &&
        statement "ALTER DATABASE $database ALLOW_CONNECTIONS true"
}

fail() {
    trap '' TERM INT HUP
    if roll_back; then
        echo "ERROR: $1 The database is as it was before."
    else
        echo "ERROR: $1 Putting the database back failed: it is kept as \"$setAside\"."
    fi
    exit 1
}

on_stop() {
    trap '' TERM INT HUP
    if [ -n "$child" ]; then
        kill -TERM "$child" 2>/dev/null
        wait "$child" 2>/dev/null
        child=
    fi
    if roll_back; then
        echo "ERROR: The restore was stopped. The database is as it was before."
    else
        echo "ERROR: The restore was stopped. Putting the database back failed: it is kept as \"$setAside\"."
    fi
    exit 143
}
trap on_stop TERM INT HUP

echo "Restoring the server's roles..."
messages=$(mktemp) || fail "Unable to create a temporary file."
# Only warnings and errors: memberships that exist already are no news.
run psql -X -q -w -h "$host" -p "$port" -U "$superuser" -d postgres \
    -c "SET client_min_messages = warning" -f "$source/globals.sql" >/dev/null 2>"$messages"
others=0
while IFS= read -r line; do
    case $line in
        *ERROR:*role*already\ exists*)
            echo "NOTES: ${line#*ERROR:  }; it is kept as it is." ;;
        *ERROR:* | *FATAL:*)
            echo "$line"
            others=$((others + 1)) ;;
        *)
            echo "$line" ;;
    esac
done <"$messages"
rm -f -- "$messages"
messages=
[ "$others" -eq 0 ] || fail "Restoring the server's roles failed."

if exists "$setAside"; then
    fail "A database \"$setAside\" is left from an earlier restore; see to it first."
fi

echo "Ending the sessions on \"$database\"..."
if exists "$database"; then
    statement "ALTER DATABASE $database ALLOW_CONNECTIONS false" ||
        fail "Closing \"$database\" to new sessions failed."
    statement "SELECT pg_terminate_backend(pid) FROM pg_stat_activity
               WHERE datname = '$database' AND pid <> pg_backend_pid()" ||
        fail "Ending the sessions on \"$database\" failed."
    statement "ALTER DATABASE $database RENAME TO $setAside" || {
        statement "ALTER DATABASE $database ALLOW_CONNECTIONS true"
        fail "Setting \"$database\" aside failed."
    }
    setAsideDone=1
fi

echo "Restoring the database \"$database\"..."
run pg_restore --create --exit-on-error --no-password -h "$host" -p "$port" -U "$superuser" \
    -d postgres "$source/$database" || fail "Restoring the database \"$database\" failed."

trap '' TERM INT HUP
if [ -n "$setAsideDone" ]; then
    statement "DROP DATABASE $setAside WITH (FORCE)" ||
        echo "WARNING: The database in use before the restore is kept as \"$setAside\"."
fi
echo "***SUCCESS: Database restored from $source"
exit 0

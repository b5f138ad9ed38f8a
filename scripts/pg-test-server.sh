#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests.
#   pg-test-server.sh start DIR   creates a cluster in DIR, starts it on a free
#                                 loopback port, applies database/korvalin-setup.sql
#                                 and writes the connection facts to DIR/server.env
#   pg-test-server.sh stop DIR    stops that server and removes DIR
# As root the server runs as the "postgres" system user, since it refuses root.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
command=$1
dir=$2
top=$(cd "$(dirname "$0")/.." && pwd)

# Debian keeps the server programs in a versioned folder that is not on PATH.
find_bindir() {
    local candidate
    if command -v pg_config >/dev/null 2>&1; then
        candidate=$(pg_config --bindir)
        if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
            echo "$candidate"; return 0
        fi
    fi
    for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
        if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
            echo "$candidate"; return 0
        fi
    done
    echo "PostgreSQL server programs (initdb, pg_ctl) not found." >&2
    return 1
}

# The tests were run on this major version only: the rights and role rules of
# the set-up differ on others.
check_version() {
    local version
    version=$("$1/pg_ctl" --version | awk '{ split($3, v, "."); print v[1] }')
    if [ "$version" != 15 ]; then
        echo "The tests need PostgreSQL 15; $1 is version ${version:-unknown}." >&2
        return 1
    fi
}

# Runs a server program as the cluster's owner.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

free_port() {
    python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

random_secret() {
    tr -dc 'A-Za-z0-9' </dev/urandom | head -c 24 || true
}

# Shell-quoted so that the file can be sourced; the test helper reads it too.
write_fact() {
    local value=${2//\'/\'\\\'\'}
    printf "%s='%s'\n" "$1" "$value"
}

stop_server() {
    local bindir
    if [ -f "$dir/data/postmaster.pid" ]; then
        bindir=$(find_bindir)
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 ||
            as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
}

start() {
    local bindir port superPassword adminLogin adminPassword systemPassword
    bindir=$(find_bindir)
    check_version "$bindir" || return 1
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)

    superPassword=$(random_secret)
    adminLogin=kvadmin
    adminPassword=$(random_secret)
    # The programs' built-in default for the internal role.
    systemPassword=${KORVALIN_SYSTEM_PASSWORD:-Hx9mordaTwelPq4Zan}

    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$dir"
        # Every folder above DIR must let the server's user through.
        local d=$dir
        while [ "$d" != / ]; do
            d=$(dirname "$d")
            if ! runuser -u postgres -- test -x "$d"; then
                echo "$d is not traversable by the postgres user." >&2
                return 1
            fi
        done
    fi
    chmod 700 "$dir"

    printf '%s\n' "$superPassword" >"$dir/superpw"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/superpw"
    as_owner "$bindir/initdb" -D "$dir/data" -U postgres --pwfile="$dir/superpw" \
        -E UTF8 --locale=C.UTF-8 --auth-local=scram-sha-256 --auth-host=scram-sha-256 \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
    rm -f "$dir/superpw"

    # TCP on loopback only; no Unix socket, so nothing clashes with a system server.
    local attempt
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=''" \
            start >/dev/null 2>&1; then
            break
        fi
        port=
    done
    if [ -z "$port" ]; then
        echo "The test server did not start; see $dir/server.log:" >&2
        tail -n 20 "$dir/server.log" >&2 || true
        return 1
    fi

    PGPASSWORD=$superPassword psql -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
        -v ON_ERROR_STOP=1 -v adminLogin="$adminLogin" -v adminPassword="$adminPassword" \
        -v systemPassword="$systemPassword" -f "$top/database/korvalin-setup.sql" \
        >"$dir/setup.log" 2>&1 || { cat "$dir/setup.log" >&2; return 1; }

    {
        write_fact KORVALIN_PG_HOST 127.0.0.1
        write_fact KORVALIN_PG_PORT "$port"
        write_fact KORVALIN_PG_DATABASE korvalin
        write_fact KORVALIN_PG_SUPERUSER postgres
        write_fact KORVALIN_PG_SUPERPASSWORD "$superPassword"
        write_fact KORVALIN_PG_ADMINLOGIN "$adminLogin"
        write_fact KORVALIN_PG_ADMINPASSWORD "$adminPassword"
        write_fact KORVALIN_PG_SYSTEMPASSWORD "$systemPassword"
    } >"$dir/server.env.tmp"
    chmod 600 "$dir/server.env.tmp"
    mv "$dir/server.env.tmp" "$dir/server.env"
    echo "PostgreSQL test server on 127.0.0.1:$port, facts in $dir/server.env"
}

case $command in
    start)
        if ! start; then
            stop_server
            exit 1
        fi
        ;;
    stop)
        stop_server
        rm -rf "$dir"
        ;;
    *) usage ;;
esac

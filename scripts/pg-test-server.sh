#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests.
#   pg-test-server.sh start DIR   creates a cluster, starts it on a free loopback
#                                 port, applies database/korvalin-setup.sql and
#                                 writes the connection facts to DIR/server.env
#   pg-test-server.sh stop DIR    stops that server, removes its cluster and DIR
# As root the server runs as the "postgres" system user, since it refuses root.
# That user may not reach DIR (a clone in a home of mode 0700), so the cluster
# and the server's logs live in a private folder of the server's user under
# the system's temporary folder, named in server.env as KORVALIN_PG_CLUSTER_DIR.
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

# The private folder named in DIR/server.env, if it is one of ours.
cluster_dir() {
    local named
    [ -f "$dir/server.env" ] || return 0
    named=$(sed -n "s/^KORVALIN_PG_CLUSTER_DIR='\\(.*\\)'\$/\\1/p" "$dir/server.env")
    case $named in
        */korvalin-pgtest.*) [ -d "$named" ] && echo "$named" ;;
    esac
    return 0
}

stop_server() {
    local bindir cluster
    cluster=$(cluster_dir)
    [ -n "$cluster" ] || return 0
    if [ -f "$cluster/data/postmaster.pid" ]; then
        bindir=$(find_bindir)
        as_owner "$bindir/pg_ctl" -D "$cluster/data" -m fast -w stop >/dev/null 2>&1 ||
            as_owner "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$cluster"
}

# A folder of the server's user that only it can enter (mktemp makes it 0700).
make_cluster_dir() {
    local tmp=${TMPDIR:-/tmp}
    if [ "$(id -u)" -eq 0 ] && ! runuser -u postgres -- test -w "$tmp" -a -x "$tmp"; then
        tmp=/tmp
    fi
    as_owner mktemp -d "$tmp/korvalin-pgtest.XXXXXXXX"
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
    # The internal role's password: the set-up makes one up unless it is given.
    local systemOption=()
    [ -z "${KORVALIN_SYSTEM_PASSWORD:-}" ] || systemOption=(-v systemPassword="$KORVALIN_SYSTEM_PASSWORD")

    chmod 700 "$dir"

    local cluster
    cluster=$(make_cluster_dir) || {
        echo "Cannot create the test server's folder under ${TMPDIR:-/tmp}." >&2
        return 1
    }
    # Named at once, so that a stop after a failed start still finds it.
    write_fact KORVALIN_PG_CLUSTER_DIR "$cluster" >"$dir/server.env"
    chmod 600 "$dir/server.env"

    printf '%s\n' "$superPassword" | as_owner tee "$cluster/superpw" >/dev/null
    as_owner "$bindir/initdb" -D "$cluster/data" -U postgres --pwfile="$cluster/superpw" \
        -E UTF8 --locale=C.UTF-8 --auth-local=scram-sha-256 --auth-host=scram-sha-256 \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
    as_owner rm -f "$cluster/superpw"

    # TCP on loopback only; no Unix socket, so nothing clashes with a system server.
    local attempt
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        if as_owner "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=''" \
            start >/dev/null 2>&1; then
            break
        fi
        port=
    done
    if [ -z "$port" ]; then
        # The server's folder goes with the failed start; its log stays in DIR.
        cp "$cluster/server.log" "$dir/server.log" 2>/dev/null || true
        echo "The test server did not start; see $dir/server.log:" >&2
        tail -n 20 "$dir/server.log" >&2 || true
        return 1
    fi

    # Test programs run side by side, each with system connections of its own.
    PGPASSWORD=$superPassword psql -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
        -v ON_ERROR_STOP=1 -v adminLogin="$adminLogin" -v adminPassword="$adminPassword" \
        -v workstations=50 "${systemOption[@]}" -f "$top/database/korvalin-setup.sql" \
        >"$dir/setup.log" 2>&1 || { cat "$dir/setup.log" >&2; return 1; }
    systemPassword=${KORVALIN_SYSTEM_PASSWORD:-$(sed -n 's/^Generated system password.*: //p' "$dir/setup.log")}
    if [ -z "$systemPassword" ]; then
        echo "The set-up printed no system password; see $dir/setup.log." >&2
        return 1
    fi

    {
        write_fact KORVALIN_PG_CLUSTER_DIR "$cluster"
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
    echo "PostgreSQL test server on 127.0.0.1:$port in $cluster, facts in $dir/server.env"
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

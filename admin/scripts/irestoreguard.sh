#!/bin/sh
# The parts of the management tool's restore (irestore.sh) that run in a
# session of their own, where no stop of the restore's process group reaches
# them, and what they share with it:
#
#   irestoreguard.sh --guard STATE HOST PORT SUPERUSER PID
#       takes the server-wide restore lock in a session of its own, holds and
#       watches it while the restore PID runs, and undoes what a killed
#       restore left;
#   irestoreguard.sh --swap|--undo STATE HOST PORT SUPERUSER
#       the swap (one transaction puts the restored copy in place of
#       "korvalin") and the undo (decided from what the server holds).
#
# The superuser's password comes in PGPASSWORD only. STATE is the restore's
# private folder; each file in it is written before the change it names, so
# that it says what may have been done, never what was: "was" (t, f or
# absent) and "oid" describe "korvalin" before the run changed anything,
# "allowed" holds whether it took connections before this run closed it,
# "staging" is there once the run creates the staging database and
# "stagingoid" once it exists, "roles" names the roles the run creates, and
# "mark" is the comment that marks the staging database complete (the run's
# other marks differ from it only after the colon). "lockpid" names the
# lock's session; "lost" says that it ended; "holders" names the sessions
# that held a lock a statement waited for in vain. Each mode writes its
# result to STATE/<mode>.status last.
#
# irestore.sh reads this file (with restoreMain set) for the helpers.
set -u
umask 077
trap '' PIPE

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
# The client library's own messages in English, which the restore reads:
# LANGUAGE would still translate them under C.UTF-8.
LC_ALL=C.UTF-8
unset LANGUAGE
PGCLIENTENCODING=UTF8
# A server that accepts and never answers holds no connection for ever.
PGCONNECT_TIMEOUT=30
export PATH LC_ALL PGCLIENTENCODING PGCONNECT_TIMEOUT
# Only the arguments say where to connect and how.
unset PGHOST PGHOSTADDR PGPORT PGUSER PGDATABASE PGOPTIONS PGSERVICE PGSERVICEFILE PGPASSFILE \
    PGTARGETSESSIONATTRS 2>/dev/null
# A connection whose other end stops answering ends, on both sides: TCP
# probes an idle one every 5 s after 10 s, and data or probes left
# unacknowledged end it. The server gives up after 50 s, so that the sessions
# and the lock of a workstation that lost power go within about a minute;
# each client after 120 s, so that no statement of a restore waits for ever
# on a server that is gone, while a busy server that does not read for a
# while (a slow disk) is left time.
linkSettings="keepalives=1 keepalives_idle=10 keepalives_interval=5 keepalives_count=6 tcp_user_timeout=120000"
PGOPTIONS="-c tcp_keepalives_idle=10 -c tcp_keepalives_interval=5 -c tcp_keepalives_count=6 -c tcp_user_timeout=50000"
export PGOPTIONS
# Ticks of 0.2 s that the guard waits for its lock's session to answer a
# check before it takes the lock as lost: far longer than any step of a
# restore takes, even on a very slow disk, though the check needs no disk at
# all. Tests shorten it (KORVALIN_RESTORE_SILENCE, whole seconds); nothing
# lengthens it.
silence=600
case ${KORVALIN_RESTORE_SILENCE:-} in
    '' | *[!0-9]* | 0* | ????*) ;;
    *) [ "$KORVALIN_RESTORE_SILENCE" -lt $silence ] && silence=$KORVALIN_RESTORE_SILENCE ;;
esac
silenceTicks=$((silence * 5))

# Fixed names: nothing from outside goes into a statement.
database=korvalin
staging=korvalin_restoring
setAside=korvalin_before_restore
# The server-wide lock of a restore, held by a session of the guard's own.
lockKey="hashtext('korvalin restore')"
# The comment on a role that a restore created, until the restore has ended.
createdMark="korvalin restore: created by a restore that has not ended"
# The seconds that a statement which renames, drops, closes, opens or marks
# a database waits for a lock that another session holds: it fails then.
lockWait=10
# The marks of a restore are comments on the databases it made or changed,
# each kind a text of its own ("korvalin restore <run>: <kind>"): the staging
# database being restored and complete, "korvalin" closed by a restore, and
# the database that the swap set aside (open or closed before the restore).
# The last two keep the comment that the database had, after a line end. A
# database's owner can write its comment, so a mark counts only on a database
# that a superuser owns.
markPattern='korvalin restore [0-9a-f]{16}'

child=
stopped=
settling=
repaired=

# A pause that a stop of the group cuts short without the shell's notice of
# the killed sleep ("Terminated") on the output.
pause() {
    { sleep "$1"; } 2>/dev/null
}

# Waits up to $2 ticks for the process $1 to end; false when it still runs.
ends_within() {
    endTicks=0
    while kill -0 "$1" 2>/dev/null; do
        [ $endTicks -lt "$2" ] || return 1
        pause 0.2
        endTicks=$((endTicks + 1))
    done
    return 0
}

# Runs one program; it reads the caller's standard input, which "&" alone
# would replace. A stop is taken here, where the program's id is known: the
# program ends first, killed when TERM does not end it at once (the
# restore's programs ignore the group's stop). While the run settles (its
# undo and its last line), a stop only waits for the program's own status.
run() {
    { "$@" <&3 3<&- & } 3<&0
    child=$!
    status=0
    if [ -z "$stopped" ] || [ -n "$settling" ]; then
        wait "$child" 2>/dev/null
        status=$?
    fi
    if [ -n "$stopped" ] && [ -z "$settling" ]; then
        kill -TERM "$child" 2>/dev/null
        ends_within "$child" 2 || kill -KILL "$child" 2>/dev/null
        wait "$child" 2>/dev/null
        child=
        stop_now
    fi
    # A job that was waited for already gives 127.
    while [ $status -gt 128 ]; do
        wait "$child" 2>/dev/null
        again=$?
        [ $again -eq 127 ] && break
        status=$again
    done
    child=
    return $status
}

# psql on a database of the server; the step's result is psql's exit status.
sql() {
    sqlDatabase=$1
    shift
    run psql -X -q -t -A -w -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U "$superuser" \
        -d "dbname=$sqlDatabase $linkSettings" "$@"
}

# One statement on the maintenance database, its rows discarded.
statement() {
    sql postgres -c "$1" >/dev/null
}

# True while the lock's session still holds the restore lock: by its process
# id and start in the server's lock table, so that a later session that got
# the same id does not count.
lock_condition() {
    lockSession=
    IFS= read -r lockSession <"$state/lockpid" 2>/dev/null
    printf '%s' "EXISTS (SELECT 1 FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid
                 WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1
                   AND ((l.classid::bigint << 32) | l.objid::bigint) = $lockKey::bigint
                   AND a.pid || ' ' || (extract(epoch FROM a.backend_start) * 1000000)::bigint
                       = '$lockSession')"
}

# 0 while the lock is held, 1 when it is lost, 2 when that cannot be read.
# The answer is read by the shell itself: a stop of the restore's group kills
# every program of it, and an answer lost so is no lost lock.
lock_held() {
    [ -f "$state/lost" ] && return 1
    sql postgres -c "SELECT $(lock_condition)" >"$state/lockcheck" || return 2
    lockAnswer=
    IFS= read -r lockAnswer <"$state/lockcheck"
    case $lockAnswer in
        t) return 0 ;;
        f)
            printf '' >"$state/lost"
            return 1
            ;;
    esac
    return 2
}

# Statements for psql that end the transaction with an error unless the lock
# is still held.
lock_check_sql() {
    printf '%s\n' "SELECT $(lock_condition) AS locked \\gset" '\if :locked' '\else' \
        "DO \$\$ BEGIN RAISE EXCEPTION 'The restore lost its server-wide lock.'; END \$\$;" '\endif'
}

# The names in a file, one a line, as "a", "b".
named() {
    sed 's/.*/"&"/' "$1" | paste -s -d, - | sed 's/,/, /g'
}

# This run's mark of the given kind.
mark() {
    sed "s/: complete\$/: $1/" "$state/mark"
}

# A statement for psql that ends the sessions, other than its own, that hold
# or wait for a lock on the database named $1: renaming or dropping it waits
# for them all. Any login can take such a lock from another database.
end_lockers_sql() {
    printf '%s' "SELECT count(pg_terminate_backend(l.pid)) AS ended FROM pg_locks l JOIN pg_database d ON d.oid = l.objid
                 WHERE l.locktype = 'object' AND l.classid = 'pg_database'::regclass AND l.objsubid = 0
                   AND d.datname = '$1' AND l.pid <> pg_backend_pid()"
}

# psql on the maintenance database for statements on the databases named in
# $1 (separated by blanks). Its errors name their SQL state; when a lock
# wait ran out, who holds or waits for a lock on those databases now is
# noted for the run's last line (STATE/holders).
on_database() {
    lockedNames=$1
    shift
    sql postgres -v VERBOSITY=verbose "$@" 2>"$state/sqlerr.$$"
    sqlStatus=$?
    sed '/^LOCATION: /d' "$state/sqlerr.$$" >&2
    if grep -q ' 55P03: ' "$state/sqlerr.$$"; then
        for name in $lockedNames; do
            sql postgres -c "
                SELECT format('A lock on \"%s\" was held beyond $lockWait s by %s.', '$name',
                              string_agg(DISTINCT CASE WHEN l.pid IS NULL THEN 'a prepared transaction'
                                          ELSE format('the user \"%s\" (client address %s, application \"%s\")',
                                                      regexp_replace(a.usename, '[[:cntrl:]]', '?', 'g'),
                                                      coalesce(host(a.client_addr), 'local'),
                                                      regexp_replace(a.application_name, '[[:cntrl:]]', '?', 'g')) END,
                                         '; '))
                FROM pg_locks l JOIN pg_database d ON d.oid = l.objid LEFT JOIN pg_stat_activity a ON a.pid = l.pid
                WHERE l.locktype = 'object' AND l.classid = 'pg_database'::regclass AND l.objsubid = 0
                  AND d.datname = '$name' AND l.pid IS DISTINCT FROM pg_backend_pid()
                HAVING count(*) > 0" >>"$state/holders" 2>/dev/null
        done
    fi
    rm -f -- "$state/sqlerr.$$"
    return $sqlStatus
}

# The holders noted so far, as sentences on one line.
holders() {
    [ -s "$state/holders" ] && sort -u "$state/holders" | paste -s -d ' ' -
    return 0
}

# One statement on the database named $1 under the lock time-out.
bounded() {
    on_database "$1" -c "SET lock_timeout = '${lockWait}s'" -c "$2" >/dev/null
}

# Drops the database named $1: the sessions in it and those that hold or
# wait for a lock on it are ended first.
drop_database() {
    on_database "$1" -c "SET lock_timeout = '${lockWait}s'" -c "$(end_lockers_sql "$1")" \
        -c "DROP DATABASE IF EXISTS $1 WITH (FORCE)" >/dev/null
}

# Puts the database that a restore set aside (object id $1) back as
# "korvalin" in one transaction: opened again when the restore had closed it,
# and given back the comment that it had.
put_back() {
    printf '%s\n' "Putting the database in use before the restore back as \"$database\"..."
    on_database "$setAside" -v oid="$1" >/dev/null <<EOF
BEGIN;
SET LOCAL lock_timeout = '${lockWait}s';
$(lock_check_sql)
SELECT coalesce(shobj_description(oid, 'pg_database'), '') AS comment,
       coalesce(split_part(shobj_description(oid, 'pg_database'), E'\n', 1) ~ ', open before it\$', false) AS reopen
FROM pg_database WHERE datname = '$setAside' AND oid::text = :'oid' \gset
$(end_lockers_sql "$setAside") \gset
ALTER DATABASE $setAside RENAME TO $database;
\if :reopen
ALTER DATABASE $database ALLOW_CONNECTIONS true;
\endif
$(restore_comment_sql)
COMMIT;
EOF
}

# The statement for psql that gives "korvalin" back the comment kept after
# the mark in the variable comment.
restore_comment_sql() {
    printf '%s' "SELECT format('COMMENT ON DATABASE $database IS %L',
                  CASE WHEN position(E'\n' IN :'comment') > 0 THEN substr(:'comment', position(E'\n' IN :'comment') + 1) END) \gexec"
}

# Opens "korvalin" (object id $1) again and gives it back its comment, in one
# transaction, when a restore's mark says that it closed it: the mark's first
# line matches the pattern $2.
reopen() {
    on_database "$database" -v oid="$1" -v closed="$2" >/dev/null <<EOF
BEGIN;
SET LOCAL lock_timeout = '${lockWait}s';
$(lock_check_sql)
SELECT coalesce(shobj_description(oid, 'pg_database'), '') AS comment,
       coalesce(split_part(shobj_description(oid, 'pg_database'), E'\n', 1) ~ :'closed', false) AS marked
FROM pg_database WHERE datname = '$database' AND oid::text = :'oid' \gset
\if :marked
ALTER DATABASE $database ALLOW_CONNECTIONS true;
$(restore_comment_sql)
\endif
COMMIT;
EOF
}

# What the server holds now: "korvalin", the staging and the set-aside
# databases by object id, and the ids recorded by this run.
held() {
    sql postgres -F ' ' -c "SELECT datname, oid, datallowconn FROM pg_database
                            WHERE datname IN ('$database', '$staging', '$setAside')" >"$state/held" ||
        return 1
    current=$(sed -n "s/^$database \([0-9]*\) .*/\1/p" "$state/held")
    currentOpen=$(sed -n "s/^$database [0-9]* //p" "$state/held")
    stagingNow=$(sed -n "s/^$staging \([0-9]*\) .*/\1/p" "$state/held")
    asideOid=$(sed -n "s/^$setAside \([0-9]*\) .*/\1/p" "$state/held")
    original=$(cat "$state/oid" 2>/dev/null)
    stagingOid=$(cat "$state/stagingoid" 2>/dev/null)
    return 0
}

# True when "korvalin" is the restored copy: the staging database this run
# created, by its object id.
in_place() {
    [ -n "$current" ] && [ "$current" = "$stagingOid" ]
}

# Ends the sessions of this restore that a stop left running on the server.
end_own_sessions() {
    printf '%s\n' "Ending the sessions of this restore..."
    statement "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity
               WHERE application_name = current_setting('application_name') AND pid <> pg_backend_pid()"
}

# The swap's last statements, each only while it is still to do: "korvalin"
# (the restored copy) open, the database in use before dropped, then the
# mark that the staging database was complete removed (kept while the old
# database stays, so that a later restore finishes the swap), and the roles
# this run created no longer marked as a running restore's.
finish_swap() {
    if [ "$currentOpen" != t ]; then
        printf '%s\n' "Opening \"$database\" to connections..."
        bounded "$database" "ALTER DATABASE $database ALLOW_CONNECTIONS true" || return 1
    fi
    if [ -n "$asideOid" ] && [ "$asideOid" = "$original" ]; then
        printf '%s\n' "Dropping the database in use before the restore..."
        drop_database "$setAside" || return 1
    fi
    printf '%s\n' "Removing the restore's mark from \"$database\"..."
    bounded "$database" "COMMENT ON DATABASE $database IS NULL" || return 1
    unmark_roles "$state/roles"
}

# The roles named in the file lose the mark of a running restore.
unmark_roles() {
    [ -s "$1" ] || return 0
    sql postgres -v list="$(cat "$1")" >/dev/null <<EOF
SET lock_timeout = '${lockWait}s';
SELECT format('COMMENT ON ROLE %I IS NULL', r.rolname) FROM pg_roles r
WHERE r.rolname = ANY (string_to_array(:'list', E'\n')) \gexec
EOF
}

# Drops the staging database only when it is the one this run created.
drop_own_staging() {
    if [ -n "$stagingNow" ] && [ "$stagingNow" = "$stagingOid" ]; then
        printf '%s\n' "Dropping the staging database \"$staging\"..."
        drop_database "$staging"
    fi
}

# Puts the server back as it was before the restore or, when the restored
# copy is already in place, finishes the swap; decided from what the server
# holds. The roles this run created are dropped unless the restored copy is
# in place; those that cannot go are listed in STATE/kept-roles. A run that
# lost its lock only drops its own staging database: a later restore may
# rely on everything else. Run again, it does nothing more.
undo() {
    result=done
    : >"$state/kept-roles"
    # A statement goes on after its program was stopped: it ends first.
    end_own_sessions || result=failed
    if ! held; then
        printf '%s\n' failed >"$state/undo.status"
        return
    fi
    lock_held
    case $? in
        1)
            drop_own_staging || result=failed
            cp "$state/roles" "$state/kept-roles" 2>/dev/null
            printf '%s\n' lost >"$state/undo.status"
            return
            ;;
        2)
            # Whether this run may still act for the lock is not known.
            printf '%s\n' failed >"$state/undo.status"
            return
            ;;
    esac
    if in_place; then
        printf '%s\n' "The restored database is in place; finishing the swap..."
        finish_swap || result=failed
        printf '%s\n' "$result" >"$state/undo.status"
        return
    fi
    if [ -z "$current" ] && [ -n "$original" ] && [ "$asideOid" = "$original" ]; then
        if put_back "$original"; then
            current=$original
        else
            result=failed
        fi
    fi
    if [ "$(cat "$state/allowed" 2>/dev/null)" = t ] && [ "$current" = "$original" ]; then
        printf '%s\n' "Reopening \"$database\" as it was..."
        reopen "$original" "^$(mark 'closed by a restore')\$" || result=failed
    fi
    drop_own_staging || result=failed
    if [ -s "$state/roles" ]; then
        while IFS= read -r role; do
            printf '%s\n' "Dropping the role \"$role\" that this restore created..."
            # A role that owns or holds something is kept and named.
            sql postgres -v role="$role" >/dev/null <<EOF || printf '%s\n' "$role" >>"$state/kept-roles"
SET lock_timeout = '${lockWait}s';
SELECT format('DROP ROLE IF EXISTS %I', :'role') \gexec
EOF
        done <"$state/roles"
        unmark_roles "$state/kept-roles"
    fi
    printf '%s\n' "$result" >"$state/undo.status"
}

# The swap, in one transaction with both databases closed and their sessions
# ended: "korvalin" set aside and marked so, and the staging database renamed
# in and opened, provided the lock is still held and the database renamed in
# is the staging database this run created, marked complete. Each rename
# first ends the sessions that hold or wait for a lock on its database and
# waits for a lock no longer than the time-out. The lock is checked again
# before the commit, as the renames may have waited meanwhile, with the
# sessions read afresh (a transaction keeps the list it first read): a
# restore that took the lock since must find the server as this one leaves
# it on losing it. A failure, or a session that appears meanwhile, rolls all
# of it back; the undo then puts back what the run changed before.
swap() {
    printf '%s\n' "Swapping the restored database into place..."
    aside=false
    [ -f "$state/allowed" ] && aside=true
    if ! statement "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity
                    WHERE datname IN ('$database', '$staging')" ||
        ! on_database "$database $staging" -v aside="$aside" -v mark="$(cat "$state/mark")" -v original="$(cat "$state/oid" 2>/dev/null)" \
            -v stagingoid="$(cat "$state/stagingoid" 2>/dev/null)" -v closed="$(mark 'closed by a restore')" \
            -v asideopen="$(mark 'set aside by a restore, open before it')" \
            -v asideclosed="$(mark 'set aside by a restore, closed before it')" <<EOF; then
BEGIN;
SET LOCAL lock_timeout = '${lockWait}s';
$(lock_check_sql)
\if :aside
\echo Renaming "$database" to "$setAside"...
$(end_lockers_sql "$database") \gset
ALTER DATABASE $database RENAME TO $setAside;
-- Its comment from before the restore stays after the mark.
SELECT format('COMMENT ON DATABASE $setAside IS %L',
              CASE WHEN split_part(c, E'\n', 1) = :'closed' THEN :'asideopen' || substr(c, length(:'closed') + 1)
                   ELSE :'asideclosed' || coalesce(E'\n' || c, '') END)
FROM (SELECT shobj_description(oid, 'pg_database') AS c FROM pg_database WHERE datname = '$setAside') d \gexec
\endif
\echo Renaming "$staging" to "$database" and opening it...
$(end_lockers_sql "$staging") \gset
ALTER DATABASE $staging RENAME TO $database;
ALTER DATABASE $database ALLOW_CONNECTIONS true;
SELECT pg_stat_clear_snapshot() AS cleared \gset
$(lock_check_sql)
SELECT (NOT :aside OR EXISTS (SELECT 1 FROM pg_database WHERE datname = '$setAside' AND oid::text = :'original'))
   AND EXISTS (SELECT 1 FROM pg_database WHERE datname = '$database' AND oid::text = :'stagingoid'
               AND shobj_description(oid, 'pg_database') = :'mark') AS fits \gset
\if :fits
COMMIT;
\else
DO \$\$ BEGIN RAISE EXCEPTION 'The database to swap in is not the complete staging database of this restore.'; END \$\$;
\endif
EOF
        undo
        [ "$(cat "$state/undo.status" 2>/dev/null)" = lost ] && printf '%s\n' lost >"$state/swap.status" ||
            printf '%s\n' failed >"$state/swap.status"
        return
    fi
    if held && finish_swap; then
        printf '%s\n' done >"$state/swap.status"
    else
        printf '%s\n' unfinished >"$state/swap.status"
    fi
}

# Holds the server-wide lock of a restore in a session of its own, which
# reads its statements from STATE/lockfeed and cannot be ended by the
# server's idle or statement time-outs; "held", "busy" or "failed" (the
# reason in STATE/lockerror). The wait ends with the restore, or with its
# folder, which a stop removes, or when the server does not answer in time.
hold_lock() {
    lockState=failed
    mkfifo "$state/lockfeed" 2>/dev/null || return
    # Opened for reading and writing, neither open waits for the other; a
    # folder removed meanwhile fails the open without ending this shell.
    { command exec 7<>"$state/lockfeed"; } 2>/dev/null || return
    PGAPPNAME="korvalin restore lock" \
        PGOPTIONS="$PGOPTIONS -c idle_session_timeout=0 -c idle_in_transaction_session_timeout=0 -c statement_timeout=0 -c lock_timeout=0" \
        psql -X -q -t -A -w -F ' ' -h "$host" -p "$port" -U "$superuser" -d "dbname=postgres $linkSettings" \
        <"$state/lockfeed" >"$state/locked" 2>"$state/lockerror" 7>&- &
    locker=$!
    printf '%s\n' "SELECT pg_try_advisory_lock($lockKey), pg_backend_pid(),
                          (SELECT (extract(epoch FROM backend_start) * 1000000)::bigint
                           FROM pg_stat_activity WHERE pid = pg_backend_pid());" >&7
    waited=0
    while [ -d "$state" ] && [ ! -s "$state/locked" ] && kill -0 "$locker" 2>/dev/null &&
        kill -0 "$parent" 2>/dev/null; do
        if [ $waited -ge $((silenceTicks * 4)) ]; then
            printf '%s\n' "the server did not answer within $silence s." >>"$state/lockerror"
            break
        fi
        pause 0.05
        waited=$((waited + 1))
    done
    answer=$(head -n 1 "$state/locked" 2>/dev/null)
    case $answer in
        't '*)
            lockState=held
            lockId=${answer#t }
            printf '%s\n' "$lockId" >"$state/lockpid"
            ;;
        'f '*) lockState=busy ;;
        *)
            # Still connecting to a server that does not answer: it goes now
            # (it ignores TERM, as this guard does).
            kill -KILL "$locker" 2>/dev/null
            ;;
    esac
}

# Ends the lock's session on the server by its id and start, for when its
# psql could not end it: a server that no longer hears from it may keep it,
# and the lock with it, for as long as something on the way still answers.
end_lock_session() {
    [ -n "${lockId:-}" ] || return 0
    psql -X -q -t -A -w -h "$host" -p "$port" -U "$superuser" -d "dbname=postgres $linkSettings" \
        -c "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity
            WHERE pid || ' ' || (extract(epoch FROM backend_start) * 1000000)::bigint = '$lockId'" \
        </dev/null >/dev/null 2>&1 7>&- &
    ender=$!
    # Its connection gives up after 30 s, the statement waits up to 10 s.
    ends_within "$ender" 300 || kill -KILL "$ender" 2>/dev/null
    wait "$ender" 2>/dev/null && lockId=
}

# The lock's session ended or stopped answering: the restore is told, its
# psql ends, and so does the session on the server, so that the next
# restore finds the lock free.
lose_lock() {
    printf '' >"$state/lost" 2>/dev/null
    kill -KILL "$locker" 2>/dev/null
    end_lock_session
}

# Ends the lock's session: its end lets the lock go. Its psql ends once the
# server has answered its last statement, or is ended after 10 s. That its
# psql ended does not say that the server heard of it (a path that stopped
# carrying anything keeps the session there), so the session is ended on
# the server too, which also lets the lock go before this guard ends.
release_lock() {
    [ -n "${locker:-}" ] || return 0
    exec 7>&-
    ends_within "$locker" 50 || kill -KILL "$locker" 2>/dev/null
    wait "$locker" 2>/dev/null
    end_lock_session
}

# Takes the lock for the restore and holds it while the restore runs,
# checking its session once a second: a session that ended (a server's
# time-out, a terminated backend, a cut connection) or leaves a check
# unanswered for the silence bound is a lost lock, and the restore is told
# through STATE/lost. When the restore was killed before it could undo or
# finish, does what it left undone, from what the server holds; it waits for
# a running undo or swap first. Whatever ended the restore, the lock is let
# go last.
guard() {
    hold_lock
    printf '%s\n' "$lockState" >"$state/lock.status" 2>/dev/null
    if [ "$lockState" = held ]; then
        # The last check sent, by its number (0: the lock's own answer), and
        # the ticks since.
        sent=0
        waited=0
        while kill -0 "$parent" 2>/dev/null && [ -d "$state" ]; do
            pause 0.2
            waited=$((waited + 1))
            [ -f "$state/lost" ] && continue
            if ! kill -0 "$locker" 2>/dev/null; then
                [ -d "$state" ] && lose_lock
            elif [ $sent -eq 0 ] || [ "$(tail -n 1 "$state/locked" 2>/dev/null)" = $sent ]; then
                if [ $waited -ge 5 ]; then
                    sent=$((sent + 1))
                    printf 'SELECT %d;\n' $sent >&7
                    waited=0
                fi
            elif [ $waited -ge $silenceTicks ]; then
                lose_lock
            fi
        done
        # The run's folder is gone at the end of every run: its lock file
        # with it, and this shell goes on to let the lock go.
        if { command exec 9>>"$state/lock"; } 2>/dev/null; then
            flock 9
            if [ -f "$state/was" ] && [ "$(cat "$state/swap.status" 2>/dev/null)" != done ]; then
                undo
            fi
            rm -rf -- "$state"
        fi
    fi
    release_lock
}

if [ -z "${restoreMain:-}" ]; then
    case ${1:-} in
        --undo | --swap | --guard)
            [ $# -ge 5 ] || exit 2
            mode=${1#--}
            state=$2
            host=$3
            port=$4
            superuser=$5
            parent=${6:-}
            trap '' TERM INT HUP
            if [ "$mode" != guard ]; then
                # One at a time, the guard's included.
                exec 9>>"$state/lock"
                flock 9
            fi
            "$mode"
            exit 0
            ;;
        *)
            printf '%s\n' "ERROR: Usage: irestoreguard.sh --guard|--swap|--undo STATE HOST PORT SUPERUSER [PID]"
            exit 2
            ;;
    esac
fi

#!/bin/sh
# The management tool's restore: the "korvalin" database, and the roles it
# needs that the server lacks, brought back from a directory that ibackup.sh
# made.
#
#   irestore.sh DIR HOST PORT SUPERUSER
#
# The superuser's password comes in PGPASSWORD only, never as an argument.
#
# One restore at a time runs on a server: a second one refuses before it
# changes anything. Nothing is changed before the backup has been checked:
# globals.sql is read as data, and only the lines that a dump of roles holds
# are accepted. Then, under the server-wide lock: what a killed restore left
# is repaired; the roles missing on the server are created (never with
# SUPERUSER, REPLICATION or BYPASSRLS; existing roles stay as they are);
# "korvalin" is marked as closed by a restore and closed, and its sessions
# ended; the backup is restored into the staging database, which only
# superusers can enter, given the set-up's database properties, checked, and
# marked complete in the server; then one transaction swaps it in place of
# "korvalin". A failure or stop before the swap drops what this run made and
# reopens "korvalin" as it was. Before each step that changes the server the
# run checks that it still holds the lock; a run that lost it stops and drops
# only its own staging database. A statement that renames or drops a
# database first ends the sessions that lock it, and none waits for a lock
# longer than its time-out.
#
# The swap and every undo run in a session of their own (irestoreguard.sh
# beside this script, which also holds the lock's guard and the helpers both
# use), which no stop of this script's process group reaches; a stop
# meanwhile is taken once they are done. An undo decides from what the
# server holds, so that it is right however far a killed swap got. The
# backup's roles are read and created by irestoreroles.sh, and what a killed
# restore left is repaired by irestorerepair.sh, both beside this script. A
# stop ends with "ERROR: Stopped: <state>"; success with "***SUCCESS: ...".
# Every step prints a line before it starts.
restoreMain=1
# Every file beside this script that a restore loads, checked before
# anything is done, so that none is found missing half way.
scriptDir=$(dirname "$0")
for needed in irestoreguard.sh irestoreroles.sh irestorerepair.sh korvalin-setup-largeobjects.sql; do
    if [ ! -f "$scriptDir/$needed" ] || [ ! -r "$scriptDir/$needed" ]; then
        printf '%s\n' "ERROR: $scriptDir/$needed is missing; nothing was changed."
        exit 2
    fi
done
guardScript=$scriptDir/irestoreguard.sh
. "$guardScript"
. "$scriptDir/irestoreroles.sh"
. "$scriptDir/irestorerepair.sh"
# The output as the caller gave it: a stop taken inside a redirected step
# writes here, not into the step's file.
exec 4>&1 5>&2
# A stop only marks; the script takes it where it can (see run).
trap 'stopped=1' TERM INT HUP USR1

if [ $# -ne 4 ]; then
    printf '%s\n' "ERROR: Usage: irestore.sh DIR HOST PORT SUPERUSER"
    exit 2
fi
source=$1
host=$2
port=$3
superuser=$4

if [ -z "${PGPASSWORD:-}" ]; then
    printf '%s\n' "ERROR: The superuser's password is missing."
    exit 2
fi
# This run's sessions on the server, by name: an undo ends those that a stop
# left running there.
PGAPPNAME="korvalin restore $$"
export PGAPPNAME

# The stop reaches the whole process group. This shell takes it from a
# watcher of its own, and it and every program it runs ignore the signal
# itself: a stop then never cuts short a program whose answer a step reads
# (an answer lost so would decide as if the server had given it), nor leaves
# the shell's notice of a killed program ("Terminated") on the output. A
# program that a stop must end is ended where it runs (see run).
trap 'watching=1' USR2
(
    trap 'kill -USR1 $$ 2>/dev/null' TERM HUP
    kill -USR2 $$
    while kill -0 $$ 2>/dev/null; do
        pause 0.2
    done
) </dev/null >/dev/null 2>&1 4>&- 5>&- &
watcher=$!
while [ -z "${watching:-}" ] && kill -0 "$watcher" 2>/dev/null; do
    pause 0.01
done
[ -n "${watching:-}" ] && trap '' TERM

state=
guardian=
changed=
swapped=
settling=
serverRead=
opens="ALTER DATABASE $database ALLOW_CONNECTIONS true opens it"

# Ends the script once the guard has let the server's restore lock go, so
# that the next restore finds it free.
leave() {
    # The guard may still be writing into the folder while it takes the lock:
    # the folder is removed again until the guard, which ends once it is
    # gone, has ended.
    if [ -n "$guardian" ]; then
        while kill -0 "$guardian" 2>/dev/null; do
            [ -n "$state" ] && rm -rf -- "$state" 2>/dev/null
            pause 0.1
        done
        wait "$guardian" 2>/dev/null
    fi
    [ -n "$state" ] && rm -rf -- "$state"
    kill -KILL "$watcher" 2>/dev/null
    exit "$1"
}

# Runs the undo or the swap where no stop of this script's group reaches it,
# and waits for its end: a stop meanwhile is only marked.
critical() {
    rm -f -- "$state/$1.status"
    setsid -w /bin/sh "$guardScript" "--$1" "$state" "$host" "$port" "$superuser" &
    criticalChild=$!
    while kill -0 "$criticalChild" 2>/dev/null; do
        wait "$criticalChild" 2>/dev/null || pause 0.1
    done
    [ "$(cat "$state/$1.status" 2>/dev/null)" = done ]
}

# The state of the server, in words, from what it holds now, after the
# holders of the locks that a step waited for in vain. "As it was" speaks
# only of what this run saw before it changed anything.
describe_state() {
    if ! sql postgres -F '|' -c "SELECT datname, datallowconn, oid, regexp_replace(pg_get_userbyid(datdba), '[[:cntrl:]]', '?', 'g')
                                 FROM pg_database WHERE datname IN ('$database', '$staging', '$setAside')" \
        >"$state/databases"; then
        printf '%s' "$(holders | sed 's/$/ /')The state of the server could not be read: see the lines above."
        return
    fi
    open=$(sed -n "s/^$database|\([tf]\)|.*/\1/p" "$state/databases")
    seen=$(cat "$state/was" 2>/dev/null)
    if [ -n "$swapped" ]; then
        words="The database \"$database\" holds the backup from $source"
    elif [ -n "$repaired" ]; then
        words="The database \"$database\" is as the repair above left it"
        seen=
    elif [ -f "$state/allowed" ] || [ -n "$seen" ]; then
        words="The database \"$database\" is as it was before the restore"
    else
        words="The database \"$database\" was not changed"
    fi
    case $open in
        t) words="$words and is open." ;;
        f)
            if [ -z "$swapped" ] && [ "$seen" = f ]; then
                words="$words; it is closed to connections, as it was ($opens)."
            else
                words="The database \"$database\" is closed to connections ($opens)."
            fi
            ;;
        *)
            if [ -z "$swapped" ] && [ "$seen" = absent ]; then
                words="There is no database \"$database\", as before."
            else
                words="There is no database \"$database\"."
            fi
            ;;
    esac
    kept=$(sed -n "s/^$setAside|[tf]|//p" "$state/databases")
    if [ -z "$kept" ]; then
        :
    elif [ "${kept%%|*}" != "$(cat "$state/oid" 2>/dev/null)" ]; then
        words="$words A database \"$setAside\" (owner \"${kept#*|}\") that this restore did not set aside is there."
    elif [ -n "$open" ]; then
        words="$words The database in use before the restore is kept as \"$setAside\"; the next restore drops it."
    else
        words="$words The database in use before the restore is kept as \"$setAside\"; the next restore puts it back."
    fi
    grep -q "^$staging|" "$state/databases" &&
        words="$words The staging database \"$staging\" is left; the next restore drops it."
    if [ -s "$state/roles" ]; then
        names=$(named "$state/roles")
        if [ -n "$swapped" ]; then
            words="$words The roles created from the backup are kept: $names."
        elif [ "$(cat "$state/undo.status" 2>/dev/null)" = lost ]; then
            words="$words The roles this restore created are kept, as a later restore may rely on them: $names."
        elif [ -s "$state/kept-roles" ]; then
            words="$words The roles this restore created ($names) were dropped but for $(named "$state/kept-roles"), which could not go."
        else
            words="$words The roles this restore created ($names) were dropped."
        fi
    fi
    printf '%s' "$(holders | sed 's/$/ /')$words"
}

# How to open a "korvalin" that is left closed, once the server was read.
closed_note() {
    [ -n "$serverRead" ] || return 0
    settling=1
    [ "$(sql postgres -c "SELECT datallowconn FROM pg_database WHERE datname = '$database'" 2>/dev/null)" = f ] &&
        printf ' %s' "The database \"$database\" is closed to connections ($opens)."
}

# Ends the run: undoes what was changed unless the swap is done, then the
# last line.
finish() {
    settling=1
    if [ -n "$changed" ] && [ -z "$swapped" ]; then
        critical undo
    fi
    if [ "$(cat "$state/undo.status" 2>/dev/null)" = lost ]; then
        printf 'ERROR: %s\n' "This restore lost the server's restore lock (its session on the server ended or stopped answering: ended by an administrator, a time-out of the server, a cut connection or a server that does not answer) and dropped only its own staging database. $(describe_state)"
        code=1
    elif [ -n "$stopped" ]; then
        printf 'ERROR: Stopped: %s\n' "$(describe_state)"
        code=143
    else
        [ -n "$changed" ] && printf 'ERROR: %s\n' "$(describe_state)"
        code=1
    fi
    leave $code
}

# A stop, taken: the step's output may be redirected.
stop_now() {
    exec 1>&4 2>&5
    if [ -z "$changed" ]; then
        if [ -n "$repaired" ]; then
            printf '%s\n' "ERROR: Stopped: nothing of this restore was changed; what an earlier one left was repaired as the lines above say.$(closed_note)"
        else
            printf '%s\n' "ERROR: Stopped: nothing was changed.$(closed_note)"
        fi
        leave 143
    fi
    finish
}

# A step failed; when a stop made it fail, the stop is what is reported.
fail() {
    [ -n "$stopped" ] && stop_now
    if [ -n "$changed" ]; then
        printf 'ERROR: %s\n' "$1"
        finish
    fi
    printf 'ERROR: %s%s%s\n' "$1" "$(holders | sed 's/^/ /')" "$(closed_note)"
    leave 1
}

# Before each step that changes the server: this run still holds the lock.
check_lock() {
    lock_held
    case $? in
        0) ;;
        1) fail "This restore lost the server's restore lock." ;;
        *) fail "Whether this restore still holds the server's restore lock could not be read." ;;
    esac
}

# Nothing was changed: the reason, or the stop that cut the check short.
refuse() {
    [ -n "$stopped" ] && stop_now
    printf 'ERROR: %s; nothing was changed.\n' "$1"
    leave 1
}

# Step 1: the backup, read as data. ----------------------------------------
printf '%s\n' "Checking the backup in $source..."
case $source in
    /*) ;;
    *)
        refuse "$source is not an absolute path"
        ;;
esac
if [ ! -f "$source/globals.sql" ] || [ ! -f "$source/$database/toc.dat" ]; then
    refuse "$source is not a complete backup: globals.sql or $database is missing"
fi
# What anyone but this user could have written is not taken as a backup.
writable=$(find -H "$source" \( ! -user "$(id -u)" -o -perm /022 -o \( ! -type f ! -type d \) \) -print -quit 2>&1)
if [ $? -ne 0 ] || [ -n "$writable" ]; then
    refuse "$source holds files that others than $(id -un) can write, or that are not plain files ($writable)"
fi

state=$(mktemp -d) || { state=; refuse "Unable to create a temporary folder"; }

# One restore at a time on the server: the guard takes the lock and holds it
# until this run and its undo have ended.
printf '%s\n' "Taking the server's restore lock..."
od -A n -N 8 -t x1 /dev/urandom | tr -d ' \n' | sed 's/.*/korvalin restore &: complete/' >"$state/mark" &&
    [ -s "$state/mark" ] ||
    refuse "The temporary folder $state could not be written (is its disk full?)"
setsid /bin/sh "$guardScript" --guard "$state" "$host" "$port" "$superuser" $$ </dev/null >/dev/null 2>&1 4>&- 5>&- &
guardian=$!
while [ ! -s "$state/lock.status" ] && [ -z "$stopped" ] && kill -0 "$guardian" 2>/dev/null; do
    pause 0.05
done
case $(cat "$state/lock.status" 2>/dev/null) in
    held) ;;
    busy)
        # The session that holds the lock, and how a superuser ends it when no
        # restore runs there: by its id and start, which no later session
        # shares. Names only, no statement text; control characters are
        # replaced, so that the name stays on its line.
        sql postgres -c "
            SELECT format(' (its lock is held by the session %s of %s from %s since %s UTC; if no restore runs there, a superuser ends that session with SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = %s AND backend_start = %L)',
                          a.pid, '\"' || regexp_replace(a.usename, '[[:cntrl:]\"]', '?', 'g') || '\"',
                          coalesce(host(a.client_addr), 'a local socket'),
                          to_char(a.backend_start AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), a.pid,
                          to_char(a.backend_start AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US') || '+00')
            FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid
            WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1
              AND ((l.classid::bigint << 32) | l.objid::bigint) = $lockKey::bigint" >"$state/holder" 2>/dev/null
        refuse "A restore is already running on this server$(head -n 1 "$state/holder" 2>/dev/null)"
        ;;
    *)
        # The reason on one line. The server could not be reached only when the
        # client library says so itself (its texts, in the C locale set
        # above): each attempt timed out, was refused or found no address.
        # Anything else, the server's own words among them, is the reason.
        sed 's/^psql: error: //' "$state/lockerror" 2>/dev/null >"$state/why"
        why=$(tr '\n\t' '  ' <"$state/why" | sed 's/  */ /g; s/ $//')
        [ -n "$why" ] || why="the temporary folder $state could not be written (is its disk full?)"
        [ -n "$stopped" ] && stop_now
        if [ -s "$state/why" ] && ! grep -v -E -e "^$(printf '\t')" \
            -e '^connection to server at "[^"]*"( \([^)]*\))?, port [0-9]+ failed: (Connection refused|Connection timed out|timeout expired)$' \
            -e '^could not translate host name "[^"]*" to address: ' -e '^timeout expired$' "$state/why" >/dev/null; then
            refuse "The server could not be reached to take its restore lock: $why"
        fi
        refuse "The restore lock could not be taken: $why"
        ;;
esac

# Step 1, read as data. See irestoreroles.sh.
if ! read_globals "$source/globals.sql"; then
    reason=$(cat "$state/refusal" 2>/dev/null || printf '%s' "globals.sql could not be read")
    refuse "The backup was refused: $reason"
fi

# Step 2: the server. -------------------------------------------------------
printf '%s\n' "Checking the server..."
serverRead=1
if ! repair; then
    if [ -n "$repaired" ]; then
        untouched="Nothing else was changed; what an earlier restore left was repaired as the lines above say."
    else
        untouched="Nothing was changed."
    fi
    [ -s "$state/repair" ] && fail "$(cat "$state/repair") $untouched"
    fail "Repairing what an earlier restore left failed: see the lines above. $untouched"
fi
sql postgres -F ' ' -c "SELECT datname, datallowconn, oid FROM pg_database
                        WHERE datname IN ('$database', '$staging', '$setAside')" \
    >"$state/databases" || fail "The server could not be read; nothing was changed."
for name in "$setAside" "$staging"; do
    grep -q "^$name " "$state/databases" && fail "A database \"$name\" appeared meanwhile; nothing was changed."
done
was=$(sed -n "s/^$database \([tf]\) .*/\1/p" "$state/databases")
sed -n "s/^$database [tf] //p" "$state/databases" >"$state/oid"
printf '%s\n' "${was:-absent}" >"$state/was"

# Step 3: the roles that the server lacks. ---------------------------------
# The backup's roles are loaded and checked, and the names of those to create
# kept, in a transaction that changes nothing; a second one creates them,
# unless the server's roles changed meanwhile.
write_roles_sql
printf '%s\n' "Checking the backup's roles against the server's..."
sql postgres -v create=false -v planned= -f "$state/roles.sql" <"$state/globals" >"$state/roles" ||
    fail "The backup's roles were refused; nothing was changed."

# From here on, whatever ends this script (a kill of its group included), the
# guard undoes what it changed unless the swap was done.
printf '%s\n' "Creating the roles that the server lacks..."
changed=1
if [ -s "$state/roles" ]; then
    check_lock
    sql postgres -v create=true -v planned="$(cat "$state/roles")" -v lockcondition="$(lock_condition)" \
        -v createdmark="$createdMark" -f "$state/roles.sql" <"$state/globals" >/dev/null ||
        {
            # Its one transaction was rolled back.
            changed=
            fail "Creating the roles that the server lacks failed; nothing was changed."
        }
fi
while IFS= read -r role; do
    printf '%s\n' "Created the role \"$role\" from the backup."
done <"$state/roles"
if [ -s "$state/ignored" ]; then
    sort -u "$state/ignored" | while IFS= read -r role; do
        printf '%s\n' "NOTES: The settings of the role \"$role\" in the backup were not restored."
    done
fi

# Step 4: "korvalin" closed, its sessions ended. ----------------------------
if [ "$was" = t ] || [ "$was" = f ]; then
    printf '%s\n' "Closing \"$database\" to new sessions..."
    check_lock
    printf '%s\n' "$was" >"$state/allowed"
    # Marked as closed by a restore in the same transaction, its comment kept
    # after the mark: whatever ends this run, a later restore opens it again.
    # A database closed before is not marked: it stays closed.
    if [ "$was" = t ]; then
        on_database "$database" -v closed="$(mark 'closed by a restore')" -v oid="$(cat "$state/oid")" >/dev/null <<EOF ||
BEGIN;
SET LOCAL lock_timeout = '${lockWait}s';
$(lock_check_sql)
SELECT format('COMMENT ON DATABASE $database IS %L', :'closed' || coalesce(E'\n' || shobj_description(oid, 'pg_database'), ''))
       AS marking
FROM pg_database WHERE datname = '$database' AND oid::text = :'oid' \gset
:marking;
ALTER DATABASE $database ALLOW_CONNECTIONS false;
COMMIT;
EOF
            fail "Closing \"$database\" to new sessions failed."
    fi
    printf '%s\n' "Ending the sessions on \"$database\"..."
    # A session that was being opened as the database closed shows up late.
    tries=0
    while :; do
        sql postgres -c "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity
                         WHERE datname = '$database' AND pid <> pg_backend_pid()" >/dev/null &&
            sql postgres -c "SELECT string_agg(format('%s (%s)', usename, backend_type), ', ')
                             FROM pg_stat_activity WHERE datname = '$database'" >"$state/sessions" ||
            fail "Ending the sessions on \"$database\" failed."
        [ -n "$(cat "$state/sessions")" ] || break
        tries=$((tries + 1))
        [ $tries -lt 5 ] || fail "Sessions on \"$database\" did not end: $(cat "$state/sessions")."
        run sleep 1
    done
fi

# Step 5: the staging database, for superusers only. ------------------------
printf '%s\n' "Creating the staging database \"$staging\"..."
check_lock
: >"$state/staging"
# Its object id, read at once, tells it from any database of the same name.
# Marked at once as a restore's, so that a restore after a killed one drops it.
on_database "$staging" -c "SET lock_timeout = '${lockWait}s'" \
    -c "CREATE DATABASE $staging TEMPLATE template0 ENCODING 'UTF8' ALLOW_CONNECTIONS false" \
    -c "SELECT oid FROM pg_database WHERE datname = '$staging'" -c "COMMENT ON DATABASE $staging IS '$(mark staging)'" \
    >"$state/stagingoid" &&
    statement "REVOKE ALL ON DATABASE $staging FROM PUBLIC" &&
    bounded "$staging" "ALTER DATABASE $staging ALLOW_CONNECTIONS true" ||
    fail "Creating the staging database \"$staging\" failed."

printf '%s\n' "Restoring the backup into \"$staging\"..."
check_lock
# pg_restore takes TERM itself, which would end it before this script heard
# of the stop (and report a failure first): the signal stays blocked for it.
run env --block-signal=TERM pg_restore --exit-on-error --no-password -h "$host" -p "$port" -U "$superuser" \
    -d "dbname=$staging $linkSettings" "$source/$database" || fail "Restoring the backup into \"$staging\" failed."

# Step 6: what the restored users' rows and the server's roles disagree on.
printf '%s\n' "Comparing the users with the server's roles..."
sql "$staging" -c "
    WITH groups(bit, grouprole) AS (VALUES (1, 'viewdatarole'), (2, 'operaterole'), (4, 'signrole'),
             (8, 'calibraterole'), (16, 'viewauditrole'), (32, 'adminrole'), (64, 'backuprole')),
         members AS (SELECT r.rolname AS member, g.rolname AS grouprole FROM pg_auth_members m
                     JOIN pg_roles r ON r.oid = m.member JOIN pg_roles g ON g.oid = m.roleid)
    SELECT format('The user %s has the permission of %s, but its role is not a member of it.',
                  quote_ident(u.loginName), g.grouprole)
    FROM UserAccounts u JOIN pg_roles r ON r.rolname = u.loginName CROSS JOIN groups g
    WHERE u.permissions & g.bit <> 0
      AND NOT EXISTS (SELECT 1 FROM members m WHERE m.member = u.loginName AND m.grouprole = g.grouprole)
    UNION ALL
    SELECT format('The role %s is a member of %s, but the user''s permissions do not give it.',
                  quote_ident(u.loginName), g.grouprole)
    FROM UserAccounts u JOIN pg_roles r ON r.rolname = u.loginName CROSS JOIN groups g
    WHERE u.permissions & g.bit = 0
      AND EXISTS (SELECT 1 FROM members m WHERE m.member = u.loginName AND m.grouprole = g.grouprole)
    UNION ALL
    SELECT format('The user %s has no role on this server.', quote_ident(u.loginName))
    FROM UserAccounts u WHERE NOT EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = u.loginName)
    UNION ALL
    SELECT format('The role %s is a member of the Korvalin groups but has no user row.', quote_ident(r.rolname))
    FROM pg_roles r
    WHERE NOT r.rolsuper AND r.rolname NOT IN ('dbrole', 'viewdatarole', 'operaterole', 'signrole',
                                               'calibraterole', 'viewauditrole', 'adminrole', 'backuprole')
      AND EXISTS (SELECT 1 FROM members m WHERE m.member = r.rolname
                  AND m.grouprole IN ('dbrole', 'viewdatarole', 'operaterole', 'signrole', 'calibraterole',
                                      'viewauditrole', 'adminrole', 'backuprole'))
      AND NOT EXISTS (SELECT 1 FROM UserAccounts u WHERE u.loginName = r.rolname)
    ORDER BY 1" >"$state/notes" || fail "Comparing the users with the server's roles failed."
while IFS= read -r note; do
    printf 'NOTES: %s\n' "$note"
done <"$state/notes"

# Step 7: the set-up's database properties, set and checked. ----------------
printf '%s\n' "Setting the database properties of \"$staging\"..."
check_lock
# Users make no large objects of their own, also in a backup made before the
# set-up said so: the set-up's own statements, which the build puts beside this.
sql "$staging" -f "$scriptDir/korvalin-setup-largeobjects.sql" -c "
    SELECT NOT EXISTS (SELECT 1 FROM pg_proc p, aclexplode(coalesce(p.proacl, acldefault('f', p.proowner))) a
                       WHERE p.pronamespace = 'pg_catalog'::regnamespace AND a.grantee = 0
                         AND p.proname IN ('lo_create', 'lo_creat', 'lo_from_bytea', 'lo_put', 'lowrite',
                                           'lo_truncate', 'lo_truncate64'))
       AND has_function_privilege('rawdatarole', 'pg_catalog.lo_create(oid)', 'EXECUTE')
       AND has_function_privilege('rawdatarole', 'pg_catalog.lowrite(integer, bytea)', 'EXECUTE')" \
    >"$state/checked" || fail "Setting the large object rights of \"$staging\" failed."
[ "$(cat "$state/checked")" = t ] || fail "The large object rights of \"$staging\" are not those of the set-up."
bounded "$staging" "ALTER DATABASE $staging ALLOW_CONNECTIONS false" &&
    statement "ALTER DATABASE $staging SET TimeZone = 'UTC'" &&
    statement "ALTER DATABASE $staging SET log_min_error_statement = panic" &&
    statement "ALTER DATABASE $staging SET jit = off" &&
    statement "REVOKE ALL ON DATABASE $staging FROM PUBLIC" &&
    statement "GRANT CONNECT ON DATABASE $staging TO dbrole, isystemrole" ||
    fail "Setting the database properties of \"$staging\" failed."
sql postgres -c "
    SELECT d.encoding = pg_char_to_encoding('UTF8')
       AND (SELECT array_agg(c ORDER BY c COLLATE \"C\") FROM pg_db_role_setting s, unnest(s.setconfig) c
            WHERE s.setdatabase = d.oid AND s.setrole = 0)
           = ARRAY['TimeZone=UTC', 'jit=off', 'log_min_error_statement=panic']
       AND NOT EXISTS (SELECT 1 FROM aclexplode(d.datacl) a WHERE a.grantee = 0)
       AND has_database_privilege('dbrole', d.oid, 'CONNECT')
       AND has_database_privilege('isystemrole', d.oid, 'CONNECT')
    FROM pg_database d WHERE d.datname = '$staging'" >"$state/checked" ||
    fail "Checking the database properties of \"$staging\" failed."
[ "$(cat "$state/checked")" = t ] || fail "The database properties of \"$staging\" are not those of the set-up."
# Complete: the server itself says so, for an undo whatever ends this run.
printf '%s\n' "Marking \"$staging\" as complete..."
on_database "$staging" -v mark="$(cat "$state/mark")" -v stagingoid="$(cat "$state/stagingoid")" >/dev/null <<EOF ||
BEGIN;
SET LOCAL lock_timeout = '${lockWait}s';
$(lock_check_sql)
SELECT EXISTS (SELECT 1 FROM pg_database WHERE datname = '$staging' AND oid::text = :'stagingoid') AS ours \gset
\if :ours
COMMENT ON DATABASE $staging IS :'mark';
COMMIT;
\else
DO \$\$ BEGIN RAISE EXCEPTION 'The staging database is not the one this restore created.'; END \$\$;
\endif
EOF
    { check_lock; fail "Marking \"$staging\" as complete failed."; }

# Step 8: the swap. ----------------------------------------------------------
[ -n "$stopped" ] && stop_now
# A stop from here on is taken once the swap is done.
settling=1
critical swap
case $(cat "$state/swap.status" 2>/dev/null) in
    done) swapped=1 ;;
    unfinished)
        # The restored database is in place; the undo finishes what is left.
        swapped=1
        critical undo
        [ "$(cat "$state/undo.status" 2>/dev/null)" = done ] ||
            printf 'WARNING: The restored database is in place, but the swap could not be finished. %s\n' "$(describe_state)"
        ;;
    failed) changed= ;;
    lost) finish ;;
    *)
        # The swap's own process was killed: how far it got is read from the
        # server, which the undo finishes or puts back.
        printf '%s\n' "WARNING: The swap ended before it could say how far it got; the server's databases decide what is done."
        critical undo
        [ "$(cat "$state/undo.status" 2>/dev/null)" = lost ] && finish
        if held && in_place; then
            swapped=1
        else
            changed=
        fi
        ;;
esac
if [ -z "$swapped" ]; then
    if [ -n "$stopped" ]; then
        printf 'ERROR: Stopped: %s\n' "$(describe_state)"
        leave 143
    fi
    printf 'ERROR: Swapping the restored database into place failed. %s\n' "$(describe_state)"
    leave 1
fi
if [ -n "$stopped" ]; then
    printf 'ERROR: Stopped: the restore was complete when the stop was taken. %s\n' "$(describe_state)"
    leave 143
fi
printf '%s\n' "***SUCCESS: Database restored from $source"
leave 0

#!/bin/sh
# The repair of what a killed restore left, for the management tool's
# restore (irestore.sh reads this file after irestoreguard.sh, whose helpers
# it uses). It runs under the restore's lock before the restore changes
# anything, and decides from what the server holds.

# The databases of the restore's names, one a line: name|open|kind of the
# restore's mark (empty when none, or when no superuser owns it)|client
# sessions (autovacuum enters a closed database too, and a drop ends it)|
# object id|owner.
survey() {
    sql postgres -F '|' -c "
        SELECT d.datname, d.datallowconn,
               CASE WHEN r.rolsuper
                    THEN coalesce(substring(split_part(shobj_description(d.oid, 'pg_database'), E'\n', 1)
                                            FROM '^$markPattern: (staging|complete|closed by a restore|set aside by a restore, (?:open|closed) before it)\$'),
                                  '')
                    ELSE '' END,
               (SELECT count(*) FROM pg_stat_activity a WHERE a.datid = d.oid AND a.backend_type = 'client backend'),
               d.oid,
               regexp_replace(r.rolname, '[[:cntrl:]]', '?', 'g')
        FROM pg_database d JOIN pg_roles r ON r.oid = d.datdba
        WHERE d.datname IN ('$database', '$staging', '$setAside')" >"$state/found"
}

# Field $2 (1 open, 2 kind, 3 sessions, 4 object id, 5- owner) of the
# database named $1 in the survey; empty when there is none.
found() {
    sed -n "s/^$1|//p" "$state/found" | cut -d '|' -f "$2"
}

# What a killed restore left, repaired under the lock before this restore
# goes on, decided from what the server holds; each step acts only on a
# database that a superuser owns and that carries a restore's mark: the
# database a swap set aside is put back when there is no "korvalin"; the
# restored copy marked complete has its swap finished; a "korvalin" that a
# restore closed is opened again, whatever state its staging database is in;
# a staging database left over is dropped. Roles such a restore created are
# named and left. Where the repair must not act, STATE/repair says why.
repair() {
    rm -f -- "$state/repair"
    survey || return 1
    if [ -z "$(found "$database" 1)" ] && [ -n "$(found "$setAside" 1)" ]; then
        case $(found "$setAside" 2) in
            'set aside'*)
                printf '%s\n' "Repairing: there is no \"$database\" but a \"$setAside\" that a restore which did not end set aside..."
                repaired=1
                put_back "$(found "$setAside" 4)" && survey || return 1
                ;;
            *)
                printf '%s' "There is no database \"$database\", and the database \"$setAside\" (owner \"$(found "$setAside" 5-)\") was not set aside by a restore, so it is left as it is. If it is the database that was in use, put it back by hand (ALTER DATABASE $setAside RENAME TO $database; ALTER DATABASE $database ALLOW_CONNECTIONS true); otherwise rename or drop it. Then restore again." >"$state/repair"
                return 1
                ;;
        esac
    fi
    case $(found "$database" 2) in
        complete)
            printf '%s\n' "Repairing: \"$database\" is the restored copy of a restore that did not end; finishing its swap..."
            repaired=1
            lock_held || return 1
            if [ "$(found "$database" 1)" = f ]; then
                printf '%s\n' "Opening \"$database\" to connections..."
                bounded "$database" "ALTER DATABASE $database ALLOW_CONNECTIONS true" || return 1
            fi
            case $(found "$setAside" 2) in
                'set aside'*)
                    printf '%s\n' "Dropping the database in use before that restore..."
                    drop_database "$setAside" || return 1
                    ;;
            esac
            printf '%s\n' "Removing that restore's mark from \"$database\"..."
            bounded "$database" "COMMENT ON DATABASE $database IS NULL" || return 1
            ;;
        'closed by a restore')
            if [ "$(found "$database" 1)" = t ]; then
                printf '%s\n' "Repairing: \"$database\" carries the mark of a restore that did not end and had not closed it yet; removing the mark..."
            else
                printf '%s\n' "Repairing: \"$database\" was closed by a restore that did not end; opening it again..."
            fi
            repaired=1
            reopen "$(found "$database" 4)" "^$markPattern: closed by a restore\$" || return 1
            ;;
    esac
    sql postgres -v mark="$createdMark" >"$state/orphans" <<'EOF' || return 1
SELECT rolname FROM pg_roles WHERE shobj_description(oid, 'pg_authid') = :'mark' ORDER BY 1;
EOF
    if [ -s "$state/orphans" ]; then
        printf '%s\n' "NOTES: A restore that did not end created the roles $(named "$state/orphans"); they are left as they are."
        unmark_roles "$state/orphans" || return 1
    fi
    if [ -n "$repaired" ]; then
        survey || return 1
    fi
    if [ -n "$(found "$staging" 1)" ]; then
        if [ "$(found "$staging" 3)" != 0 ]; then
            printf '%s' "The staging database \"$staging\" is in use." >"$state/repair"
            return 1
        fi
        case $(found "$staging" 2) in
            staging | complete)
                printf '%s\n' "Dropping the staging database \"$staging\" left by an earlier restore..."
                lock_held || return 1
                drop_database "$staging" || return 1
                ;;
            *)
                printf '%s' "A database \"$staging\" (owner \"$(found "$staging" 5-)\") that no restore made has the name under which a restore stages the backup. Rename or drop it first." >"$state/repair"
                return 1
                ;;
        esac
    fi
    if [ -n "$(found "$setAside" 1)" ]; then
        case $(found "$setAside" 2) in
            'set aside'*) aside="set aside by a restore that did not end" ;;
            *) aside="no restore's mark" ;;
        esac
        printf '%s' "A database \"$setAside\" (owner \"$(found "$setAside" 5-)\", $aside) is beside \"$database\" (owner \"$(found "$database" 5-)\", no restore's mark), and a restore needs that name to set \"$database\" aside. Keep the one that should be \"$database\" under that name, and rename or drop the other." >"$state/repair"
        return 1
    fi
    return 0
}

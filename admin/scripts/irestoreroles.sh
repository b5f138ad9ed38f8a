#!/bin/sh
# The backup's roles, for the management tool's restore (irestore.sh reads
# this file): globals.sql is read as data, never run, and only the lines that
# a dump of roles holds are accepted; then the roles that the server lacks
# are checked and created in transactions of their own. A restore never
# creates a role with SUPERUSER, REPLICATION or BYPASSRLS, nor CREATEROLE for
# a login, nor makes one a member of a role that has such rights; roles that
# exist stay as they are.

# globals.sql (the file $1) read as data into two tables' rows in COPY's
# text format, in STATE/globals: the roles with their attributes, and the
# memberships. Any line that a dump of roles does not hold refuses the
# restore: false, and STATE/refusal says why. The roles whose settings the
# backup holds, which are not restored, are named in STATE/ignored.
read_globals() {
    awk -v ignored="$state/ignored" -v refusal="$state/refusal" '
function refuse(why) {
    printf "globals.sql, line %d: %s", NR, why > refusal
    failed = 1
    exit 1
}
function literal(quote,    value, at) {
    value = ""
    rest = substr(rest, 2)
    for (;;) {
        at = index(rest, quote)
        if (at == 0)
            refuse("an unterminated quote")
        value = value substr(rest, 1, at - 1)
        rest = substr(rest, at + 1)
        if (substr(rest, 1, 1) != quote)
            return value
        value = value quote
        rest = substr(rest, 2)
    }
}
# Splits the line into kinds ("N" name, "W" word, "S" string, "D" number,
# or the punctuation itself) and values.
function tokenize(line,    c) {
    count = 0
    delete kind
    rest = line
    while (rest != "") {
        c = substr(rest, 1, 1)
        if (c == " ") {
            rest = substr(rest, 2)
        } else if (c == "\"") {
            kind[++count] = "N"
            text[count] = literal("\"")
            if (text[count] == "")
                refuse("an empty name")
        } else if (c == "'\''") {
            kind[++count] = "S"
            text[count] = literal("'\''")
        } else if (match(rest, /^[A-Za-z_][A-Za-z0-9_]*/)) {
            kind[++count] = "W"
            text[count] = substr(rest, 1, RLENGTH)
            rest = substr(rest, RLENGTH + 1)
        } else if (match(rest, /^-?[0-9]+/)) {
            kind[++count] = "D"
            text[count] = substr(rest, 1, RLENGTH)
            rest = substr(rest, RLENGTH + 1)
        } else if (c == ";" || c == "," || c == "=") {
            kind[++count] = c
            text[count] = c
            rest = substr(rest, 2)
        } else {
            refuse("unexpected text")
        }
    }
}
function word(i) { return kind[i] == "W" ? toupper(text[i]) : "" }
# A role name at token i: quoted as written, or folded to lower case.
function name(i) {
    if (kind[i] == "N")
        return text[i]
    if (kind[i] == "W")
        return tolower(text[i])
    refuse("a role name expected")
}
function role(n) {
    if (!(n in known)) {
        known[n] = 1
        order[++roles] = n
        attr[n, "SUPERUSER"] = "f"; attr[n, "INHERIT"] = "t"; attr[n, "CREATEROLE"] = "f"
        attr[n, "CREATEDB"] = "f"; attr[n, "LOGIN"] = "f"; attr[n, "REPLICATION"] = "f"
        attr[n, "BYPASSRLS"] = "f"; limit[n] = -1; password[n] = "\\N"; valid[n] = "\\N"
    }
}
function end_of(i) {
    if (i != count || kind[i] != ";")
        refuse("the statement does not end where a dump of roles ends it")
}
# COPY text format: the backslash is its escape.
function copied(value) {
    gsub(/\\/, "\\\\", value)
    return value
}
BEGIN { restricted = ""; closed = 0 }
{
    line = $0
    if (line ~ /[\001-\037\177]/)
        refuse("a control character")
    sub(/ +$/, "", line)
    if (line == "" || line ~ /^--/)
        next
    if (line ~ /^\\/) {
        if (line ~ /^\\restrict [A-Za-z0-9]+$/ && restricted == "" && !closed) {
            restricted = substr(line, 11)
            next
        }
        if (restricted != "" && !closed && line == "\\unrestrict " restricted) {
            closed = 1
            next
        }
        refuse("a meta-command")
    }
    if (line == "SET default_transaction_read_only = off;" || line == "SET client_encoding = '\''UTF8'\'';" \
        || line == "SET standard_conforming_strings = on;")
        next
    tokenize(line)
    if (word(1) == "CREATE" && word(2) == "ROLE") {
        role(name(3))
        end_of(4)
    } else if (word(1) == "ALTER" && word(2) == "ROLE" && word(4) == "WITH") {
        n = name(3)
        role(n)
        for (i = 5; i < count; i++) {
            w = word(i)
            if (w ~ /^(SUPERUSER|INHERIT|CREATEROLE|CREATEDB|LOGIN|REPLICATION|BYPASSRLS)$/)
                attr[n, w] = "t"
            else if (w ~ /^NO(SUPERUSER|INHERIT|CREATEROLE|CREATEDB|LOGIN|REPLICATION|BYPASSRLS)$/)
                attr[n, substr(w, 3)] = "f"
            else if (w == "CONNECTION" && word(i + 1) == "LIMIT" && kind[i + 2] == "D")
                limit[n] = text[i += 2]
            else if (w == "PASSWORD" && kind[i + 1] == "S")
                password[n] = copied(text[++i])
            else if (w == "VALID" && word(i + 1) == "UNTIL" && kind[i + 2] == "S")
                valid[n] = copied(text[i += 2])
            else
                refuse("a role attribute that a dump of roles does not write")
        }
        end_of(count)
    } else if (word(1) == "ALTER" && word(2) == "ROLE" && (word(4) == "SET" || word(4) == "RESET" \
               || (word(4) == "IN" && word(5) == "DATABASE" && (word(7) == "SET" || word(7) == "RESET")))) {
        # Settings of roles are not restored; the line is only named.
        n = name(3)
        if (word(4) == "IN")
            name(6)
        end_of(count)
        print n > ignored
    } else if (word(1) == "GRANT" && word(3) == "TO") {
        group = name(2)
        member = name(4)
        admin = "f"
        i = 5
        if (word(i) == "WITH" && word(i + 1) == "ADMIN" && word(i + 2) == "OPTION") {
            admin = "t"
            i += 3
        }
        if (word(i) == "GRANTED" && word(i + 1) == "BY") {
            name(i + 2)
            i += 3
        }
        end_of(i)
        grants[++grantCount] = copied(group) "\t" copied(member) "\t" admin
    } else if (word(1) == "COMMENT" && word(2) == "ON" && word(3) == "ROLE" && word(5) == "IS" \
               && kind[6] == "S") {
        # Comments on roles are not restored either.
        name(4)
        end_of(7)
    } else {
        refuse("a line that a dump of roles does not hold")
    }
}
END {
    if (failed)
        exit 1
    if (restricted != "" && !closed)
        refuse("\\restrict without its \\unrestrict")
    for (r = 1; r <= roles; r++) {
        n = order[r]
        printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", copied(n), attr[n, "SUPERUSER"], attr[n, "INHERIT"],
            attr[n, "CREATEROLE"], attr[n, "CREATEDB"], attr[n, "LOGIN"], attr[n, "REPLICATION"],
            attr[n, "BYPASSRLS"], limit[n], password[n], valid[n]
    }
    print "\\."
    for (g = 1; g <= grantCount; g++)
        print grants[g]
    print "\\."
}' "$1" >"$state/globals"
}

# The statements, in STATE/roles.sql, that load the backup's roles and
# check them in a transaction that changes nothing (create=false: the
# names of those to create are printed), or create those that the server
# lacks unless the server's roles changed meanwhile (create=true, with the
# names planned, the lock's condition and the mark of a created role).
write_roles_sql() {
    cat >"$state/roles.sql" <<'EOF'
SET client_min_messages = warning;
BEGIN;
CREATE TEMP TABLE backup_roles (name text PRIMARY KEY, super boolean, inherit boolean,
    createrole boolean, createdb boolean, login boolean, replication boolean, bypassrls boolean,
    connlimit integer, password text, validuntil text) ON COMMIT DROP;
CREATE TEMP TABLE backup_grants (grouprole text, member text, adminoption boolean) ON COMMIT DROP;
\copy backup_roles FROM pstdin
\copy backup_grants FROM pstdin
CREATE TEMP TABLE new_roles ON COMMIT DROP AS
    SELECT b.* FROM backup_roles b WHERE NOT EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = b.name);
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT * FROM new_roles WHERE super OR replication OR bypassrls OR (createrole AND login) LOOP
        RAISE EXCEPTION 'The backup gives the role % SUPERUSER, REPLICATION, BYPASSRLS or CREATEROLE with LOGIN, which a restore never creates.',
            quote_ident(r.name);
    END LOOP;
    -- Membership in a role with such rights would carry them.
    FOR r IN SELECT g.* FROM backup_grants g JOIN new_roles n ON n.name = g.member
             LEFT JOIN pg_roles p ON p.rolname = g.grouprole
             LEFT JOIN new_roles c ON c.name = g.grouprole
             WHERE p.rolsuper OR p.rolreplication OR p.rolbypassrls OR p.rolcreaterole OR c.createrole
                OR g.grouprole IN ('pg_execute_server_program', 'pg_read_server_files', 'pg_write_server_files') LOOP
        RAISE EXCEPTION 'The backup makes the role % a member of %, which a restore never grants.',
            quote_ident(r.member), quote_ident(r.grouprole);
    END LOOP;
END
$$;
\if :create
SELECT :lockcondition AS locked \gset
\if :locked
\else
DO $$ BEGIN RAISE EXCEPTION 'The restore lost its server-wide lock.'; END $$;
\endif
SELECT coalesce(string_agg(name, E'\n' ORDER BY name), '') = :'planned' AS same FROM new_roles \gset
\if :same
\else
DO $$ BEGIN RAISE EXCEPTION 'The server''s roles changed during the restore.'; END $$;
\endif
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT * FROM new_roles ORDER BY name LOOP
        EXECUTE format('CREATE ROLE %I WITH NOSUPERUSER NOREPLICATION NOBYPASSRLS %s %s %s %s CONNECTION LIMIT %s PASSWORD %L%s',
                       r.name, CASE WHEN r.login THEN 'LOGIN' ELSE 'NOLOGIN' END,
                       CASE WHEN r.inherit THEN 'INHERIT' ELSE 'NOINHERIT' END,
                       CASE WHEN r.createrole THEN 'CREATEROLE' ELSE 'NOCREATEROLE' END,
                       CASE WHEN r.createdb THEN 'CREATEDB' ELSE 'NOCREATEDB' END,
                       r.connlimit, r.password,
                       CASE WHEN r.validuntil IS NULL THEN '' ELSE format(' VALID UNTIL %L', r.validuntil) END);
    END LOOP;
    FOR r IN SELECT g.* FROM backup_grants g JOIN new_roles n ON n.name = g.member LOOP
        EXECUTE format('GRANT %I TO %I%s', r.grouprole, r.member,
                       CASE WHEN r.adminoption THEN ' WITH ADMIN OPTION' ELSE '' END);
    END LOOP;
END
$$;
-- Until this run has ended: a restore after a killed one names them.
SELECT format('COMMENT ON ROLE %I IS %L', name, :'createdmark') FROM new_roles \gexec
COMMIT;
\else
SELECT name FROM new_roles ORDER BY name;
ROLLBACK;
\endif
EOF
}

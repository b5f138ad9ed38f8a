-- Part of korvalin-setup.sql (included by it, never run alone): the server
-- functions of user accounts. No user holds CREATEROLE; the functions that
-- change roles belong to useradminrole, which does and which nobody signs in as
-- or is a member of. Each answers to a user manager (a member of adminrole)
-- only, touches Korvalin user roles only and grants and revokes the Korvalin
-- group roles only.

-- The roles of the permission bits, in bit order after dbrole.
CREATE FUNCTION korvalinGroupRoles() RETURNS text[]
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT ARRAY['dbrole', 'viewdatarole', 'operaterole', 'signrole', 'calibraterole',
                 'viewauditrole', 'adminrole', 'backuprole']
$$;

-- Raises when the role login has what only a superuser or a database's owner
-- can give: a privileged attribute, a membership of a role other than the
-- Korvalin group roles, members of its own, or ownership of or a right on an
-- object of the whole server (a database, a tablespace, a setting). The
-- account functions apply it to a user's role: what a user can make or be
-- given inside a database (a large object, a temporary table) never keeps a
-- user manager from managing it.
CREATE FUNCTION checkUserRole(login text) RETURNS void
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    target pg_roles%ROWTYPE;
BEGIN
    SELECT * INTO target FROM pg_roles r WHERE r.rolname = login;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    IF target.rolsuper OR target.rolcreaterole OR target.rolcreatedb OR target.rolreplication
       OR target.rolbypassrls
       OR EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
                  WHERE m.member = target.oid AND g.rolname <> ALL (korvalinGroupRoles())) THEN
        RAISE EXCEPTION 'The role % holds rights beyond a Korvalin user''s.', login
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.roleid = target.oid)
       OR EXISTS (SELECT 1 FROM pg_shdepend d
                  WHERE d.refclassid = 'pg_authid'::regclass AND d.refobjid = target.oid
                    AND d.dbid = 0) THEN
        RAISE EXCEPTION 'The role % is in use on this server: it owns or has rights on a database or another object of the whole server, or other roles belong to it.', login
            USING ERRCODE = 'insufficient_privilege';
    END IF;
END
$$;

-- Raises when the role login exists and is not one that the system could
-- have made for a user: checkUserRole's refusals, and anything it owns or
-- holds a right on in any database of the server (its own pending raw data
-- imports aside, which a takeover removes). Taking a role in (a takeover, a
-- new Users row) applies it, so that no role in use elsewhere on the server
-- becomes a Korvalin user.
CREATE FUNCTION checkPlainRole(login text) RETURNS void
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM checkUserRole(login);
    IF EXISTS (SELECT 1 FROM pg_shdepend d JOIN pg_roles r ON r.oid = d.refobjid
               WHERE d.refclassid = 'pg_authid'::regclass AND r.rolname = login
                 AND NOT (d.classid = 'pg_largeobject'::regclass
                          AND d.dbid = (SELECT b.oid FROM pg_database b
                                        WHERE b.datname = current_database())
                          AND d.objid IN (SELECT i.contentId FROM RawDataImports i
                                          WHERE i.importer = login))) THEN
        RAISE EXCEPTION 'The role % is in use on this server: it owns or has rights on objects, or other roles belong to it.', login
            USING ERRCODE = 'insufficient_privilege';
    END IF;
END
$$;

-- Raises unless the session's login is a user manager and login names a role
-- that it may manage. purpose says which:
--   'create'   a free, plain, unreserved name that no Users row has (a
--              dropped user's name stays its own, with its id and key);
--   'takeover' a role with no Users row yet that passes checkPlainRole;
--   'user'     a role with a Users row that passes checkUserRole.
CREATE FUNCTION checkManagedRole(login text, purpose text) RETURNS void
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF NOT pg_has_role(session_user, 'adminrole', 'MEMBER') THEN
        RAISE EXCEPTION 'Only a user manager may change user accounts.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF login IS NULL OR login !~ '^[a-z_][a-z0-9_]*$' OR octet_length(login) > 63 THEN
        RAISE EXCEPTION '"%" is not a valid login name.', login
            USING ERRCODE = 'invalid_name';
    END IF;
    IF login = ANY (korvalinGroupRoles() || ARRAY['isystemrole', 'vkdsystemuser', 'rawdatarole',
                                                  'useradminrole', 'postgres'])
       OR left(login, 3) = 'pg_' THEN
        RAISE EXCEPTION '% is a system reserved name.', login
            USING ERRCODE = 'reserved_name';
    END IF;

    IF purpose = 'create' THEN
        IF EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = login) THEN
            RAISE EXCEPTION 'The role % exists already.', login USING ERRCODE = 'duplicate_object';
        END IF;
        IF EXISTS (SELECT 1 FROM UserAccounts u WHERE lower(u.loginName) = login) THEN
            RAISE EXCEPTION 'The name % belongs to a Korvalin user already.', login
                USING ERRCODE = 'duplicate_object';
        END IF;
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = login) THEN
        RAISE EXCEPTION 'The role % does not exist.', login USING ERRCODE = 'undefined_object';
    END IF;
    IF purpose = 'user' THEN
        PERFORM checkUserRole(login);
    ELSE
        PERFORM checkPlainRole(login);
    END IF;
    IF (purpose = 'user') <> EXISTS (SELECT 1 FROM UserAccounts u WHERE u.loginName = login) THEN
        IF purpose = 'user' THEN
            RAISE EXCEPTION 'The role % is not a Korvalin user.', login
                USING ERRCODE = 'insufficient_privilege';
        END IF;
        RAISE EXCEPTION 'The role % is a Korvalin user already.', login
            USING ERRCODE = 'duplicate_object';
    END IF;
END
$$;

-- The user managers who can sign in for good and open the management tool:
-- members of adminrole whose Users row holds Manage Users, login allowed and
-- no end date. Membership is read from the catalog in the statement's own
-- snapshot, like the rest of the row.
CREATE FUNCTION lastingManagers() RETURNS TABLE (rolname name)
LANGUAGE sql STABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
    WITH RECURSIVE managers(oid) AS (
        SELECT m.member FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
        WHERE g.rolname = 'adminrole'
        UNION
        SELECT m.member FROM pg_auth_members m JOIN managers x ON m.roleid = x.oid)
    SELECT r.rolname FROM pg_roles r
    JOIN managers x ON x.oid = r.oid
    JOIN UserAccounts u ON u.loginName = r.rolname::text
    WHERE u.permissions & 32 <> 0 AND r.rolcanlogin AND NOT r.rolsuper
      AND (r.rolvaliduntil IS NULL OR r.rolvaliduntil = 'infinity')
$$;

-- One row that every change able to remove a user manager (revoking Manage
-- Users, clearing it in a Users row, locking, expiring, dropping) updates
-- before it counts the managers left, and holds until it commits. Each takes
-- it before the user's row and before the role in the catalog, so that two
-- managers' changes wait for each other instead of deadlocking.
CREATE TABLE UserManagerGuard (lastChange timestamptz);
INSERT INTO UserManagerGuard VALUES (NULL);

-- Raises, naming them, when the sessions whose open transactions hold rows of
-- heldTable that a change waited for in vain (xmaxes: those rows' xmax) are
-- still open, so that a user manager learns who keeps the change from
-- happening; returns when none of them is open any more, and the caller then
-- passes the lock time-out on. A row that several hold, or that a transaction
-- locked in a block and then wrote, names a multixact, whose members hold it.
-- Only a session that locks or writes rows of heldTable is named. Its owner,
-- the set-up's superuser, may read every session's address.
CREATE FUNCTION refuseHeld(what text, heldTable regclass, xmaxes xid[]) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    holders xid[] := xmaxes;
    rowXmax xid;
    sessions text;
BEGIN
    FOREACH rowXmax IN ARRAY xmaxes LOOP
        BEGIN
            holders := holders || ARRAY(SELECT m.xid FROM pg_get_multixact_members(rowXmax) m);
        EXCEPTION WHEN OTHERS THEN
            -- A plain transaction id, which names no multixact.
            NULL;
        END;
    END LOOP;
    SELECT string_agg(DISTINCT format('%s (connected from %s)', a.usename,
                                      coalesce(host(a.client_addr), 'the server''s own computer')),
                      ', ')
    INTO sessions
    FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid
    WHERE l.locktype = 'transactionid' AND l.granted AND l.pid <> pg_backend_pid()
      AND l.transactionid = ANY (holders)
      AND EXISTS (SELECT 1 FROM pg_locks r
                  WHERE r.pid = l.pid AND r.locktype = 'relation' AND r.relation = heldTable
                    AND r.mode IN ('RowShareLock', 'RowExclusiveLock') AND r.granted);
    IF sessions IS NOT NULL THEN
        RAISE EXCEPTION '% stayed held by an open transaction of % until the wait ran out. Nothing was changed.',
                        what, sessions
            USING ERRCODE = 'object_in_use';
    END IF;
END
$$;

-- Locks login's row (or, for NULL, the guard) until the transaction ends,
-- waiting while an open transaction holds it, in line with the others that
-- wait for it. A wait that runs out names the sessions that hold the row.
-- The caller then writes the row.
CREATE FUNCTION lockAccountRow(login text) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF login IS NULL THEN
        PERFORM 1 FROM UserManagerGuard FOR NO KEY UPDATE;
    ELSE
        PERFORM 1 FROM UserAccounts u WHERE u.loginName = login FOR NO KEY UPDATE;
    END IF;
EXCEPTION WHEN lock_not_available THEN
    IF login IS NULL THEN
        PERFORM refuseHeld('The user managers'' change lock', 'UserManagerGuard',
                           ARRAY(SELECT g.xmax FROM UserManagerGuard g));
    ELSE
        PERFORM refuseHeld(format('The account of %s', login), 'UserAccounts',
                           ARRAY(SELECT u.xmax FROM UserAccounts u WHERE u.loginName = login));
    END IF;
    RAISE;
END
$$;

-- The xmax of login's role in the catalog, which only the catalog's owner (the
-- set-up's superuser) may read: a wait for the role that runs out can name
-- who holds it.
CREATE FUNCTION roleXmax(login text) RETURNS xid[]
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT ARRAY(SELECT a.xmax FROM pg_authid a WHERE a.rolname = login)
$$;

-- Runs statement, which changes login's role in the catalog. A wait for the
-- role that runs out names the session that holds it: one that changed the
-- role without the account's row, such as a user's own ALTER ROLE left open.
CREATE FUNCTION changeUserRole(login text, statement text) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    EXECUTE statement;
EXCEPTION WHEN lock_not_available THEN
    PERFORM refuseHeld(format('The login of %s', login), 'pg_authid', roleXmax(login));
    RAISE;
END
$$;

-- Takes the guard; the library takes it this way for a change of a user's
-- rights that writes the user's row first (its user update), in a statement
-- of its own.
CREATE FUNCTION takeUserManagerGuard() RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF NOT pg_has_role(session_user, 'adminrole', 'MEMBER') THEN
        RAISE EXCEPTION 'Only a user manager may change user accounts.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM lockAccountRow(NULL);
    UPDATE UserManagerGuard SET lastChange = clock_timestamp();
    RETURN true;
END
$$;

-- Raises when login is the last such user manager: the change would leave
-- nobody to manage users. Serialized with every other change that can remove
-- a manager: the guard row is taken in a statement of its own, so that in
-- READ COMMITTED the count's statement takes its snapshot after the lock and
-- sees what the change it waited for committed. A transaction whose snapshot
-- is older than that commit (REPEATABLE READ and above) fails to update the
-- row instead of acting on a stale count.
CREATE FUNCTION keepLastManager(login text) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM takeUserManagerGuard();
    IF EXISTS (SELECT 1 FROM lastingManagers() m WHERE m.rolname = login)
       AND NOT EXISTS (SELECT 1 FROM lastingManagers() m WHERE m.rolname <> login) THEN
        RAISE EXCEPTION '% is the last user manager: another must be able to manage users first.', login
            USING ERRCODE = 'insufficient_privilege';
    END IF;
END
$$;

-- The one order of every change to an existing user's account (creating and
-- taking over a user, whose row does not exist yet, aside), taken before the
-- change reaches the catalog: the guard when the change may remove a user
-- manager, then the user's row, then (by the caller) the role. The row is
-- written with a plain UPDATE, not only locked, so that a signature checked
-- in a snapshot older than a lock, an expiry or a temporary password fails
-- on it. A wait for either that runs out names whoever holds it. Then, with
-- both held, the last user manager keeps the guard's count.
CREATE FUNCTION takeUserAccount(login text, mayRemoveManager boolean) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF mayRemoveManager THEN
        PERFORM takeUserManagerGuard();
    END IF;
    PERFORM lockAccountRow(login);
    UPDATE UserAccounts u SET locked = u.locked WHERE u.loginName = login;
    IF mayRemoveManager THEN
        PERFORM keepLastManager(login);
    END IF;
END
$$;

-- Raises unless verifier is a SCRAM verifier: the server would take any other
-- text for the password itself.
CREATE FUNCTION checkVerifier(verifier text) RETURNS void
LANGUAGE plpgsql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF verifier IS NULL
       OR verifier !~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/]+=*\$[A-Za-z0-9+/]+=*:[A-Za-z0-9+/]+=*$' THEN
        RAISE EXCEPTION 'A password is accepted as a SCRAM-SHA-256 verifier only.'
            USING ERRCODE = 'invalid_password';
    END IF;
END
$$;

CREATE FUNCTION createUserRole(login text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM checkManagedRole(login, 'create');
    -- No login may take every connection of the server.
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD NULL CONNECTION LIMIT %s', login,
                   userConnectionLimit());
    RETURN true;
END
$$;

-- A role that exists on the server without a Users row becomes a user's.
CREATE FUNCTION takeOverUserRole(login text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM checkManagedRole(login, 'takeover');
    PERFORM removeRawDataImports(login);
    EXECUTE format('ALTER ROLE %I WITH LOGIN PASSWORD NULL CONNECTION LIMIT %s', login,
                   userConnectionLimit());
    RETURN true;
END
$$;

CREATE FUNCTION checkGroupRoles(groups text[]) RETURNS void
LANGUAGE plpgsql IMMUTABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF groups IS NULL OR NOT groups <@ korvalinGroupRoles() THEN
        RAISE EXCEPTION 'Only the Korvalin group roles can be granted or revoked.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
END
$$;

CREATE FUNCTION grantGroupRoles(login text, groups text[]) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    groupRole text;
BEGIN
    PERFORM checkGroupRoles(groups);
    PERFORM takeUserAccount(login, false);
    PERFORM checkManagedRole(login, 'user');
    FOREACH groupRole IN ARRAY groups LOOP
        PERFORM changeUserRole(login, format('GRANT %I TO %I', groupRole, login));
    END LOOP;
    RETURN true;
END
$$;

CREATE FUNCTION revokeGroupRoles(login text, groups text[]) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    groupRole text;
BEGIN
    PERFORM checkGroupRoles(groups);
    PERFORM takeUserAccount(login, 'adminrole' = ANY (groups));
    PERFORM checkManagedRole(login, 'user');
    FOREACH groupRole IN ARRAY groups LOOP
        PERFORM changeUserRole(login, format('REVOKE %I FROM %I', groupRole, login));
    END LOOP;
    RETURN true;
END
$$;

-- A user manager gives a user a temporary password, which the user changes at
-- the next sign-in. The row's flag changes with it, so that its audit row
-- shows the change and names the manager.
CREATE FUNCTION setUserPassword(login text, verifier text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM checkVerifier(verifier);
    PERFORM takeUserAccount(login, false);
    PERFORM checkManagedRole(login, 'user');
    UPDATE UserAccounts SET tempPassword = 1 WHERE loginName = login AND tempPassword <> 1;
    PERFORM changeUserRole(login, format('ALTER ROLE %I PASSWORD %L', login, verifier));
    RETURN true;
END
$$;

-- Locking (NOLOGIN) and unlocking (LOGIN), with the row's locked flag.
CREATE FUNCTION setUserLogin(login text, enable boolean) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM takeUserAccount(login, NOT enable);
    PERFORM checkManagedRole(login, 'user');
    UPDATE UserAccounts SET locked = CASE WHEN enable THEN 0 ELSE 1 END
    WHERE loginName = login AND locked IS DISTINCT FROM CASE WHEN enable THEN 0 ELSE 1 END;
    PERFORM changeUserRole(login, format('ALTER ROLE %I %s', login,
                                         CASE WHEN enable THEN 'LOGIN' ELSE 'NOLOGIN' END));
    RETURN true;
END
$$;

-- The account's expiry; NULL for none.
CREATE FUNCTION setUserValidUntil(login text, validUntil timestamptz) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM takeUserAccount(login, validUntil IS NOT NULL AND validUntil <> 'infinity');
    PERFORM checkManagedRole(login, 'user');
    PERFORM changeUserRole(login, format('ALTER ROLE %I VALID UNTIL %L', login,
                                         coalesce(validUntil::text, 'infinity')));
    RETURN true;
END
$$;

-- The first object that login owns or holds a right on in a database of the
-- server, named with its database (NULL when there is none). inDatabase
-- chooses between this database (true) and the others (false).
CREATE FUNCTION firstHeldObject(login text, inDatabase boolean) RETURNS text
LANGUAGE sql STABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT format('%s in the database %s',
                  CASE WHEN b.datname = current_database()
                           THEN pg_describe_object(d.classid, d.objid, d.objsubid)
                       WHEN d.classid = 'pg_largeobject'::regclass
                           THEN format('large object %s', d.objid)
                       ELSE format('object %s of %s', d.objid, d.classid::regclass) END,
                  b.datname)
    FROM pg_shdepend d JOIN pg_database b ON b.oid = d.dbid
    JOIN pg_roles r ON r.oid = d.refobjid
    WHERE d.refclassid = 'pg_authid'::regclass AND r.rolname = login
      AND (b.datname = current_database()) = inDatabase
    ORDER BY b.datname, d.classid, d.objid
    LIMIT 1
$$;

-- Drops a user's role with what it owns in this database: its pending imports
-- and its large objects, but for the raw data that a stored run refers to,
-- which stays as a store leaves it. Anything else that holds the role (an
-- object or a right in another database, such as a kept copy of this one, or
-- a right on another's object here) refuses the whole drop, naming it.
CREATE FUNCTION dropUserRole(login text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    held text;
    owned oid;
BEGIN
    PERFORM takeUserAccount(login, true);
    PERFORM checkManagedRole(login, 'user');
    held := firstHeldObject(login, false);
    IF held IS NOT NULL THEN
        RAISE EXCEPTION 'The user % cannot be dropped: it owns or has a right on %. Nothing was changed.',
                        login, held
            USING ERRCODE = 'dependent_objects_still_exist';
    END IF;
    -- Its imports hold rights of the role's; one that a stored run refers to
    -- stays, as stored raw data.
    PERFORM removeRawDataImports(login);
    -- Only an owner may hand over or remove a large object: the function's
    -- owner takes the role's rights for the rest of this transaction, which
    -- the drop ends.
    IF EXISTS (SELECT 1 FROM pg_largeobject_metadata m JOIN pg_roles r ON r.oid = m.lomowner
               WHERE r.rolname = login) THEN
        EXECUTE format('GRANT %I TO %I', login, current_user);
        FOR owned IN SELECT m.oid FROM pg_largeobject_metadata m
                     JOIN pg_roles r ON r.oid = m.lomowner WHERE r.rolname = login LOOP
            IF EXISTS (SELECT 1 FROM Documents d WHERE d.contentId = owned) THEN
                -- Giving it to the owner of the raw data needs that role's
                -- membership, which is given back at once.
                EXECUTE format('GRANT rawdatarole TO %I', current_user);
                EXECUTE format('ALTER LARGE OBJECT %s OWNER TO rawdatarole', owned);
                EXECUTE format('REVOKE rawdatarole FROM %I', current_user);
                PERFORM keepStoredRawData(owned);
            ELSE
                PERFORM lo_unlink(owned);
            END IF;
        END LOOP;
    END IF;
    held := firstHeldObject(login, true);
    IF held IS NOT NULL THEN
        RAISE EXCEPTION 'The user % cannot be dropped: it owns or has a right on %. Nothing was changed.',
                        login, held
            USING ERRCODE = 'dependent_objects_still_exist';
    END IF;
    PERFORM changeUserRole(login, format('DROP ROLE %I', login));
    RETURN true;
END
$$;

-- A user's own password change, the only way to renew a password: the
-- password is no longer a temporary one and lasts for the configured number of
-- days.
CREATE FUNCTION changeOwnPassword(verifier text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    days integer;
BEGIN
    PERFORM checkVerifier(verifier);
    PERFORM takeUserAccount(session_user::text, false);
    IF NOT EXISTS (SELECT 1 FROM UserAccounts u WHERE u.loginName = session_user::text) THEN
        RAISE EXCEPTION 'Only a Korvalin user can change a password here.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    SELECT c.pwdExpiredAfter INTO days FROM SystemConfig c ORDER BY c.systemCfgId DESC LIMIT 1;
    UPDATE UserAccounts
    SET tempPassword = 0,
        passwordExpiredDate = CASE WHEN coalesce(days, 0) > 0 THEN current_date + days
                                   ELSE DATE '9999-12-31' END
    WHERE loginName = session_user::text;
    PERFORM changeUserRole(session_user::text,
                           format('ALTER ROLE %I PASSWORD %L', session_user, verifier));
    RETURN true;
END
$$;

-- Whether the user's password is renewed: not a temporary one and not expired.
-- It renews nothing (only changeOwnPassword does).
CREATE FUNCTION renewPasswordExpiredDate(login text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce((SELECT u.tempPassword = 0 AND u.passwordExpiredDate >= current_date
                     FROM UserAccounts u WHERE u.loginName = login), false)
$$;

CREATE FUNCTION getMemberRoles(login text) RETURNS TABLE (rolename text)
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT g.rolname::text
    FROM pg_auth_members m
    JOIN pg_roles g ON g.oid = m.roleid
    JOIN pg_roles u ON u.oid = m.member
    WHERE u.rolname = login
    ORDER BY g.rolname
$$;

-- What useradminrole's functions read and write.
GRANT USAGE ON SCHEMA public TO useradminrole;
GRANT SELECT ON UserAccounts, SystemConfig, RawDataImports TO useradminrole;
GRANT SELECT (contentId) ON Documents TO useradminrole;
GRANT SELECT, UPDATE ON UserManagerGuard TO useradminrole;
GRANT UPDATE (tempPassword, passwordExpiredDate, locked) ON UserAccounts TO useradminrole;

REVOKE ALL ON FUNCTION korvalinGroupRoles(), checkUserRole(text), checkPlainRole(text),
    checkManagedRole(text, text), checkVerifier(text), keepLastManager(text),
    refuseHeld(text, regclass, xid[]), lockAccountRow(text), takeUserAccount(text, boolean),
    roleXmax(text), changeUserRole(text, text),
    takeUserManagerGuard(), lastingManagers(), userConnectionLimit(),
    firstHeldObject(text, boolean), checkGroupRoles(text[]), createUserRole(text),
    takeOverUserRole(text), grantGroupRoles(text, text[]), revokeGroupRoles(text, text[]),
    setUserPassword(text, text), setUserLogin(text, boolean),
    setUserValidUntil(text, timestamptz), dropUserRole(text), changeOwnPassword(text),
    renewPasswordExpiredDate(text), getMemberRoles(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korvalinGroupRoles(), checkUserRole(text), checkPlainRole(text),
    checkManagedRole(text, text), checkVerifier(text), checkGroupRoles(text[]),
    keepLastManager(text), lockAccountRow(text), takeUserAccount(text, boolean),
    lastingManagers(), userConnectionLimit(), firstHeldObject(text, boolean),
    refuseHeld(text, regclass, xid[]), roleXmax(text), changeUserRole(text, text) TO useradminrole;
GRANT EXECUTE ON FUNCTION refuseHeld(text, regclass, xid[]) TO rawdatarole;
ALTER FUNCTION createUserRole(text) OWNER TO useradminrole;
ALTER FUNCTION takeOverUserRole(text) OWNER TO useradminrole;
ALTER FUNCTION grantGroupRoles(text, text[]) OWNER TO useradminrole;
ALTER FUNCTION revokeGroupRoles(text, text[]) OWNER TO useradminrole;
ALTER FUNCTION setUserPassword(text, text) OWNER TO useradminrole;
ALTER FUNCTION setUserLogin(text, boolean) OWNER TO useradminrole;
ALTER FUNCTION setUserValidUntil(text, timestamptz) OWNER TO useradminrole;
ALTER FUNCTION dropUserRole(text) OWNER TO useradminrole;
ALTER FUNCTION takeUserManagerGuard() OWNER TO useradminrole;
ALTER FUNCTION changeOwnPassword(text) OWNER TO useradminrole;

GRANT EXECUTE ON FUNCTION createUserRole(text), takeOverUserRole(text),
    grantGroupRoles(text, text[]), revokeGroupRoles(text, text[]), setUserPassword(text, text),
    setUserLogin(text, boolean), setUserValidUntil(text, timestamptz), dropUserRole(text),
    takeUserManagerGuard() TO adminrole;
GRANT EXECUTE ON FUNCTION changeOwnPassword(text), getMemberRoles(text) TO dbrole;
GRANT EXECUTE ON FUNCTION renewPasswordExpiredDate(text) TO isystemrole;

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

-- Raises unless the session's login is a user manager and login names a role
-- that it may manage. purpose says which:
--   'create'   a free, plain, unreserved name;
--   'takeover' a role with no Users row yet, no privileged attribute and no
--              membership but the Korvalin group roles;
--   'user'     such a role with a Users row.
CREATE FUNCTION checkManagedRole(login text, purpose text) RETURNS void
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    target pg_roles%ROWTYPE;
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

    SELECT * INTO target FROM pg_roles r WHERE r.rolname = login;
    IF purpose = 'create' THEN
        IF FOUND THEN
            RAISE EXCEPTION 'The role % exists already.', login USING ERRCODE = 'duplicate_object';
        END IF;
        RETURN;
    END IF;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'The role % does not exist.', login USING ERRCODE = 'undefined_object';
    END IF;
    IF target.rolsuper OR target.rolcreaterole OR target.rolcreatedb OR target.rolreplication
       OR target.rolbypassrls
       OR EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
                  WHERE m.member = target.oid AND g.rolname <> ALL (korvalinGroupRoles())) THEN
        RAISE EXCEPTION 'The role % holds rights beyond a Korvalin user''s.', login
            USING ERRCODE = 'insufficient_privilege';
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
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD NULL', login);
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
    EXECUTE format('ALTER ROLE %I WITH LOGIN PASSWORD NULL', login);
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
    PERFORM checkManagedRole(login, 'user');
    PERFORM checkGroupRoles(groups);
    FOREACH groupRole IN ARRAY groups LOOP
        EXECUTE format('GRANT %I TO %I', groupRole, login);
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
    PERFORM checkManagedRole(login, 'user');
    PERFORM checkGroupRoles(groups);
    FOREACH groupRole IN ARRAY groups LOOP
        EXECUTE format('REVOKE %I FROM %I', groupRole, login);
    END LOOP;
    RETURN true;
END
$$;

-- A user manager gives a user a (temporary) password.
CREATE FUNCTION setUserPassword(login text, verifier text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM checkManagedRole(login, 'user');
    PERFORM checkVerifier(verifier);
    EXECUTE format('ALTER ROLE %I PASSWORD %L', login, verifier);
    RETURN true;
END
$$;

-- Locking (NOLOGIN) and unlocking (LOGIN).
CREATE FUNCTION setUserLogin(login text, enable boolean) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM checkManagedRole(login, 'user');
    EXECUTE format('ALTER ROLE %I %s', login, CASE WHEN enable THEN 'LOGIN' ELSE 'NOLOGIN' END);
    RETURN true;
END
$$;

-- The account's expiry; NULL for none.
CREATE FUNCTION setUserValidUntil(login text, validUntil timestamptz) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM checkManagedRole(login, 'user');
    EXECUTE format('ALTER ROLE %I VALID UNTIL %L', login, coalesce(validUntil::text, 'infinity'));
    RETURN true;
END
$$;

CREATE FUNCTION dropUserRole(login text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM checkManagedRole(login, 'user');
    -- An import that no document took holds a right of the role's.
    PERFORM removeRawDataImports(login);
    EXECUTE format('DROP ROLE %I', login);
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
    IF NOT EXISTS (SELECT 1 FROM UserAccounts u WHERE u.loginName = session_user::text) THEN
        RAISE EXCEPTION 'Only a Korvalin user can change a password here.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM checkVerifier(verifier);
    EXECUTE format('ALTER ROLE %I PASSWORD %L', session_user, verifier);
    SELECT c.pwdExpiredAfter INTO days FROM SystemConfig c ORDER BY c.systemCfgId DESC LIMIT 1;
    UPDATE UserAccounts
    SET tempPassword = 0,
        passwordExpiredDate = CASE WHEN coalesce(days, 0) > 0 THEN current_date + days
                                   ELSE DATE '9999-12-31' END
    WHERE loginName = session_user::text;
    RETURN FOUND;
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
GRANT SELECT ON UserAccounts, SystemConfig TO useradminrole;
GRANT UPDATE (tempPassword, passwordExpiredDate) ON UserAccounts TO useradminrole;

REVOKE ALL ON FUNCTION korvalinGroupRoles(), checkManagedRole(text, text), checkVerifier(text),
    checkGroupRoles(text[]), createUserRole(text), takeOverUserRole(text),
    grantGroupRoles(text, text[]), revokeGroupRoles(text, text[]), setUserPassword(text, text),
    setUserLogin(text, boolean), setUserValidUntil(text, timestamptz), dropUserRole(text),
    changeOwnPassword(text), renewPasswordExpiredDate(text), getMemberRoles(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korvalinGroupRoles(), checkManagedRole(text, text), checkVerifier(text),
    checkGroupRoles(text[]) TO useradminrole;
ALTER FUNCTION createUserRole(text) OWNER TO useradminrole;
ALTER FUNCTION takeOverUserRole(text) OWNER TO useradminrole;
ALTER FUNCTION grantGroupRoles(text, text[]) OWNER TO useradminrole;
ALTER FUNCTION revokeGroupRoles(text, text[]) OWNER TO useradminrole;
ALTER FUNCTION setUserPassword(text, text) OWNER TO useradminrole;
ALTER FUNCTION setUserLogin(text, boolean) OWNER TO useradminrole;
ALTER FUNCTION setUserValidUntil(text, timestamptz) OWNER TO useradminrole;
ALTER FUNCTION dropUserRole(text) OWNER TO useradminrole;
ALTER FUNCTION changeOwnPassword(text) OWNER TO useradminrole;

GRANT EXECUTE ON FUNCTION createUserRole(text), takeOverUserRole(text),
    grantGroupRoles(text, text[]), revokeGroupRoles(text, text[]), setUserPassword(text, text),
    setUserLogin(text, boolean), setUserValidUntil(text, timestamptz), dropUserRole(text)
    TO adminrole;
GRANT EXECUTE ON FUNCTION changeOwnPassword(text), getMemberRoles(text) TO dbrole;
GRANT EXECUTE ON FUNCTION renewPasswordExpiredDate(text) TO isystemrole;

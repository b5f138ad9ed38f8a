-- Part of korvalin-setup.sql (included by it, never run alone): the audit
-- trails that the server fills, and the rules that keep identity and time in
-- audit rows and signatures the server's, whoever inserts them.

-- The permission group roles that a login holds, as permission bits.
CREATE FUNCTION groupRoleBits(login text) RETURNS integer
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(sum(CASE g.rolname
                            WHEN 'viewdatarole' THEN 1
                            WHEN 'operaterole' THEN 2
                            WHEN 'signrole' THEN 4
                            WHEN 'calibraterole' THEN 8
                            WHEN 'viewauditrole' THEN 16
                            WHEN 'adminrole' THEN 32
                            WHEN 'backuprole' THEN 64
                            ELSE 0 END), 0)::integer
    FROM pg_auth_members m
    JOIN pg_roles g ON g.oid = m.roleid
    JOIN pg_roles u ON u.oid = m.member
    WHERE u.rolname = login
$$;

-- One twin row per inserted, updated or deleted base row.
-- Arguments: the twin table, the key column, then columns stored as md5 digests.
-- A modify row holds the changed columns and the key; every other column is NULL.
CREATE FUNCTION writeAuditRow() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    twin constant text := TG_ARGV[0];
    keyColumn constant text := TG_ARGV[1];
    source record;
    newRow jsonb;
    oldRow jsonb;
    auditRow jsonb;
    changed text[] := '{}';
    col text;
    digest text;
    auditFlag integer := 0;
    auditAction text;
    groups integer;
    lastGroups integer;
    columnList text;
    i integer;
BEGIN
    IF TG_OP = 'INSERT' THEN
        auditAction := 'Create';
        source := NEW;
        auditRow := to_jsonb(NEW);
    ELSIF TG_OP = 'DELETE' THEN
        auditAction := 'Delete';
        source := OLD;
        auditRow := to_jsonb(OLD);
        auditFlag := 100001;
    ELSE
        auditAction := 'Modify';
        source := NEW;
        newRow := to_jsonb(NEW);
        oldRow := to_jsonb(OLD);
        auditRow := jsonb_build_object(keyColumn, newRow -> keyColumn);
        FOR col IN SELECT jsonb_object_keys(newRow) LOOP
            IF newRow -> col IS DISTINCT FROM oldRow -> col THEN
                auditRow := auditRow || jsonb_build_object(col, newRow -> col);
                changed := changed || col;
            END IF;
        END LOOP;
        -- Restricted changes: a document beyond its lock, any signature, a
        -- calibration or a method beyond its active flag.
        IF (TG_TABLE_NAME = 'documents' AND NOT changed <@ ARRAY['locked'])
           OR TG_TABLE_NAME = 'signeddocuments'
           OR (TG_TABLE_NAME IN ('calibrations', 'methods') AND NOT changed <@ ARRAY['active']) THEN
            auditFlag := 100001;
        END IF;
    END IF;

    FOR i IN 2 .. TG_NARGS - 1 LOOP
        col := TG_ARGV[i];
        IF auditRow ? col AND jsonb_typeof(auditRow -> col) <> 'null' THEN
            EXECUTE format('SELECT md5(($1).%I)', col) INTO digest USING source;
            auditRow := auditRow || jsonb_build_object(col, digest);
        END IF;
    END LOOP;

    IF twin = 'users_audit' THEN
        groups := groupRoleBits(source.loginName);
        IF TG_OP = 'UPDATE' THEN
            SELECT a.uGroups INTO lastGroups FROM Users_audit a
            WHERE a.userId = NEW.userId AND a.uGroups IS NOT NULL
            ORDER BY a.auditId DESC LIMIT 1;
            IF lastGroups IS NOT DISTINCT FROM groups THEN
                groups := NULL;
            END IF;
            -- Every account change writes the user's row to take it; one that
            -- changed neither a column nor the groups leaves no row behind.
            IF groups IS NULL AND cardinality(changed) = 0 THEN
                RETURN NULL;
            END IF;
        END IF;
        auditRow := auditRow || jsonb_build_object('ugroups', groups);
    END IF;

    auditRow := auditRow || jsonb_build_object('action', auditAction,
                                               'modifierlogin', session_user::text,
                                               'flag', auditFlag,
                                               'eventtime', localtimestamp);
    SELECT string_agg(quote_ident(k), ', ') INTO columnList FROM jsonb_object_keys(auditRow) k;
    EXECUTE format('INSERT INTO %I (%s) SELECT %s FROM jsonb_populate_record(NULL::%I, $1)',
                   twin, columnList, columnList, twin)
        USING auditRow;
    RETURN NULL;
END
$$;

CREATE FUNCTION refuseAuditChange() RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    RAISE EXCEPTION 'Audit records cannot be changed or deleted (%).', TG_TABLE_NAME
        USING ERRCODE = 'insufficient_privilege';
END
$$;

-- The number of failed sign-ins of a login since its last successful one.
CREATE FUNCTION countFailedLogins() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF NEW.successful THEN
        NEW.failedAttempts := 0;
    ELSE
        SELECT 1 + count(*) INTO NEW.failedAttempts
        FROM Logins_audit a
        WHERE md5(lower(a.loginName)) = md5(lower(NEW.loginName))
          AND lower(a.loginName) = lower(NEW.loginName)
          AND a.action = 'Log-in'
          AND NOT a.successful
          AND a.auditId > coalesce((SELECT max(s.auditId) FROM Logins_audit s
                                    WHERE md5(lower(s.loginName)) = md5(lower(NEW.loginName))
                                      AND lower(s.loginName) = lower(NEW.loginName)
                                      AND s.action = 'Log-in' AND s.successful), 0);
    END IF;
    RETURN NEW;
END
$$;

-- At commit, so that uGroups shows the group roles after the grants and
-- revokes of the same transaction.
CREATE CONSTRAINT TRIGGER users_audit AFTER INSERT OR UPDATE OR DELETE ON UserAccounts
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION writeAuditRow('users_audit', 'userid', 'signaturekey');
CREATE TRIGGER methods_audit AFTER INSERT OR UPDATE OR DELETE ON Methods
    FOR EACH ROW EXECUTE FUNCTION writeAuditRow('methods_audit', 'methodid');
CREATE TRIGGER calibrations_audit AFTER INSERT OR UPDATE OR DELETE ON Calibrations
    FOR EACH ROW EXECUTE FUNCTION writeAuditRow('calibrations_audit', 'calibrationid');
CREATE TRIGGER documents_audit AFTER INSERT OR UPDATE OR DELETE ON Documents
    FOR EACH ROW EXECUTE FUNCTION writeAuditRow('documents_audit', 'docid',
        'leftplotimg', 'leftonsetimg', 'leftsingleimg', 'leftclearimg',
        'centerplotimg', 'centeronsetimg', 'centersingleimg', 'centerclearimg',
        'rightplotimg', 'rightonsetimg', 'rightsingleimg', 'rightclearimg');
CREATE TRIGGER signeddocuments_audit AFTER INSERT OR UPDATE OR DELETE ON SignedDocuments
    FOR EACH ROW EXECUTE FUNCTION writeAuditRow('signeddocuments_audit', 'signeddocid');
CREATE TRIGGER signingreasons_audit AFTER INSERT OR UPDATE OR DELETE ON SigningReasons
    FOR EACH ROW EXECUTE FUNCTION writeAuditRow('signingreasons_audit', 'reasonid');
CREATE TRIGGER systemconfig_audit AFTER INSERT OR UPDATE OR DELETE ON SystemConfig
    FOR EACH ROW EXECUTE FUNCTION writeAuditRow('systemconfig_audit', 'systemcfgid');


DO $$
DECLARE
    auditTable text;
BEGIN
    FOREACH auditTable IN ARRAY ARRAY['users_audit', 'methods_audit', 'calibrations_audit',
                                      'documents_audit', 'signeddocuments_audit',
                                      'signingreasons_audit', 'systemconfig_audit',
                                      'logins_audit', 'maintenance_audit', 'auditcomments'] LOOP
        EXECUTE format('CREATE TRIGGER %I BEFORE UPDATE OR DELETE OR TRUNCATE ON %I
                            FOR EACH STATEMENT EXECUTE FUNCTION refuseAuditChange()',
                       auditTable || '_readonly', auditTable);
    END LOOP;
END
$$;

-- Identity and time ------------------------------------------------------------

-- Superusers stand outside these rules: their rows (repairs, restores) are
-- stored as they write them.
CREATE FUNCTION sessionIsSuperuser() RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce((SELECT rolsuper FROM pg_roles WHERE rolname = session_user), false)
$$;

-- The server's clock as a time of the database's zone (the set-up pins it to
-- UTC), whatever zone a session chose: the time that stamped rows store.
CREATE FUNCTION serverClock() RETURNS timestamp
LANGUAGE sql VOLATILE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT date_trunc('milliseconds', clock_timestamp() AT TIME ZONE 'UTC')
$$;

-- A text as a Qt data stream writes a string, which the row digests hash: its
-- length in bytes (32 bits, big-endian), then its UTF-16 code units, big-endian.
-- NULL is the null string, written as the length 0xFFFFFFFF alone.
CREATE FUNCTION streamText(value text) RETURNS bytea
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN value IS NULL THEN '\xffffffff'::bytea
           ELSE int4send(2 * coalesce(sum(CASE WHEN c > 65535 THEN 2 ELSE 1 END), 0)::integer)
                || decode(coalesce(string_agg(
                       CASE WHEN c > 65535
                            THEN lpad(to_hex(55296 + ((c - 65536) >> 10)), 4, '0')
                                 || lpad(to_hex(56320 + ((c - 65536) & 1023)), 4, '0')
                            ELSE lpad(to_hex(c), 4, '0') END, '' ORDER BY n), ''), 'hex')
           END
    FROM (SELECT ascii(ch) AS c, n
          FROM string_to_table(value, NULL) WITH ORDINALITY AS t(ch, n)) units
$$;

-- The digest of a login audit row, chained to its predecessor's (empty for the first row).
CREATE FUNCTION loginsAuditHash(loginName text, action text, previousHash text,
                                eventTime timestamp) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT md5(streamText(loginName) || streamText(action) || streamText(previousHash)
               || streamText(to_char(eventTime, 'YYYYMMDDMISSMS')))
$$;

-- The digest of a maintenance audit row (its time without hour and milliseconds).
CREATE FUNCTION maintenanceAuditHash(entry Maintenance_audit) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT md5(streamText(to_char(entry.eventTime, 'YYYYMMDDMISS')) || streamText(entry.loginName)
               || streamText(entry.action) || streamText(entry.target)
               || int4send(coalesce(entry.flag, 0)) || streamText(entry.fileLocation)
               || streamText(entry.notes))
$$;

-- Every login row takes the server's clock and chains to the newest row
-- before it. The chain's own lock puts concurrent sign-ins in a line, and the
-- row's id is drawn under it, so that the ids follow the chain. A client
-- never waits more than a few seconds for it: then its row fails instead.
CREATE FUNCTION chainLoginsAudit() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '3s'
AS $$
DECLARE
    previousHash text;
    superuser constant boolean := sessionIsSuperuser();
BEGIN
    LOCK TABLE LoginsAuditChain IN EXCLUSIVE MODE;
    NEW.auditId := nextval(pg_get_serial_sequence('logins_audit', 'auditid'));
    IF NOT superuser OR NEW.eventTime IS NULL THEN
        NEW.eventTime := serverClock();
    END IF;
    IF NOT superuser OR NEW.hash IS NULL THEN
        SELECT a.hash INTO previousHash FROM Logins_audit a ORDER BY a.auditId DESC LIMIT 1;
        NEW.hash := loginsAuditHash(NEW.loginName, NEW.action, coalesce(previousHash, ''),
                                    NEW.eventTime);
    END IF;
    RETURN NEW;
END
$$;

-- A backup or restore row is the storing session's, at the server's time,
-- whatever role stores it, the internal one included. The management tool
-- keeps a restore's rows until the next administrator signs in, and writes
-- the login and times it captured into their notes.
CREATE FUNCTION stampMaintenanceAudit() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF NOT sessionIsSuperuser() THEN
        NEW.loginName := session_user::text;
        NEW.eventTime := serverClock();
        NEW.hash := maintenanceAuditHash(NEW);
    END IF;
    RETURN NEW;
END
$$;

-- The digest of an audit comment (its time as the date alone).
CREATE FUNCTION auditCommentHash(entry AuditComments) RETURNS text
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT md5(int4send(coalesce(entry.auditId, 0)) || streamText(entry.auditTable)
               || streamText(entry.commentedBy) || streamText(to_char(entry.commentedTime, 'YYYYMMDD'))
               || streamText(entry.comments))
$$;

-- Comments carry their author's own login (the internal role's are its own)
-- and the server's time, hashed over the stored row.
CREATE FUNCTION checkCommenter() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF sessionIsSuperuser() THEN
        RETURN NEW;
    END IF;
    IF NEW.commentedBy IS DISTINCT FROM session_user::text THEN
        RAISE EXCEPTION 'A comment can be made in the commenter''s own name only.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    NEW.commentedTime := serverClock();
    NEW.hash := auditCommentHash(NEW);
    RETURN NEW;
END
$$;

-- A signature is given by the signed-in user in person, under the names the
-- user's row holds, at the server's time: the client puts the time into the
-- signature's HMAC, so it is checked (two minutes either way), not replaced.
-- The signer's account is neither locked nor barred from signing in nor past
-- its expiry (by the server's clock at the check), its password is its own,
-- not one that a user manager set, and the reason is, by its exact name, an
-- active signing reason whose bit the signer's signingPermissions hold.
--
-- Both rows are read locked, so that a change to either that another session
-- committed after this transaction's snapshot (a lock, an expiry, a password
-- reset, a withdrawn reason: each writes the row) refuses the signature
-- ("could not serialize access") instead of passing a stale check, and a
-- change still open is waited for; the role is read under the row's lock,
-- which every change of an account takes before the role. The reads are made
-- in a block that then undoes itself, raising an error of its own (SQLSTATE
-- KV001) and catching only that: the locks go with the block, so a signer's
-- open transaction keeps no user manager waiting, while a serialization
-- failure or a lock time-out of the reads passes on.
CREATE FUNCTION checkSigner() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    signer UserAccounts%ROWTYPE;
    reasonFound boolean := false;
    canLogin boolean;
    validUntil timestamptz;
    expired boolean;
BEGIN
    IF sessionIsSuperuser() THEN
        RETURN NEW;
    END IF;
    BEGIN
        SELECT * INTO signer FROM UserAccounts u
        WHERE u.userId = NEW.signerId AND u.loginName = session_user::text
        FOR SHARE;
        IF FOUND THEN
            PERFORM 1 FROM SigningReasons r
            WHERE r.name = NEW.signingReason AND r.active > 0
              AND r.iValue & signer.signingPermissions <> 0
            FOR SHARE;
            reasonFound := FOUND;
            -- In a statement of its own: in READ COMMITTED it sees what a
            -- change that the row's read waited for did to the role.
            SELECT r.rolcanlogin, r.rolvaliduntil, r.rolvaliduntil < clock_timestamp()
            INTO canLogin, validUntil, expired
            FROM pg_roles r WHERE r.rolname = session_user;
        END IF;
        RAISE EXCEPTION USING ERRCODE = 'KV001';
    EXCEPTION WHEN SQLSTATE 'KV001' THEN
        NULL;
    END;
    IF signer.userId IS NULL THEN
        RAISE EXCEPTION 'A signature can be given in the signer''s own name only.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF signer.locked <> 0 THEN
        RAISE EXCEPTION 'Your account is locked: it can sign nothing until a user manager unlocks it.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NOT coalesce(canLogin, false) THEN
        RAISE EXCEPTION 'Your account may no longer sign in: it can sign nothing until a user manager lets it.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF expired THEN
        RAISE EXCEPTION 'Your account expired at %: it can sign nothing.', validUntil
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF signer.tempPassword <> 0 THEN
        RAISE EXCEPTION 'Your password was set by a user manager. Please change your password before you sign.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NOT reasonFound THEN
        RAISE EXCEPTION 'The signing reason "%" is not one that you may sign with.', NEW.signingReason
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NEW.signingTime IS NULL
       OR NEW.signingTime NOT BETWEEN serverClock() - interval '2 minutes'
                                  AND serverClock() + interval '2 minutes' THEN
        RAISE EXCEPTION 'The signing time % is more than two minutes from the server''s clock.',
                        NEW.signingTime
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    NEW.signerFirstName := signer.firstName;
    NEW.signerLastName := signer.lastName;
    NEW.signerMiddleName := signer.middleName;
    RETURN NEW;
END
$$;

-- A run or a calibration is stored in its storer's own name (the column named
-- by the argument). The client's hash covers it: a wrong one is refused.
CREATE FUNCTION checkRecorder() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF NOT sessionIsSuperuser()
       AND NOT EXISTS (SELECT 1 FROM UserAccounts u
                       WHERE u.userId = (to_jsonb(NEW) ->> TG_ARGV[0])::integer
                         AND u.loginName = session_user::text) THEN
        RAISE EXCEPTION 'A record can be stored in the storing user''s own name only.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER logins_audit_chain BEFORE INSERT ON Logins_audit
    FOR EACH ROW EXECUTE FUNCTION chainLoginsAudit();
CREATE TRIGGER logins_audit_failed BEFORE INSERT ON Logins_audit
    FOR EACH ROW EXECUTE FUNCTION countFailedLogins();
CREATE TRIGGER maintenance_audit_stamp BEFORE INSERT ON Maintenance_audit
    FOR EACH ROW EXECUTE FUNCTION stampMaintenanceAudit();
CREATE TRIGGER auditcomments_author BEFORE INSERT ON AuditComments
    FOR EACH ROW EXECUTE FUNCTION checkCommenter();
CREATE TRIGGER signeddocuments_signer BEFORE INSERT ON SignedDocuments
    FOR EACH ROW EXECUTE FUNCTION checkSigner();
CREATE TRIGGER documents_acquirer BEFORE INSERT ON Documents
    FOR EACH ROW EXECUTE FUNCTION checkRecorder('acquiredby');
CREATE TRIGGER calibrations_calibrator BEFORE INSERT ON Calibrations
    FOR EACH ROW EXECUTE FUNCTION checkRecorder('calibratedby');

REVOKE ALL ON FUNCTION groupRoleBits(text), writeAuditRow(), refuseAuditChange(),
    countFailedLogins(), sessionIsSuperuser(), serverClock(), streamText(text),
    loginsAuditHash(text, text, text, timestamp), maintenanceAuditHash(Maintenance_audit),
    auditCommentHash(AuditComments), chainLoginsAudit(), stampMaintenanceAudit(),
    checkCommenter(), checkSigner(), checkRecorder() FROM PUBLIC;

-- Creates the Korvalin database on a PostgreSQL 15 server (see README): roles,
-- tables, audit trails, views, functions, grants and the first administrator.
-- The audit rules, the raw data imports (with the large object rights of
-- -largeobjects.sql) and the account functions are in
-- korvalin-setup-triggers.sql, -rawdata.sql and -accounts.sql beside it.
--
-- Run it once, as a superuser, connected to any existing database:
--   psql -v ON_ERROR_STOP=1 -h HOST -U postgres -d postgres \
--        -v adminLogin=kvadmin -v adminPassword='...' -v systemPassword='...' \
--        -f korvalin-setup.sql
-- adminLogin     first administrator's login (lower-case letters, digits, "_";
--                default kvadmin)
-- adminPassword  first administrator's password; the first sign-in asks for a new one
--                (left out: a random one, printed at the end)
-- systemPassword password of the programs' internal role "vkdsystemuser"; it must
--                match "Database/SystemPassword" in the programs' kvcfg.ini
--                (left out: a random one, printed at the end)
-- userConnections  connections that one user's login may hold at once (default
--                10: each running program holds two, and one more while it
--                moves raw data)
-- workstations   workstations that run the programs (default 10); the internal
--                role may hold two connections for each
-- companyName, countryRegion  the company and country that reports print in
--                their header (left out: none)
--
-- The objects belong to the superuser that runs the script. Group roles and
-- the internal role are shared by the whole server and are reused when they
-- exist already; the database itself must not exist yet.

\set ON_ERROR_STOP on
\set QUIET on
\if :{?adminLogin}
\else
\set adminLogin kvadmin
\endif
\if :{?adminPassword}
\set adminPasswordGiven true
\else
-- No built-in administrator password: a random one, shown once at the end.
\set adminPasswordGiven false
SELECT left(encode(sha256(convert_to(gen_random_uuid()::text, 'UTF8')), 'hex'), 16) AS "adminPassword"
\gset
\endif
\if :{?systemPassword}
\set systemPasswordGiven true
\else
-- Every copy of the programs carries the same default: never the lab's.
\set systemPasswordGiven false
SELECT left(encode(sha256(convert_to(gen_random_uuid()::text || gen_random_uuid()::text, 'UTF8')),
                   'hex'), 24) AS "systemPassword"
\gset
\endif
\if :{?userConnections}
\else
\set userConnections 10
\endif
\if :{?workstations}
\else
\set workstations 10
\endif

-- The rights and role rules below were tried on this major version only.
SELECT current_setting('server_version_num')::integer / 10000 = 15 AS server_version_ok
\gset
\if :server_version_ok
\else
DO $$ BEGIN RAISE EXCEPTION 'The Korvalin database needs PostgreSQL 15; this server is version %.',
                            current_setting('server_version'); END $$;
\endif

SELECT :'adminLogin' ~ '^[a-z_][a-z0-9_]*$' AND octet_length(:'adminLogin') <= 63 AS admin_login_ok,
       lower(:'adminLogin') IN ('dbrole', 'viewdatarole', 'operaterole', 'signrole',
                                'calibraterole', 'viewauditrole', 'adminrole',
                                'backuprole', 'isystemrole', 'vkdsystemuser', 'rawdatarole',
                                'useradminrole', 'postgres')
           OR left(:'adminLogin', 3) = 'pg_' AS admin_login_reserved,
       EXISTS (SELECT 1 FROM pg_database WHERE datname = 'korvalin') AS database_exists,
       :'userConnections' ~ '^[1-9][0-9]{0,3}$' AND :'workstations' ~ '^[1-9][0-9]{0,3}$'
           AS connection_limits_ok
\gset
\if :admin_login_ok
\else
DO $$ BEGIN RAISE EXCEPTION 'adminLogin must be lower-case letters, digits and "_", starting with a letter or "_".'; END $$;
\endif
\if :admin_login_reserved
DO $$ BEGIN RAISE EXCEPTION 'adminLogin is a reserved role name.'; END $$;
\endif
\if :database_exists
DO $$ BEGIN RAISE EXCEPTION 'The database "korvalin" exists already: drop it first, or keep it.'; END $$;
\endif
\if :connection_limits_ok
\else
DO $$ BEGIN RAISE EXCEPTION 'userConnections and workstations must be whole numbers from 1 to 9999.'; END $$;
\endif

-- Cluster-wide roles -------------------------------------------------------

-- Values reach the DO blocks through custom settings of this session only.
SELECT set_config('korvalin.admin_login', :'adminLogin', false),
       set_config('korvalin.admin_password', :'adminPassword', false),
       set_config('korvalin.system_password', :'systemPassword', false),
       set_config('korvalin.user_connections', :'userConnections', false),
       set_config('korvalin.system_connections', (2 * :'workstations'::integer)::text, false)
       \gset discard_

DO $$
DECLARE
    groupRole text;
BEGIN
    FOREACH groupRole IN ARRAY ARRAY['dbrole', 'viewdatarole', 'operaterole', 'signrole',
                                     'calibraterole', 'viewauditrole', 'adminrole',
                                     'backuprole', 'isystemrole', 'rawdatarole',
                                     'useradminrole'] LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = groupRole) THEN
            EXECUTE format('CREATE ROLE %I NOLOGIN', groupRole);
        END IF;
    END LOOP;
    -- Owners that nobody signs in as or is a member of: rawdatarole owns the
    -- stored raw data, useradminrole the functions that manage user roles.
    ALTER ROLE rawdatarole NOLOGIN NOSUPERUSER NOCREATEROLE NOCREATEDB;
    ALTER ROLE useradminrole NOLOGIN NOSUPERUSER CREATEROLE NOCREATEDB;

    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vkdsystemuser') THEN
        CREATE ROLE vkdsystemuser LOGIN;
    END IF;
    EXECUTE format('ALTER ROLE vkdsystemuser LOGIN NOSUPERUSER NOCREATEROLE NOCREATEDB '
                   'INHERIT PASSWORD %L VALID UNTIL %L CONNECTION LIMIT %s',
                   current_setting('korvalin.system_password'), 'infinity',
                   current_setting('korvalin.system_connections'));

    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = current_setting('korvalin.admin_login')) THEN
        EXECUTE format('CREATE ROLE %I LOGIN', current_setting('korvalin.admin_login'));
    END IF;
    -- No user holds CREATEROLE: user managers change roles through the
    -- account functions only.
    EXECUTE format('ALTER ROLE %I LOGIN NOCREATEROLE INHERIT PASSWORD %L CONNECTION LIMIT %s',
                   current_setting('korvalin.admin_login'),
                   current_setting('korvalin.admin_password'),
                   current_setting('korvalin.user_connections'));
END
$$;

-- Every permission role carries the rights of dbrole; the internal role
-- holds its rights through isystemrole only.
GRANT dbrole TO viewdatarole, operaterole, signrole, calibraterole, viewauditrole,
                adminrole, backuprole;
GRANT isystemrole TO vkdsystemuser;
SELECT format('GRANT dbrole, viewdatarole, operaterole, signrole, calibraterole, '
              'viewauditrole, adminrole, backuprole TO %I', :'adminLogin') \gexec

SELECT set_config('korvalin.admin_password', '', false),
       set_config('korvalin.system_password', '', false) \gset discard_

-- The database ---------------------------------------------------------------

CREATE DATABASE korvalin TEMPLATE template0 ENCODING 'UTF8';
-- Rows carry timestamps without a zone and their digests contain dates
-- converted with the server's offset: a fixed zone keeps both unambiguous.
ALTER DATABASE korvalin SET TimeZone = 'UTC';
-- The programs' driver sends bound values inside the statement text, and the
-- server would log that text when a statement fails: signature keys with it.
ALTER DATABASE korvalin SET log_min_error_statement = panic;
-- The data browser reads every document at once; compiling that plan
-- (which the server's cost estimate asks for) takes longer than running it.
ALTER DATABASE korvalin SET jit = off;
REVOKE ALL ON DATABASE korvalin FROM PUBLIC;
GRANT CONNECT ON DATABASE korvalin TO dbrole, isystemrole;

\connect korvalin
\set QUIET on
SET client_min_messages = warning;
SET TimeZone = 'UTC';
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO dbrole, isystemrole;

-- Base tables ------------------------------------------------------------

-- The users' rows. Clients use the view Users, which hides other users'
-- signature keys.
CREATE TABLE UserAccounts (
    userId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    employeeId text,
    firstName text,
    lastName text,
    middleName text,
    email text,
    loginName text NOT NULL UNIQUE,
    jobTitle text,
    notes text,
    signatureKey text,
    active integer NOT NULL DEFAULT 1,
    locked integer NOT NULL DEFAULT 0,
    tempPassword integer NOT NULL DEFAULT 1,
    passwordExpiredDate date,
    permissions integer NOT NULL DEFAULT 0,
    signingPermissions integer NOT NULL DEFAULT 0
);

CREATE TABLE Methods (
    methodId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    methodName text,
    onsetThreshold integer,
    singleThreshold integer,
    clearThreshold integer,
    startTemperature real,
    stopTemperature real,
    heatingRate real,
    active integer NOT NULL DEFAULT 1,
    hash text
);

CREATE TABLE Calibrations (
    calibrationId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    deviceSerial integer,
    deviceName text,
    firmwareRev integer,
    firmwareBuiltDate text,
    c_exposure integer,
    c_offsetY integer,
    c_offsetX integer,
    c_height integer,
    c_width integer,
    c_top integer,
    c_bottom integer,
    c_lleft integer,
    c_lright integer,
    c_cleft integer,
    c_cright integer,
    c_rleft integer,
    c_rright integer,
    c_calDate integer,
    t_offset integer,
    t_gain integer,
    t_a0 real,
    t_a1 real,
    t_a2 real,
    t_f0 integer,
    t_f1 integer,
    t_f2 integer,
    t_calDate integer,
    calibratedTime date,
    calibratedBy integer,
    hash text
);
CREATE INDEX calibrations_deviceserial ON Calibrations (deviceSerial, calibrationId);

CREATE TABLE Documents (
    docId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    dataId integer,
    batch text,
    chemical text,
    methodId integer,
    calibrationId integer,
    notes text,
    fileName text,
    contentId oid,
    acquiredBy integer,
    acquiredTime timestamp,
    locked integer NOT NULL DEFAULT 0,
    leftOnset real,
    leftSingle real,
    leftClear real,
    centerOnset real,
    centerSingle real,
    centerClear real,
    rightOnset real,
    rightSingle real,
    rightClear real,
    leftPlotImg bytea,
    leftOnsetImg bytea,
    leftSingleImg bytea,
    leftClearImg bytea,
    centerPlotImg bytea,
    centerOnsetImg bytea,
    centerSingleImg bytea,
    centerClearImg bytea,
    rightPlotImg bytea,
    rightOnsetImg bytea,
    rightSingleImg bytea,
    rightClearImg bytea,
    uGroup integer NOT NULL DEFAULT 0,
    hash text
);

CREATE TABLE SignedDocuments (
    signedDocId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    docId integer NOT NULL REFERENCES Documents (docId),
    signerId integer,
    signerFirstName text,
    signerLastName text,
    signerMiddleName text,
    signingTime timestamp,
    signingReason text,
    comments text,
    docHMAC text
);
CREATE INDEX signeddocuments_docid ON SignedDocuments (docId, signingTime);

CREATE TABLE SigningReasons (
    reasonId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name text NOT NULL UNIQUE,
    iValue integer,
    iOrder integer,
    active integer NOT NULL DEFAULT 1
);

CREATE TABLE SystemConfig (
    systemCfgId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    schemaRevision integer,
    companyName text,
    countryRegion text,
    companyLogo bytea,
    minUsernameLen integer,
    pwdStrength integer,
    pwdExpiredAfter integer,
    maxLoginAttempt integer,
    inactivityTimeout integer,
    reportShowCompany integer,
    reportShowCountry integer,
    reportShowLogo integer,
    reportShowPrintedBy integer,
    reportShowPrintedTimestamp integer
);

-- Audit tables that the library writes itself ----------------------------

CREATE TABLE Logins_audit (
    auditId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    loginName text,
    source text,
    action text,
    eventTime timestamp,
    successful boolean,
    failedAttempts integer,
    comments text,
    hash text
);
-- By digest, so that a login of any length gets its row.
CREATE INDEX logins_audit_login ON Logins_audit (md5(lower(loginName)), auditId);
-- Held while a login row is chained to its predecessor: no user may lock it.
CREATE TABLE LoginsAuditChain (chain boolean PRIMARY KEY);

CREATE TABLE Maintenance_audit (
    auditId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    loginName text,
    action text,
    target text,
    eventTime timestamp,
    flag integer,
    fileLocation text,
    notes text,
    hash text
);

CREATE TABLE AuditComments (
    commentId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    auditTable text,
    auditId integer,
    commentedBy text,
    commentedTime timestamp,
    comments text,
    hash text
);
CREATE INDEX auditcomments_row ON AuditComments (auditTable, auditId);

-- Audit twins filled by the server ---------------------------------------

-- Each twin has its base table's columns, with digests in place of secrets
-- and images, plus the audit header.
CREATE TABLE Users_audit (LIKE UserAccounts);
CREATE TABLE Methods_audit (LIKE Methods);
CREATE TABLE Calibrations_audit (LIKE Calibrations);
CREATE TABLE Documents_audit (LIKE Documents);
CREATE TABLE SignedDocuments_audit (LIKE SignedDocuments);
CREATE TABLE SigningReasons_audit (LIKE SigningReasons);
CREATE TABLE SystemConfig_audit (LIKE SystemConfig);

ALTER TABLE Documents_audit
    ALTER COLUMN locked DROP NOT NULL, ALTER COLUMN locked DROP DEFAULT,
    ALTER COLUMN uGroup DROP NOT NULL, ALTER COLUMN uGroup DROP DEFAULT,
    ALTER COLUMN leftPlotImg TYPE text, ALTER COLUMN leftOnsetImg TYPE text,
    ALTER COLUMN leftSingleImg TYPE text, ALTER COLUMN leftClearImg TYPE text,
    ALTER COLUMN centerPlotImg TYPE text, ALTER COLUMN centerOnsetImg TYPE text,
    ALTER COLUMN centerSingleImg TYPE text, ALTER COLUMN centerClearImg TYPE text,
    ALTER COLUMN rightPlotImg TYPE text, ALTER COLUMN rightOnsetImg TYPE text,
    ALTER COLUMN rightSingleImg TYPE text, ALTER COLUMN rightClearImg TYPE text;
ALTER TABLE Users_audit
    ALTER COLUMN loginName DROP NOT NULL,
    ALTER COLUMN active DROP NOT NULL, ALTER COLUMN locked DROP NOT NULL,
    ALTER COLUMN tempPassword DROP NOT NULL, ALTER COLUMN permissions DROP NOT NULL,
    ALTER COLUMN signingPermissions DROP NOT NULL,
    ADD COLUMN uGroups integer;
ALTER TABLE Methods_audit ALTER COLUMN active DROP NOT NULL, ALTER COLUMN active DROP DEFAULT;
ALTER TABLE SigningReasons_audit
    ALTER COLUMN active DROP NOT NULL, ALTER COLUMN active DROP DEFAULT,
    ALTER COLUMN name DROP NOT NULL;
ALTER TABLE SignedDocuments_audit ALTER COLUMN docId DROP NOT NULL;

DO $$
DECLARE
    twin text;
BEGIN
    FOREACH twin IN ARRAY ARRAY['Users_audit', 'Methods_audit', 'Calibrations_audit', 'Documents_audit',
                                'SignedDocuments_audit', 'SigningReasons_audit',
                                'SystemConfig_audit'] LOOP
        EXECUTE format('ALTER TABLE %I
                            ADD COLUMN auditId integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                            ADD COLUMN action text NOT NULL,
                            ADD COLUMN modifierLogin text NOT NULL,
                            ADD COLUMN flag integer NOT NULL DEFAULT 0,
                            ADD COLUMN eventTime timestamp NOT NULL', lower(twin));
    END LOOP;
END
$$;

CREATE INDEX documents_audit_docid ON Documents_audit (docId);
CREATE INDEX calibrations_audit_calibrationid ON Calibrations_audit (calibrationId);
CREATE INDEX users_audit_userid ON Users_audit (userId, auditId);

-- Audit trails and the rules of who writes in whose name ---------------------

\ir korvalin-setup-triggers.sql
\ir korvalin-setup-rawdata.sql

-- Users: the view every client reads and writes ---------------------------

-- A signature key is shown to its owner only: whoever reads it can sign in
-- the owner's name.
CREATE VIEW Users WITH (security_barrier) AS
SELECT userId, employeeId, firstName, lastName, middleName, email, loginName, jobTitle,
       notes,
       CASE WHEN loginName = session_user::text THEN signatureKey END AS signatureKey,
       active, locked, tempPassword, passwordExpiredDate, permissions, signingPermissions
FROM UserAccounts;

ALTER VIEW Users ALTER COLUMN active SET DEFAULT 1;
ALTER VIEW Users ALTER COLUMN locked SET DEFAULT 0;
ALTER VIEW Users ALTER COLUMN tempPassword SET DEFAULT 1;
ALTER VIEW Users ALTER COLUMN permissions SET DEFAULT 0;
ALTER VIEW Users ALTER COLUMN signingPermissions SET DEFAULT 0;

-- A row for a role that exists already makes it a user's only when the role
-- is one that the system could have made (checkPlainRole, with the account
-- functions): never a role in use elsewhere on the server.
CREATE FUNCTION insertUser() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM checkPlainRole(NEW.loginName);
    INSERT INTO UserAccounts (employeeId, firstName, lastName, middleName, email, loginName,
                              jobTitle, notes, signatureKey, active, locked, tempPassword,
                              passwordExpiredDate, permissions, signingPermissions)
    VALUES (NEW.employeeId, NEW.firstName, NEW.lastName, NEW.middleName, NEW.email,
            NEW.loginName, NEW.jobTitle, NEW.notes, NEW.signatureKey, NEW.active, NEW.locked,
            NEW.tempPassword, NEW.passwordExpiredDate, NEW.permissions, NEW.signingPermissions)
    RETURNING userId INTO NEW.userId;
    RETURN NEW;
END
$$;

-- Only the columns that the statement changed are written, each over the
-- row as it is now: another manager's change to another column of the same
-- user, committed meanwhile, stays. A key the writer could not see arrives
-- as NULL and is left as it is. A user's id and login name never change:
-- the login's rights, key and signatures stay with the person. A temporary
-- password stays temporary whatever is written (superusers aside): only the
-- user's own password change (changeOwnPassword) ends it. The row is taken in
-- the order of every account change (takeUserAccount): a change that takes
-- Manage Users away waits for the user manager guard before it writes the
-- row, and the last user manager keeps it.
CREATE FUNCTION updateUser() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF NEW.userId IS DISTINCT FROM OLD.userId OR NEW.loginName IS DISTINCT FROM OLD.loginName THEN
        RAISE EXCEPTION 'A user''s id and login name cannot be changed.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM takeUserAccount(OLD.loginName, NEW.permissions IS DISTINCT FROM OLD.permissions
                                           AND coalesce(NEW.permissions, 0) & 32 = 0);
    UPDATE UserAccounts SET
        employeeId = CASE WHEN NEW.employeeId IS DISTINCT FROM OLD.employeeId
            THEN NEW.employeeId ELSE employeeId END,
        firstName = CASE WHEN NEW.firstName IS DISTINCT FROM OLD.firstName
            THEN NEW.firstName ELSE firstName END,
        lastName = CASE WHEN NEW.lastName IS DISTINCT FROM OLD.lastName
            THEN NEW.lastName ELSE lastName END,
        middleName = CASE WHEN NEW.middleName IS DISTINCT FROM OLD.middleName
            THEN NEW.middleName ELSE middleName END,
        email = CASE WHEN NEW.email IS DISTINCT FROM OLD.email
            THEN NEW.email ELSE email END,
        jobTitle = CASE WHEN NEW.jobTitle IS DISTINCT FROM OLD.jobTitle
            THEN NEW.jobTitle ELSE jobTitle END,
        notes = CASE WHEN NEW.notes IS DISTINCT FROM OLD.notes
            THEN NEW.notes ELSE notes END,
        signatureKey = CASE WHEN NEW.signatureKey IS DISTINCT FROM OLD.signatureKey
            THEN NEW.signatureKey ELSE signatureKey END,
        active = CASE WHEN NEW.active IS DISTINCT FROM OLD.active
            THEN NEW.active ELSE active END,
        locked = CASE WHEN NEW.locked IS DISTINCT FROM OLD.locked
            THEN NEW.locked ELSE locked END,
        tempPassword = CASE WHEN NEW.tempPassword IS DISTINCT FROM OLD.tempPassword
                                 AND (NEW.tempPassword <> 0 OR tempPassword = 0
                                      OR sessionIsSuperuser())
            THEN NEW.tempPassword ELSE tempPassword END,
        passwordExpiredDate = CASE WHEN NEW.passwordExpiredDate IS DISTINCT FROM OLD.passwordExpiredDate
            THEN NEW.passwordExpiredDate ELSE passwordExpiredDate END,
        permissions = CASE WHEN NEW.permissions IS DISTINCT FROM OLD.permissions
            THEN NEW.permissions ELSE permissions END,
        signingPermissions = CASE WHEN NEW.signingPermissions IS DISTINCT FROM OLD.signingPermissions
            THEN NEW.signingPermissions ELSE signingPermissions END
    WHERE userId = OLD.userId;
    RETURN NEW;
END
$$;

CREATE TRIGGER users_insert INSTEAD OF INSERT ON Users
    FOR EACH ROW EXECUTE FUNCTION insertUser();
CREATE TRIGGER users_update INSTEAD OF UPDATE ON Users
    FOR EACH ROW EXECUTE FUNCTION updateUser();
REVOKE ALL ON FUNCTION insertUser(), updateUser() FROM PUBLIC;

-- Views of the data browser --------------------------------------------------

CREATE VIEW vDocuments AS
SELECT d.docId, d.acquiredTime, d.acquiredBy AS acquiredByUserId,
       u.firstName AS acquiredByFirstName, u.lastName AS acquiredByLastName, d.uGroup,
       d.chemical, d.batch, c.deviceName, c.deviceSerial, d.notes, d.methodId,
       m.startTemperature, m.stopTemperature, m.heatingRate, m.onsetThreshold,
       m.singleThreshold, m.clearThreshold, d.calibrationId, c.calibratedTime,
       d.leftOnset, d.leftSingle, d.leftClear, d.centerOnset, d.centerSingle, d.centerClear,
       d.rightOnset, d.rightSingle, d.rightClear,
       (SELECT s.signedDocId FROM SignedDocuments s WHERE s.docId = d.docId
        ORDER BY s.signingTime DESC, s.signedDocId DESC LIMIT 1) AS signedDocId,
       d.locked, d.contentId, d.hash
FROM Documents d
LEFT JOIN UserAccounts u ON u.userId = d.acquiredBy
LEFT JOIN Methods m ON m.methodId = d.methodId
LEFT JOIN Calibrations c ON c.calibrationId = d.calibrationId;

CREATE VIEW vSignedDocuments AS
SELECT s.signedDocId, s.signingTime, s.signerId, s.signerFirstName, s.signerLastName,
       s.signerMiddleName, s.signingReason, s.docId, d.chemical, d.batch, d.notes AS docNotes,
       d.uGroup, s.comments, s.docHMAC
FROM SignedDocuments s
LEFT JOIN Documents d ON d.docId = s.docId;

-- Account functions ----------------------------------------------------------

-- The connections that one user's login may hold at once, as the set-up was told.
SELECT format('CREATE FUNCTION userConnectionLimit() RETURNS integer LANGUAGE sql IMMUTABLE '
              'SET search_path = pg_catalog, pg_temp AS %L',
              format('SELECT %s', :'userConnections'::integer)) \gexec

\ir korvalin-setup-accounts.sql

-- Rights ---------------------------------------------------------------------

-- Every user: the look-ups of storing a run and of the calibration in force.
GRANT SELECT ON Users, SystemConfig, SigningReasons, Methods, Calibrations TO dbrole;
-- View Data
GRANT SELECT ON Documents, SignedDocuments, vDocuments, vSignedDocuments TO viewdatarole;
-- Operate
GRANT INSERT ON Documents, Methods TO operaterole;
GRANT SELECT (docId) ON Documents TO operaterole;
-- Sign
GRANT INSERT ON SignedDocuments TO signrole;
-- Signers lock and unlock documents: the lock is the one column of a document they change.
GRANT SELECT (docId), UPDATE (locked) ON Documents TO signrole;
-- Calibrate
GRANT INSERT ON Calibrations TO calibraterole;
-- View Audit Logs
GRANT SELECT ON Users_audit, Methods_audit, Calibrations_audit, Documents_audit,
    SignedDocuments_audit, SigningReasons_audit, SystemConfig_audit, Logins_audit,
    Maintenance_audit, AuditComments TO viewauditrole;
GRANT INSERT ON AuditComments TO viewauditrole;
-- Manage Users
GRANT INSERT, UPDATE ON Users, SigningReasons TO adminrole;
GRANT UPDATE ON SystemConfig TO adminrole;
-- Administrators run backups and restores from the management tool, whose
-- user editor never offers Back Up: they record them as Back Up members do.
GRANT INSERT ON Maintenance_audit TO adminrole;
GRANT SELECT (auditId) ON Maintenance_audit TO adminrole;
-- Back Up
GRANT INSERT ON Maintenance_audit TO backuprole;
GRANT SELECT (auditId) ON Maintenance_audit TO backuprole;
-- The programs' internal role
GRANT SELECT, INSERT ON Logins_audit TO isystemrole;
GRANT SELECT ON SystemConfig, Documents_audit, Calibrations_audit TO isystemrole;
GRANT INSERT ON AuditComments, Maintenance_audit TO isystemrole;
GRANT SELECT (commentId, commentedTime) ON AuditComments TO isystemrole;
GRANT SELECT (auditId) ON Maintenance_audit TO isystemrole;

-- Seed rows ----------------------------------------------------------------

-- The company name and country that reports print in their header; no program
-- writes them (left out: none).
\if :{?companyName}
\else
\set companyName ''
\endif
\if :{?countryRegion}
\else
\set countryRegion ''
\endif
INSERT INTO SystemConfig (schemaRevision, minUsernameLen, pwdStrength, pwdExpiredAfter,
                          maxLoginAttempt, inactivityTimeout, reportShowCompany,
                          reportShowCountry, reportShowLogo, reportShowPrintedBy,
                          reportShowPrintedTimestamp, companyName, countryRegion)
VALUES (2, 4, 2, 90, 3, 15, 1, 0, 1, 1, 1,
        NULLIF(:'companyName', ''), NULLIF(:'countryRegion', ''));

INSERT INTO SigningReasons (name, iValue, iOrder, active) VALUES ('Approved', 1, 1, 1);

-- The key is stored in its encoded form: 32 hexadecimal digits, reversed.
INSERT INTO UserAccounts (firstName, lastName, loginName, signatureKey, active, locked,
                          tempPassword, permissions, signingPermissions)
VALUES ('System', 'Administrator', :'adminLogin',
        reverse(left(encode(sha256(convert_to(gen_random_uuid()::text || gen_random_uuid()::text,
                                              'UTF8')), 'hex'), 32)),
        1, 0, 1, 127, 1);

\echo 'The database "korvalin" is ready; first administrator:' :adminLogin
\if :adminPasswordGiven
\else
\echo 'Generated first password (to be changed at the first sign-in):' :adminPassword
\endif
\if :systemPasswordGiven
\else
\echo 'Generated system password (set it as Database/SystemPassword in kvcfg.ini beside the programs):' :systemPassword
\endif

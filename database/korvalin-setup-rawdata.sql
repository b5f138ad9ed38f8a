-- Part of korvalin-setup.sql (included by it, never run alone): raw data files
-- on their way into the database. An import belongs to rawdatarole from the
-- moment it exists and is written through the functions below only, so no
-- user ever holds a descriptor that could write it, before its document is
-- stored or after. Until a document takes it, its importer alone may read it
-- or discard it; nobody else can reach it at all.

CREATE TABLE RawDataImports (
    contentId oid PRIMARY KEY,
    importer text NOT NULL
);
CREATE INDEX rawdataimports_importer ON RawDataImports (importer);

-- Raises unless contentId is an import of the session's login that no
-- document has taken yet, and holds its row until the transaction ends. A
-- store deletes that row, so the two take turns: a write that waited for a
-- store finds no row (or, in a snapshot older than the store, fails), and a
-- store waits for a write in progress. Nothing acts on a stored object.
CREATE FUNCTION checkOwnRawData(contentId oid) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM 1 FROM RawDataImports i
    WHERE i.contentId = checkOwnRawData.contentId AND i.importer = session_user::text
    FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'The raw data % is not an import of yours.', contentId
            USING ERRCODE = 'insufficient_privilege';
    END IF;
END
$$;

-- A new, empty import of the session's login. Its id exists before the
-- document row, whose hash covers it.
CREATE FUNCTION createRawData() RETURNS oid
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    newId oid;
BEGIN
    newId := lo_create(0);
    EXECUTE format('GRANT SELECT ON LARGE OBJECT %s TO %I', newId, session_user);
    INSERT INTO RawDataImports (contentId, importer) VALUES (newId, session_user);
    RETURN newId;
END
$$;

-- Appends chunk to the session's own import: startByte must be where the
-- import ends now, so that every byte of an import was sent (a backup reads
-- every byte of an object, holes included), and an import ends at 2 GiB.
CREATE FUNCTION writeRawData(contentId oid, startByte bigint, chunk bytea) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    fd integer;
    endByte bigint;
BEGIN
    PERFORM checkOwnRawData(contentId);
    IF startByte IS NULL OR chunk IS NULL THEN
        RAISE EXCEPTION 'Invalid raw data chunk.' USING ERRCODE = 'invalid_parameter_value';
    END IF;
    -- Opened for writing, the object shows every committed write, whatever
    -- the transaction's snapshot.
    fd := lo_open(contentId, 131072);
    endByte := lo_lseek64(fd, 0, 2);
    IF startByte <> endByte THEN
        RAISE EXCEPTION 'The raw data % is written in order: its next piece starts at byte %, not at byte %.',
                        contentId, endByte, startByte
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF endByte + length(chunk) > 2147483648 THEN
        RAISE EXCEPTION 'A raw data file can be 2 GiB (2147483648 bytes) at most.'
            USING ERRCODE = 'program_limit_exceeded';
    END IF;
    PERFORM lowrite(fd, chunk);
    PERFORM lo_close(fd);
    RETURN length(chunk);
END
$$;

-- Removes the session's own import that no document took (a failed store).
-- Only what this call's own delete removed is unlinked: an import that a
-- store took meanwhile stays with its document.
CREATE FUNCTION discardRawData(contentId oid) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    removed oid;
BEGIN
    DELETE FROM RawDataImports i
    WHERE i.contentId = discardRawData.contentId AND i.importer = session_user::text
    RETURNING i.contentId INTO removed;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'The raw data % is not an import of yours.', contentId
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    PERFORM lo_unlink(removed);
    RETURN true;
END
$$;

-- A raw data object as a store leaves it: read-only for the roles whose work
-- reads it (View Data, Sign), and nobody else's, its importer's included. It
-- acts as the owner of the raw data, which the object must belong to.
CREATE FUNCTION keepStoredRawData(contentId oid) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    grantee text;
BEGIN
    FOR grantee IN SELECT DISTINCT CASE WHEN a.grantee = 0 THEN 'PUBLIC'
                                        ELSE quote_ident(r.rolname) END
                   FROM pg_largeobject_metadata m
                   CROSS JOIN LATERAL aclexplode(m.lomacl) a
                   LEFT JOIN pg_roles r ON r.oid = a.grantee
                   WHERE m.oid = keepStoredRawData.contentId AND a.grantee <> m.lomowner LOOP
        EXECUTE format('REVOKE ALL ON LARGE OBJECT %s FROM %s', contentId, grantee);
    END LOOP;
    EXECUTE format('GRANT SELECT ON LARGE OBJECT %s TO viewdatarole, signrole', contentId);
END
$$;

-- The imports that login left behind, when a user manager drops the role or
-- takes it over: removed, but for one that a stored run refers to (a
-- superuser's repair or restore can leave such a row), which stays as the
-- store leaves raw data. Only an import as createRawData made it, owned by
-- rawdatarole, is acted on. A wait for the rows that runs out names whoever
-- holds them (an import being written in an open transaction).
CREATE FUNCTION removeRawDataImports(login text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    leftover oid;
BEGIN
    FOR leftover IN DELETE FROM RawDataImports i WHERE i.importer = login
                    RETURNING i.contentId LOOP
        CONTINUE WHEN NOT EXISTS (SELECT 1 FROM pg_largeobject_metadata m
                                  WHERE m.oid = leftover AND m.lomowner = 'rawdatarole'::regrole);
        IF EXISTS (SELECT 1 FROM Documents d WHERE d.contentId = leftover) THEN
            PERFORM keepStoredRawData(leftover);
        ELSE
            PERFORM lo_unlink(leftover);
        END IF;
    END LOOP;
EXCEPTION WHEN lock_not_available THEN
    PERFORM refuseHeld(format('The raw data imports of %s', login), 'RawDataImports',
                       ARRAY(SELECT i.xmax FROM RawDataImports i WHERE i.importer = login));
    RAISE;
END
$$;

-- A document takes its importer's own import: from then on it is read-only
-- for the roles whose work reads it (View Data, Sign) and nobody can change
-- or remove it. Superusers (repairs, restores) may refer to any object. The
-- delete takes the import's row, so a write or discard in progress ends first.
CREATE FUNCTION takeRawData() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF coalesce(NEW.contentId, 0) = 0 THEN
        RETURN NEW;
    END IF;
    DELETE FROM RawDataImports i
    WHERE i.contentId = NEW.contentId
      AND (i.importer = session_user::text OR sessionIsSuperuser());
    IF FOUND THEN
        PERFORM keepStoredRawData(NEW.contentId);
    ELSIF NOT sessionIsSuperuser() THEN
        RAISE EXCEPTION 'The raw data % is not a newly imported file of yours.', NEW.contentId
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER documents_rawdata BEFORE INSERT ON Documents
    FOR EACH ROW EXECUTE FUNCTION takeRawData();

GRANT USAGE ON SCHEMA public TO rawdatarole;
GRANT SELECT, INSERT, DELETE ON RawDataImports TO rawdatarole;
GRANT SELECT (contentId) ON Documents TO rawdatarole;
-- Locking a row takes a right to update it; no function updates one.
GRANT UPDATE (contentId) ON RawDataImports TO rawdatarole;
REVOKE ALL ON FUNCTION checkOwnRawData(oid), createRawData(), writeRawData(oid, bigint, bytea),
    discardRawData(oid), keepStoredRawData(oid), removeRawDataImports(text), takeRawData()
    FROM PUBLIC;
GRANT EXECUTE ON FUNCTION checkOwnRawData(oid) TO rawdatarole;
ALTER FUNCTION createRawData() OWNER TO rawdatarole;
ALTER FUNCTION writeRawData(oid, bigint, bytea) OWNER TO rawdatarole;
ALTER FUNCTION discardRawData(oid) OWNER TO rawdatarole;
ALTER FUNCTION keepStoredRawData(oid) OWNER TO rawdatarole;
ALTER FUNCTION removeRawDataImports(text) OWNER TO rawdatarole;
GRANT EXECUTE ON FUNCTION createRawData(), writeRawData(oid, bigint, bytea), discardRawData(oid)
    TO dbrole;
GRANT EXECUTE ON FUNCTION removeRawDataImports(text), keepStoredRawData(oid) TO useradminrole;

\ir korvalin-setup-largeobjects.sql

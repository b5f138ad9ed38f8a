-- Part of korvalin-setup.sql (included by it, never run alone), which the
-- restore also runs on every database it restores: users make no large
-- objects of their own, so the raw data imports are the only way a user's
-- bytes become one. The server lets every role create and write large
-- objects; here only the owner of the raw data may, for the import functions.
-- Reading stays open: the programs export as the signed-in user.
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_create(oid), pg_catalog.lo_creat(integer),
    pg_catalog.lo_from_bytea(oid, bytea), pg_catalog.lo_put(oid, bigint, bytea),
    pg_catalog.lowrite(integer, bytea), pg_catalog.lo_truncate(integer, integer),
    pg_catalog.lo_truncate64(integer, bigint) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION pg_catalog.lo_create(oid), pg_catalog.lowrite(integer, bytea)
    TO rawdatarole;

-- The two tables of the engine's database mode. Load them once, before the first producer:
--   psql "$DSN" -f engine/postgres/schema.sql

-- The job queue: "new" rows wait, "queued" rows were claimed by a consumer.
CREATE TABLE IF NOT EXISTS gmaps_jobs (
  id TEXT PRIMARY KEY,
  priority INTEGER NOT NULL,
  payload_type TEXT NOT NULL,
  payload BYTEA NOT NULL,
  created_at TIMESTAMPTZ NOT NULL,
  status TEXT NOT NULL
);

-- The claim reads only waiting rows, in claim order, however many finished rows the table holds.
CREATE INDEX IF NOT EXISTS gmaps_jobs_claim ON gmaps_jobs (priority, created_at) WHERE status = 'new';

-- One row a place.
CREATE TABLE IF NOT EXISTS results (
  id BIGSERIAL PRIMARY KEY,
  data JSONB NOT NULL
);

-- A place is kept once for each query that found it, even when a job runs twice (a consumer that
-- stopped gives its unfinished jobs back, and one of them may have sent its place already).
CREATE UNIQUE INDEX IF NOT EXISTS results_place ON results ((
  COALESCE(NULLIF(data->>'data_id', ''), NULLIF(data->>'cid', ''), NULLIF(data->>'place_id', ''),
           data->>'link')), (data->>'input_id'));

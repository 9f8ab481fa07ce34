#include "record/PostgresSchema.h"

#include <algorithm>
#include <iterator>

#include "items/RangeRules.h"
#include "record/PostgresQuery.h"
#include "record/PostgresTransaction.h"
#include "record/RecordTypes.h"
#include "record/ValueForm.h"
#include "text/TextCodec.h"

namespace record::postgresschema {
namespace {

// Holds off a second station's migration until the first one's transaction has ended.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(5850054419613631570)";

// Steps are never edited once released: a database at version N was made by steps 1..N as
// they stand here. Times are ISO texts (see UtcTime.h), as in the file record.
constexpr const char* kSteps[] = {
    // 1: jobs, their values, the counters per station (see the file record for `counted`
    // and `reset_after`) and the line's identity pool: a range per item with its next
    // position, the values failed or stopped jobs gave back, and the values stations hold
    // for a job about to begin. One station's jobs are listed through jobs_by_station.
    R"sql(
      CREATE TABLE jobs(
        id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        station text NOT NULL,
        kind text NOT NULL CHECK(kind IN ('write', 'read')),
        started text NOT NULL,
        finished text,
        result text CHECK(result IN ('pass', 'fail', 'aborted', 'interrupted')),
        elapsed_ms bigint,
        detail text NOT NULL DEFAULT '',
        recovered boolean NOT NULL DEFAULT false,
        counted boolean NOT NULL DEFAULT false);
      CREATE TABLE job_values(
        job bigint NOT NULL REFERENCES jobs(id),
        item text NOT NULL CHECK(item IN ('sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei')),
        value text NOT NULL,
        source text NOT NULL CHECK(source IN ('input', 'auto', 'file')),
        state text NOT NULL CHECK(state IN ('reserved', 'written')),
        note text NOT NULL DEFAULT '' CHECK(note IN ('', 'rewrite', 'rework')),
        pooled boolean NOT NULL DEFAULT false,
        PRIMARY KEY(job, item));
      CREATE INDEX job_values_by_value ON job_values(value, item);
      CREATE INDEX jobs_without_result ON jobs(station, id) WHERE result IS NULL;
      CREATE INDEX jobs_by_station ON jobs(station, id);
      CREATE TABLE counters(
        station text PRIMARY KEY,
        passed bigint NOT NULL DEFAULT 0,
        failed bigint NOT NULL DEFAULT 0,
        total bigint NOT NULL DEFAULT 0,
        reset_after bigint NOT NULL DEFAULT 0);
      CREATE TABLE pool(
        item text PRIMARY KEY CHECK(item IN ('sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei')),
        start_value text NOT NULL,
        end_value text NOT NULL,
        size bigint NOT NULL CHECK(size >= 1),
        next_pos bigint NOT NULL DEFAULT 0 CHECK(next_pos >= 0 AND next_pos <= size));
      CREATE TABLE pool_returned(
        id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        item text NOT NULL REFERENCES pool(item),
        value text NOT NULL,
        returned text NOT NULL,
        UNIQUE(item, value));
      CREATE TABLE pool_held(
        item text NOT NULL REFERENCES pool(item),
        value text NOT NULL,
        station text NOT NULL,
        taken text NOT NULL,
        PRIMARY KEY(item, value));
      CREATE INDEX pool_held_by_station ON pool_held(station);
    )sql",
    // 2: the issued values, one row per item and value, so that the database itself refuses
    // a value to a second holding job (filled after the stored values are rewritten in
    // their normal form; a passed holder wins, then the newest); and the stations by name,
    // each with the number its session's advisory lock is taken on.
    R"sql(
      CREATE TABLE issued(
        item text NOT NULL CHECK(item IN ('sn', 'wifi_mac', 'bt_mac', 'lan_mac', 'imei')),
        value text NOT NULL,
        job bigint NOT NULL REFERENCES jobs(id),
        PRIMARY KEY(item, value));
      CREATE INDEX issued_by_job ON issued(job);
      INSERT INTO issued(item, value, job)
        SELECT DISTINCT ON (v.item, v.value) v.item, v.value, v.job FROM job_values v JOIN jobs j ON j.id = v.job
        WHERE j.kind = 'write' AND (j.result IS NULL OR j.result IN ('pass', 'interrupted'))
        ORDER BY v.item, v.value, j.result IS NOT DISTINCT FROM 'pass' DESC, j.id DESC;
      CREATE TABLE stations(
        name text PRIMARY KEY,
        lock_key integer GENERATED ALWAYS AS IDENTITY UNIQUE);
      INSERT INTO stations(name) SELECT station FROM jobs UNION SELECT station FROM pool_held;
    )sql",
    // 3: the calls a station makes for every device, each one statement on the server so that
    // it costs one round trip. Errors a station reports as they are carry their own SQLSTATE
    // (class QX) and name the item in the message.
    //
    // pool_value_at is the one place the server counts a range out: the value `pos` steps
    // after `start_value`, as RangeValueAt counts it (a MAC as one 48-bit hex number, an IMEI
    // by its 14-digit body, a range set with 15 digits giving each body its check digit,
    // other items by their decimal digits taken together, other characters staying put; at
    // most 18 digits); NULL where RangeValueAt has nothing. imei_body, pool_value_is_valid
    // and pool_normal_value follow ImeiBody, ValueProblem and NormalValue for the values a
    // pool holds. A later step that counts or checks an item another way replaces these
    // functions alone.
    R"sql(
      CREATE FUNCTION imei_check_digit(body text) RETURNS integer
      LANGUAGE plpgsql IMMUTABLE STRICT AS $$
      DECLARE
        total integer := 0;
        digit integer;
      BEGIN
        -- From the right: the last digit of the body and every second one before it doubled.
        FOR i IN 0..length(body) - 1 LOOP
          digit := ascii(substr(body, length(body) - i, 1)) - 48;
          IF i % 2 = 0 THEN
            digit := digit * 2;
            IF digit >= 10 THEN digit := digit / 10 + digit % 10; END IF;
          END IF;
          total := total + digit;
        END LOOP;
        RETURN (10 - total % 10) % 10;
      END $$;

      CREATE FUNCTION imei_body(imei text) RETURNS text
      LANGUAGE sql IMMUTABLE STRICT AS $$
        SELECT CASE WHEN imei ~ '^[0-9]{14}$' THEN imei
                    WHEN imei ~ '^[0-9]{15}$' AND right(imei, 1)::integer = imei_check_digit(left(imei, 14))
                    THEN left(imei, 14) END
      $$;

      CREATE FUNCTION pool_count_digits(start_value text, pos bigint) RETURNS text
      LANGUAGE plpgsql IMMUTABLE STRICT AS $$
      DECLARE
        digits text := '';
        number numeric;
        counted text;
        shown text := '';
        next_digit integer := 1;
        c text;
      BEGIN
        FOR i IN 1..length(start_value) LOOP
          c := substr(start_value, i, 1);
          IF ascii(c) BETWEEN 48 AND 57 THEN digits := digits || c; END IF;
        END LOOP;
        IF digits = '' OR length(digits) > 18 OR pos < 0 THEN RETURN NULL; END IF;
        number := digits::numeric + pos;
        IF number >= 10::numeric ^ length(digits) THEN RETURN NULL; END IF;
        counted := lpad(number::text, length(digits), '0');
        FOR i IN 1..length(start_value) LOOP
          c := substr(start_value, i, 1);
          IF ascii(c) BETWEEN 48 AND 57 THEN
            c := substr(counted, next_digit, 1);
            next_digit := next_digit + 1;
          END IF;
          shown := shown || c;
        END LOOP;
        RETURN shown;
      END $$;

      CREATE FUNCTION pool_value_at(range_item text, start_value text, pos bigint) RETURNS text
      LANGUAGE plpgsql IMMUTABLE STRICT AS $$
      DECLARE
        number numeric;
        body text;
      BEGIN
        IF range_item IN ('wifi_mac', 'bt_mac', 'lan_mac') THEN
          IF start_value !~ '^[0-9A-Fa-f]{12}$' OR pos < 0 THEN RETURN NULL; END IF;
          number := ('x' || lpad(start_value, 16, '0'))::bit(64)::bigint::numeric + pos;
          IF number >= 16::numeric ^ 12 THEN RETURN NULL; END IF;
          RETURN upper(lpad(to_hex(number::bigint), 12, '0'));
        END IF;
        IF range_item = 'imei' THEN
          body := pool_count_digits(imei_body(start_value), pos);
          IF length(start_value) = 15 THEN RETURN body || imei_check_digit(body); END IF;
          RETURN body;
        END IF;
        RETURN pool_count_digits(start_value, pos);
      END $$;

      -- Not empty, no white space or control character, and of the item's shape (a MAC of
      -- one device in 12 hex digits, an IMEI of 14 digits or 15 with their check digit).
      CREATE FUNCTION pool_value_is_valid(value_item text, item_value text) RETURNS boolean
      LANGUAGE sql IMMUTABLE STRICT AS $$
        SELECT item_value <> ''
          AND item_value !~ '[\x01-\x20\x7F-\xA0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]'
          AND CASE WHEN value_item IN ('wifi_mac', 'bt_mac', 'lan_mac')
                   THEN item_value ~ '^[0-9A-Fa-f]{12}$' AND upper(substr(item_value, 2, 1)) IN
                        ('0', '2', '4', '6', '8', 'A', 'C', 'E')
                   WHEN value_item = 'imei' THEN imei_body(item_value) IS NOT NULL
                   ELSE true END
      $$;

      -- A valid value as the record stores and compares it: an IMEI by its body.
      CREATE FUNCTION pool_normal_value(value_item text, item_value text) RETURNS text
      LANGUAGE sql IMMUTABLE STRICT AS $$
        SELECT CASE WHEN value_item IN ('wifi_mac', 'bt_mac', 'lan_mac') THEN upper(item_value)
                    WHEN value_item = 'imei' THEN imei_body(item_value) ELSE item_value END
      $$;

      -- One value for each of `items`, all or none, held for `holder`, with the values left
      -- after it. Items come in the one order every station uses, so that two takes lock the
      -- pool's rows in the same order and never wait for each other in a circle. For each
      -- item: the given-back value that waits longest, unless every given-back one is being
      -- taken by another station right now (skip-locked: that one is its own), else the
      -- range's next position. A given-back value is handed out in the form of the range's
      -- values (an IMEI body of a range set with 15 digits gets its check digit back); a
      -- malformed one (given back before values were checked as they are now) is dropped
      -- instead. The value is held, and compared with the issued ones, in its normal form. A
      -- value a job holds, one waiting among the given-back values (which hand it out
      -- themselves) or one a station holds is passed over; a station taking it this moment
      -- counts as holding it (the insert waits for that take to end).
      -- The take is not worth a disk flush of its own: the values count only once a job
      -- begins with them, and that job's commit flushes the take with it. A take a server
      -- crash loses is one the job refuses to begin with, and the station takes again.
      CREATE FUNCTION pool_take(items text[], holder text, taken_at text)
      RETURNS TABLE(taken_item text, taken_value text, values_left bigint)
      LANGUAGE plpgsql AS $$
      DECLARE
        wanted text;
        candidate text;
        range_start text;
        range_pos bigint;
        offset_pos bigint;
      BEGIN
        PERFORM set_config('synchronous_commit', 'off', true);
        FOREACH wanted IN ARRAY items LOOP
          SELECT p.start_value INTO range_start FROM pool p WHERE p.item = wanted;
          IF NOT FOUND THEN
            RAISE EXCEPTION USING ERRCODE = 'QX001', MESSAGE = format('the pool has no %s range', wanted);
          END IF;
          LOOP
            candidate := NULL;
            DELETE FROM pool_returned r WHERE r.id = (SELECT g.id FROM pool_returned g WHERE g.item = wanted
              ORDER BY g.id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING r.value INTO candidate;
            IF candidate IS NOT NULL THEN
              CONTINUE WHEN NOT pool_value_is_valid(wanted, candidate);
              IF wanted = 'imei' THEN
                offset_pos := imei_body(candidate)::bigint - imei_body(range_start)::bigint;
                IF offset_pos >= 0 THEN candidate := pool_value_at(wanted, range_start, offset_pos); END IF;
              END IF;
            ELSE
              UPDATE pool p SET next_pos = p.next_pos + 1 WHERE p.item = wanted AND p.next_pos < p.size
                RETURNING p.next_pos - 1 INTO range_pos;
              IF NOT FOUND THEN
                RAISE EXCEPTION USING ERRCODE = 'QX002', MESSAGE = format('the pool''s %s range is used up', wanted);
              END IF;
              candidate := pool_value_at(wanted, range_start, range_pos);
              IF candidate IS NULL THEN
                RAISE EXCEPTION USING ERRCODE = 'QX003',
                  MESSAGE = format('the pool''s %s range cannot reach position %s', wanted, range_pos);
              END IF;
            END IF;
            INSERT INTO pool_held(item, value, station, taken)
              SELECT wanted, n.held, holder, taken_at FROM (SELECT pool_normal_value(wanted, candidate) AS held) n
              WHERE NOT EXISTS(SELECT 1 FROM issued i WHERE i.item = wanted AND i.value = n.held)
              AND NOT EXISTS(SELECT 1 FROM pool_returned r WHERE r.item = wanted AND r.value = n.held)
              ON CONFLICT(item, value) DO NOTHING;
            EXIT WHEN FOUND;
          END LOOP;
          taken_item := wanted;
          taken_value := candidate;
          SELECT p.size - p.next_pos + (SELECT count(*) FROM pool_returned r WHERE r.item = wanted)
            INTO values_left FROM pool p WHERE p.item = wanted;
          RETURN NEXT;
        END LOOP;
      END $$;

      -- A write job with its values reserved and issued to it; pooled values leave the
      -- holder's hold. A rewrite or a rework (a note) takes a value over from a holder with a
      -- result; a running holder keeps it whatever the note says. A second station issuing
      -- the same value at the same moment waits for the first one's transaction, then finds
      -- it issued.
      CREATE FUNCTION begin_write_job(holder text, started_at text, items text[], item_values text[],
                                      sources text[], notes text[], pooled boolean[]) RETURNS bigint
      LANGUAGE plpgsql AS $$
      DECLARE
        new_job bigint;
        owner record;
      BEGIN
        INSERT INTO jobs(station, kind, started) VALUES(holder, 'write', started_at) RETURNING id INTO new_job;
        FOR i IN 1..coalesce(array_length(items, 1), 0) LOOP
          IF pooled[i] THEN
            DELETE FROM pool_held h WHERE h.item = items[i] AND h.value = item_values[i] AND h.station = holder;
            IF NOT FOUND THEN
              RAISE EXCEPTION USING ERRCODE = 'QX004',
                MESSAGE = format('the %s value %s is not held by this station', items[i], item_values[i]);
            END IF;
          END IF;
          INSERT INTO job_values(job, item, value, source, state, note, pooled)
            VALUES(new_job, items[i], item_values[i], sources[i], 'reserved', notes[i], pooled[i]);
          INSERT INTO issued AS d(item, value, job) VALUES(items[i], item_values[i], new_job)
            ON CONFLICT(item, value) DO UPDATE SET job = excluded.job
            WHERE notes[i] <> '' AND (SELECT j.result FROM jobs j WHERE j.id = d.job) IS NOT NULL;
          IF NOT FOUND THEN
            SELECT j.id, j.station INTO owner FROM issued d JOIN jobs j ON j.id = d.job
              WHERE d.item = items[i] AND d.value = item_values[i];
            RAISE EXCEPTION USING ERRCODE = 'QX005',
              MESSAGE = format('the %s value %s is issued to %s', items[i], item_values[i],
                               coalesce(format('job %s of station %s', owner.id, owner.station), 'another job'));
          END IF;
        END LOOP;
        RETURN new_job;
      END $$;

      -- A write job's result in its station's counters. Counted already in this period (an
      -- interrupted job completed or resumed later): its result moves from interrupted to
      -- passed or failed, the total stays. Other jobs count nothing.
      CREATE FUNCTION count_job_result(counted_job bigint, job_result text) RETURNS void
      LANGUAGE sql AS $$
        INSERT INTO counters(station) SELECT station FROM jobs WHERE id = counted_job AND kind = 'write'
          ON CONFLICT DO NOTHING;
        UPDATE counters c SET total = c.total + CASE WHEN j.counted AND j.id > c.reset_after THEN 0 ELSE 1 END,
          passed = c.passed + CASE WHEN job_result = 'pass' THEN 1 ELSE 0 END,
          failed = c.failed + CASE WHEN job_result = 'fail' THEN 1 ELSE 0 END
          FROM jobs j WHERE j.id = counted_job AND j.kind = 'write' AND c.station = j.station;
        UPDATE jobs SET counted = true WHERE id = counted_job AND kind = 'write';
      $$;

      -- A running job's result, counted, and the values of `released` items given up: they
      -- leave the issued ones, and those from the pool go back to be handed out first, in
      -- the order given. Refuses a job that is not there or has a result already.
      CREATE FUNCTION finish_job(finished_job bigint, job_result text, elapsed bigint, job_detail text,
                                 finished_at text, released text[]) RETURNS void
      LANGUAGE plpgsql AS $$
      DECLARE
        found_result text;
      BEGIN
        SELECT j.result INTO found_result FROM jobs j WHERE j.id = finished_job FOR UPDATE;
        IF NOT FOUND THEN
          RAISE EXCEPTION USING ERRCODE = 'QX006', MESSAGE = format('there is no job %s', finished_job);
        END IF;
        IF found_result IS NOT NULL THEN
          RAISE EXCEPTION USING ERRCODE = 'QX006', MESSAGE = format('job %s already has a result', finished_job);
        END IF;
        UPDATE jobs SET result = job_result, elapsed_ms = elapsed, detail = job_detail, finished = finished_at
          WHERE id = finished_job;
        PERFORM count_job_result(finished_job, job_result);
        DELETE FROM issued WHERE job = finished_job AND item = ANY(released);
        INSERT INTO pool_returned(item, value, returned)
          SELECT v.item, v.value, finished_at FROM job_values v
          WHERE v.job = finished_job AND v.pooled AND v.item = ANY(released)
          ORDER BY array_position(released, v.item) ON CONFLICT DO NOTHING;
      END $$;
    )sql",
    // 4: what a station may do on a line server set up with least privilege (see
    // PostgresRoles.cpp): the calls that change the pool, the issued values or the counts
    // run as the functions' owner (SECURITY DEFINER, with the search path fixed to this
    // schema so that no table of the caller's stands in for one of the record's), so a
    // station's role needs no right on those tables of its own. A finished job (passed,
    // failed, stopped) and its values are changed by nobody but the owner of the tables:
    // only an interrupted job is taken up again. On a bench station, which owns the tables,
    // nothing changes.
    R"sql(
      CREATE FUNCTION pool_give_back(holder text, returned_at text) RETURNS void
      LANGUAGE sql AS $$
        INSERT INTO pool_returned(item, value, returned)
          SELECT item, value, returned_at FROM pool_held WHERE station = holder ORDER BY taken ON CONFLICT DO NOTHING;
        DELETE FROM pool_held WHERE station = holder;
      $$;

      DO $$
      DECLARE
        definer text;
      BEGIN
        FOREACH definer IN ARRAY ARRAY['pool_take(text[], text, text)',
            'begin_write_job(text, text, text[], text[], text[], text[], boolean[])', 'count_job_result(bigint, text)',
            'finish_job(bigint, text, bigint, text, text, text[])', 'pool_give_back(text, text)'] LOOP
          EXECUTE format('ALTER FUNCTION %s SECURITY DEFINER SET search_path = %I, pg_temp', definer, current_schema());
        END LOOP;
      END $$;

      -- TG_ARGV[0]: the column of the changed row that names its job.
      CREATE FUNCTION refuse_change_of_finished_job() RETURNS trigger
      LANGUAGE plpgsql AS $$
      DECLARE
        changed_job bigint := (to_jsonb(OLD) ->> TG_ARGV[0])::bigint;
      BEGIN
        IF (SELECT j.result FROM jobs j WHERE j.id = changed_job) IN ('pass', 'fail', 'aborted')
           AND NOT pg_has_role(current_user, (SELECT c.relowner FROM pg_class c WHERE c.oid = TG_RELID), 'MEMBER') THEN
          RAISE EXCEPTION USING ERRCODE = '42501',
            MESSAGE = format('job %s is finished: only the owner of the record changes it', changed_job);
        END IF;
        RETURN NEW;
      END $$;
      CREATE TRIGGER finished_jobs_stay BEFORE UPDATE ON jobs FOR EACH ROW
        WHEN (OLD.result IN ('pass', 'fail', 'aborted')) EXECUTE FUNCTION refuse_change_of_finished_job('id');
      CREATE TRIGGER finished_jobs_keep_values BEFORE UPDATE ON job_values FOR EACH ROW
        EXECUTE FUNCTION refuse_change_of_finished_job('job');
    )sql",
    // 5: the audit trail: who did what at a station, a hash chain per station (see AuditChain.h).
    // A station's head row is locked by every append, so two connections of one station
    // take turns; it keeps the count and newest hash, so that rows removed from the end show
    // too; (station, seq) is unique besides.
    R"sql(
      CREATE TABLE audit(
        id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        station text NOT NULL,
        seq bigint NOT NULL,
        at text NOT NULL,
        kind text NOT NULL,
        operator text NOT NULL DEFAULT '',
        engineer text NOT NULL DEFAULT '',
        field text NOT NULL DEFAULT '',
        old_value text NOT NULL DEFAULT '',
        new_value text NOT NULL DEFAULT '',
        detail text NOT NULL DEFAULT '',
        prev_hash text NOT NULL,
        hash text NOT NULL,
        UNIQUE(station, seq));
      CREATE TABLE audit_heads(
        station text PRIMARY KEY,
        count bigint NOT NULL DEFAULT 0,
        last_hash text NOT NULL DEFAULT '');
    )sql",
    // 6: who was signed in at the station when each job began (jobs from before have
    // nobody), and begin_write_job with that operator: the job row and its operator in the
    // one statement that reserves the values. Like the call it wraps, it runs as the
    // record's owner: a station's role may not set a job's operator afterwards.
    R"sql(
      ALTER TABLE jobs ADD COLUMN operator text NOT NULL DEFAULT '';
      CREATE FUNCTION begin_write_job(holder text, started_at text, items text[], item_values text[],
                                      sources text[], notes text[], pooled boolean[], job_operator text)
                                      RETURNS bigint
      LANGUAGE plpgsql AS $$
      DECLARE
        new_job bigint;
      BEGIN
        new_job := begin_write_job(holder, started_at, items, item_values, sources, notes, pooled);
        UPDATE jobs SET operator = job_operator WHERE id = new_job;
        RETURN new_job;
      END $$;
      DO $$
      BEGIN
        EXECUTE format('ALTER FUNCTION begin_write_job(text, text, text[], text[], text[], text[], boolean[], text) '
                       'SECURITY DEFINER SET search_path = %I, pg_temp', current_schema());
      END $$;
    )sql",
    // 7: labels: one per write job that passed while its station printed labels, made pending
    // with the job's result (finish_job_with_label, one statement as finish_job is); the
    // partial index lists what is still to print, oldest first.
    R"sql(
      CREATE TABLE labels(
        id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        job bigint NOT NULL UNIQUE REFERENCES jobs(id),
        state text NOT NULL CHECK(state IN ('pending', 'printed', 'failed', 'reprinted')),
        attempts integer NOT NULL DEFAULT 0,
        detail text NOT NULL DEFAULT '',
        changed text NOT NULL);
      CREATE INDEX labels_pending ON labels(id) WHERE state = 'pending';

      -- finish_job, and when `with_label` the pending label of a write job that passed.
      CREATE FUNCTION finish_job_with_label(finished_job bigint, job_result text, elapsed bigint, job_detail text,
                                            finished_at text, released text[], with_label boolean) RETURNS void
      LANGUAGE plpgsql AS $$
      BEGIN
        PERFORM finish_job(finished_job, job_result, elapsed, job_detail, finished_at, released);
        IF with_label AND job_result = 'pass' THEN
          INSERT INTO labels(job, state, changed)
            SELECT id, 'pending', finished_at FROM jobs WHERE id = finished_job AND kind = 'write';
        END IF;
      END $$;
      DO $$
      BEGIN
        EXECUTE format('ALTER FUNCTION finish_job_with_label(bigint, text, bigint, text, text, text[], boolean) '
                       'SECURITY DEFINER SET search_path = %I, pg_temp', current_schema());
      END $$;
    )sql",
    // 8: the outbox: a write job's report to each endpoint its station reports to, made
    // pending with the job's final result (finish_job_with_report, one statement as
    // finish_job is; add_job_report for a recovered job's pass). The partial indexes find
    // what is pending for an endpoint in job order, and the few that failed. A station's role
    // adds reports through these functions alone and changes only their delivery.
    R"sql(
      CREATE TABLE reports(
        job bigint NOT NULL REFERENCES jobs(id),
        endpoint text NOT NULL,
        schema_version integer NOT NULL DEFAULT 1,
        state text NOT NULL CHECK(state IN ('pending', 'delivered', 'failed')),
        attempts bigint NOT NULL DEFAULT 0,
        answer text NOT NULL DEFAULT '',
        next_attempt text NOT NULL DEFAULT '',
        changed text NOT NULL,
        PRIMARY KEY(job, endpoint));
      CREATE INDEX reports_pending ON reports(endpoint, job) WHERE state = 'pending';
      CREATE INDEX reports_failed ON reports(endpoint) WHERE state = 'failed';

      -- The pending report to `report_to` of a write job that has its final result; nothing
      -- for any other job.
      CREATE FUNCTION add_job_report(reported_job bigint, report_to text, added_at text) RETURNS void
      LANGUAGE sql AS $$
        INSERT INTO reports(job, endpoint, state, changed) SELECT id, report_to, 'pending', added_at FROM jobs
          WHERE id = reported_job AND kind = 'write' AND result IN ('pass', 'fail', 'aborted');
      $$;

      -- finish_job_with_label, and when `report_to` is given the job's pending report to it.
      CREATE FUNCTION finish_job_with_report(finished_job bigint, job_result text, elapsed bigint, job_detail text,
                                             finished_at text, released text[], with_label boolean, report_to text)
                                             RETURNS void
      LANGUAGE plpgsql AS $$
      BEGIN
        PERFORM finish_job_with_label(finished_job, job_result, elapsed, job_detail, finished_at, released,
                                      with_label);
        IF report_to IS NOT NULL THEN
          PERFORM add_job_report(finished_job, report_to, finished_at);
        END IF;
      END $$;
      DO $$
      DECLARE
        definer text;
      BEGIN
        FOREACH definer IN ARRAY ARRAY['add_job_report(bigint, text, text)',
            'finish_job_with_report(bigint, text, bigint, text, text, text[], boolean, text)'] LOOP
          EXECUTE format('ALTER FUNCTION %s SECURITY DEFINER SET search_path = %I, pg_temp', definer, current_schema());
        END LOOP;
      END $$;
    )sql",
};

// Values stored before the record had one normal form for every item are rewritten in it
// once, before the step that needs them compared in that form.
bool RewriteNormalForms(pg_conn* connection, std::string& error) {
  CPostgresQuery read(connection, "SELECT job, item, value FROM job_values");
  if (!read.Ok()) {
    error = read.Error();
    return false;
  }
  for (int row = 0; row < read.Rows(); ++row) {
    const auto item = ItemFromKey(read.Text(row, 1));
    if (!item) continue;
    const std::string normal = NormalValue(*item, read.Text(row, 2));
    if (normal == read.Text(row, 2)) continue;
    CPostgresQuery update(connection, "UPDATE job_values SET value = $3 WHERE job = $1 AND item = $2",
                          {read.Text(row, 0), read.Text(row, 1), normal});
    if (!update.Ok()) {
      error = update.Error();
      return false;
    }
  }
  return true;
}

// The pool's values given back or held, in the normal form too: a take compares them with
// the issued values.
bool RewritePoolValues(pg_conn* connection, const char* table, std::string& error) {
  CPostgresQuery read(connection, std::string("SELECT item, value FROM ") + table);
  if (!read.Ok()) {
    error = read.Error();
    return false;
  }
  for (int row = 0; row < read.Rows(); ++row) {
    const auto item = ItemFromKey(read.Text(row, 0));
    if (!item || NormalValue(*item, read.Text(row, 1)) == read.Text(row, 1)) continue;
    // A value whose normal form is there already is the same value twice: one is enough.
    CPostgresQuery update(connection,
                          std::string("UPDATE ") + table +
                              " SET value = $3 WHERE item = $1 AND value = $2 AND NOT "
                              "EXISTS(SELECT 1 FROM " +
                              table + " WHERE item = $1 AND value = $3)",
                          {read.Text(row, 0), read.Text(row, 1), NormalValue(*item, read.Text(row, 1))});
    CPostgresQuery drop(connection, std::string("DELETE FROM ") + table + " WHERE item = $1 AND value = $2",
                        {read.Text(row, 0), read.Text(row, 1)});
    if (!update.Ok() || !drop.Ok()) {
      error = update.Ok() ? drop.Error() : update.Error();
      return false;
    }
  }
  return true;
}

// An IMEI range set with 15 digits was counted digit by digit, check digit included; it
// counts its 14-digit bodies now. The next position moves to the body at or after the old
// one, so no body below it is handed out again (the issued values guard them anyway).
bool RecountImeiRange(pg_conn* connection, std::string& error) {
  CPostgresQuery read(connection, "SELECT start_value, end_value, next_pos FROM pool WHERE item = 'imei'");
  if (!read.Ok() || read.Rows() == 0) {
    error = read.Error();
    return read.Ok();
  }
  const std::u16string start = text::FromUtf8(read.Text(0, 0));
  if (start.size() != 15) return true;
  const auto size = RangeCount(RangeShape(ItemForm::Imei), start, text::FromUtf8(read.Text(0, 1)));
  if (!size) {
    error = "the pool's IMEI range " + read.Text(0, 0) + " to " + read.Text(0, 1) + " cannot be counted by its bodies";
    return false;
  }
  const int64_t next = std::min<int64_t>(*size, (read.Int(0, 2) + 9) / 10);
  CPostgresQuery update(connection, "UPDATE pool SET size = $1, next_pos = $2 WHERE item = 'imei'",
                        {std::to_string(*size), std::to_string(next)});
  if (!update.Ok()) error = update.Error();
  return update.Ok();
}

// What runs before a step's SQL, in the same transaction; none for most steps.
bool BeforeStep(pg_conn* connection, int version, std::string& error) {
  return version != 2 || (RewriteNormalForms(connection, error) && RewritePoolValues(connection, "pool_held", error) &&
                          RewritePoolValues(connection, "pool_returned", error) && RecountImeiRange(connection, error));
}

}  // namespace

int LatestVersion() { return static_cast<int>(std::size(kSteps)); }

bool ReadVersion(pg_conn* connection, int& version, std::string& error) {
  CPostgresQuery exists(connection, "SELECT to_regclass('record_schema') IS NOT NULL");
  if (!exists.Ok()) {
    error = exists.Error();
    return false;
  }
  version = 0;
  if (!exists.Bool(0, 0)) return true;
  CPostgresQuery read(connection, "SELECT coalesce(max(version), 0) FROM record_schema");
  if (!read.Ok()) {
    error = read.Error();
    return false;
  }
  version = static_cast<int>(read.Int(0, 0));
  return true;
}

bool MigrateInTransaction(pg_conn* connection, bool& newer, int& found, std::string& error) {
  newer = false;
  const auto run = [&](const std::string& sql, const PgParams& params = {}) {
    CPostgresQuery query(connection, sql, params);
    if (!query.Ok()) error = query.Error();
    return query.Ok();
  };
  if (!run(kMigrationLock) ||
      !run("CREATE TABLE IF NOT EXISTS record_schema(one boolean PRIMARY KEY DEFAULT true CHECK(one), "
           "version integer NOT NULL)") ||
      !ReadVersion(connection, found, error)) {
    return false;
  }
  if (found > LatestVersion()) {
    newer = true;
    return false;
  }
  for (int version = found + 1; version <= LatestVersion(); ++version) {
    if (!BeforeStep(connection, version, error) || !run(kSteps[version - 1])) {
      error = "schema step " + std::to_string(version) + " failed: " + error;
      return false;
    }
  }
  return found == LatestVersion() ||
         run("INSERT INTO record_schema(version) VALUES($1) ON CONFLICT(one) DO UPDATE SET version = excluded.version",
             {std::to_string(LatestVersion())});
}

bool Migrate(pg_conn* connection, bool& newer, int& found, std::string& error) {
  newer = false;
  // Up to date, the usual case: nothing to create, so a station needs no right to create.
  if (!ReadVersion(connection, found, error)) return false;
  if (found == LatestVersion()) return true;
  CPostgresTransaction transaction(connection);
  if (!transaction.Begun()) {
    error = transaction.Error();
    return false;
  }
  if (!MigrateInTransaction(connection, newer, found, error)) return false;
  if (!transaction.Commit()) {
    error = transaction.Error();
    return false;
  }
  return true;
}

}  // namespace record::postgresschema

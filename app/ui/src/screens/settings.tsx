// Settings: the user's name, default concurrency and depth with their speed, storage, updates,
// the engine rebuild and quitting.
import { useEffect, useRef, useState } from "preact/hooks";
import { ApiError, get, post, query } from "../api";
import { Bar, Card, Confirm, ErrorNote, Load } from "../parts";
import type { Power, ScraperStatus, Settings, Speed, Update } from "../types";
import { bytes, duration, num, safeUrl, useAction, useLoad } from "../util";

const SPEED_AMOUNTS = ["500", "1000", "5000", "10000"];

function Preferences({ onSaved }: { onSaved: () => void }) {
  const settings = useLoad(() => get<{ settings: Settings }>("/api/meta").then((m) => m.settings), []);
  return (
    <Card title="You and your searches">
      <Load load={settings} what="your settings">
        {(saved) => <PreferencesForm saved={saved} onSaved={onSaved} />}
      </Load>
    </Card>
  );
}

function PreferencesForm({ saved, onSaved }: { saved: Settings; onSaved: () => void }) {
  const [name, setName] = useState(saved.name);
  const [concurrency, setConcurrency] = useState(saved.concurrency);
  const [depth, setDepth] = useState(saved.depth);
  const [done, setDone] = useState(false);
  const save = useAction();
  const speed = useLoad(
    () => get<Speed>(`/api/speed${query({ concurrency, depth })}`),
    [concurrency, depth],
  );

  const submit = async (e: Event) => {
    e.preventDefault();
    setDone(false);
    const answer = await save.run(() =>
      post<Settings>("/api/settings", { name, concurrency, depth }),
    );
    if (answer) {
      setName(answer.name);
      setConcurrency(answer.concurrency);
      setDepth(answer.depth);
      setDone(true);
      onSaved();
    }
  };

  return (
    <form onSubmit={submit}>
      <div class="field">
        <label for="set-name">Your name</label>
        <input id="set-name" type="text" maxLength={40} value={name} onInput={(e) => setName(e.currentTarget.value)} />
      </div>
      <div class="grid two">
        <div class="field">
          <label for="set-conc">
            Browsers at once: <span class="num">{concurrency}</span>
          </label>
          <input id="set-conc" type="range" min={1} max={8} value={concurrency}
            onInput={(e) => setConcurrency(Number(e.currentTarget.value))} />
          <span class="hint">More is faster but uses more of this computer, and Maps may slow you down.</span>
        </div>
        <div class="field">
          <label for="set-depth">
            Search depth: <span class="num">{depth}</span>
          </label>
          <input id="set-depth" type="range" min={1} max={20} value={depth}
            onInput={(e) => setDepth(Number(e.currentTarget.value))} />
          <span class="hint">How far down each result list is read. Deeper finds more, slower.</span>
        </div>
      </div>
      <Load load={speed} what="the speed estimate">
        {(s) => (
          <div class="note info speed" aria-live="polite">
            <p>
              About <strong>{num(s.leads_per_hour)} leads an hour</strong>
              {s.vs_recommended !== 1 && <> ({s.vs_recommended.toFixed(1)}× the recommended speed)</>}.
            </p>
            <p class="small">
              {SPEED_AMOUNTS.map((a) => (
                <span class="amount-time">
                  {num(Number(a))} leads: {duration(s.amounts[a])}
                </span>
              ))}
              <span class="amount-time">1,000 with e-mails: {duration(s.email_1000)}</span>
            </p>
            <p class="small">
              {s.basis === "history"
                ? `Measured on the ${num(s.history_leads)} leads of your searches.`
                : "A first guess until you have run a few searches."}{" "}
              Recommended: {s.recommended.concurrency} browsers, depth {s.recommended.depth}.
            </p>
          </div>
        )}
      </Load>
      {save.error && <ErrorNote message={save.error} />}
      <div class="row">
        <button class="primary" type="submit" disabled={save.busy}>
          Save
        </button>
        {done && <span role="status" class="muted">Saved.</span>}
      </div>
    </form>
  );
}

function Storage() {
  const power = useLoad(() => get<Power>("/api/power"), [], 30000);
  const free = useAction();
  const [freed, setFreed] = useState<{ lists: number; freed_bytes: number } | null>(null);
  return (
    <Card title="Storage">
      <Load load={power} what="the free space">
        {(p) => (
          <p>
            Free space on this disk: <strong class="num">{bytes(Number(p.disk_free_mb) * 1e6)}</strong>
            {Number(p.disk_free_mb) < 300 && (
              <span class="tag failed"> Low: searches pause below 300 MB</span>
            )}
          </p>
        )}
      </Load>
      <p class="muted small">
        Finished lists keep the search engine's working files. Removing them frees space; your leads stay.
      </p>
      {free.error && <ErrorNote message={free.error} />}
      <div class="row">
        <button
          type="button"
          disabled={free.busy}
          onClick={async () => {
            const answer = await free.run(() =>
              post<{ lists: number; freed_bytes: number }>("/api/free-space"),
            );
            if (answer) {
              setFreed(answer);
              power.reload();
            }
          }}
        >
          Free up space
        </button>
        {freed && (
          <span role="status">
            Freed {bytes(freed.freed_bytes)} from {num(freed.lists)} {freed.lists === 1 ? "list" : "lists"}.
          </span>
        )}
      </div>
    </Card>
  );
}

function UpdateProgress({ u }: { u: Update }) {
  // Without a size the download can only be counted, not measured.
  const measured = u.size > 0 || u.phase === "restarting";
  return (
    <div aria-live="polite">
      <p>
        {u.phase === "downloading" &&
          (u.size
            ? `Downloading… ${bytes(u.got)} of ${bytes(u.size)} (${u.progress}%)`
            : `Downloading… ${bytes(u.got)} so far`)}
        {u.phase === "installing" && "Installing…"}
        {u.phase === "restarting" && "Restarting Quillmoor. This page comes back by itself."}
      </p>
      {measured ? (
        <Bar value={u.progress} label="Update progress" />
      ) : (
        <p class="small muted"><span class="spinner" aria-hidden="true" /> The size of the download is not known.</p>
      )}
    </div>
  );
}

function Updates() {
  // "Check now" asks the makers' service once; the polls between answer from the app's memory.
  const forceNext = useRef(false);
  const update = useLoad(
    () => {
      const forced = forceNext.current;
      forceNext.current = false;
      return get<Update>(`/api/update${forced ? "?force=1" : ""}`);
    },
    [],
    3000,
  );
  const [checking, setChecking] = useState(false);
  const install = useAction();
  const [ask, setAsk] = useState<string | null>(null);

  // After the restart the page is the new version's own.
  const restartingFrom = useRef<string | null>(null);
  useEffect(() => {
    const u = update.data;
    if (!u) return;
    if (u.phase === "restarting") restartingFrom.current = u.current;
    else if (restartingFrom.current !== null && u.current !== restartingFrom.current) location.reload();
  }, [update.data]);

  const checkNow = async () => {
    forceNext.current = true;
    setChecking(true);
    await update.reload();
    setChecking(false);
  };

  const start = async (forced: boolean) => {
    try {
      await post("/api/update/install", forced ? { force: true } : {});
      setAsk(null);
      void update.reload();
    } catch (e) {
      if (e instanceof ApiError && e.status === 409) setAsk(e.message);
      else void install.run(() => Promise.reject(e));
    }
  };

  return (
    <Card
      title="Updates"
      actions={
        <button type="button" onClick={checkNow} disabled={checking}>
          Check now
        </button>
      }
    >
      <Load load={update} what="the update check">
        {(u) => (
          <>
            <p>
              You have version <strong>{u.current}</strong>.{" "}
              {u.available ? <>Version <strong>{u.latest}</strong> is available.</> : "This is the newest version."}
            </p>
            {u.available && u.notes && <p class="muted" style={{ whiteSpace: "pre-wrap" }}>{u.notes}</p>}
            {u.available && u.install_to && (
              <p class="small muted">
                {u.install_into_applications
                  ? `The new version goes to ${u.install_to}; this copy stays where it is.`
                  : `The new version replaces this copy at ${u.install_to}.`}
              </p>
            )}
            {u.available && u.running && !u.phase && (
              <p class="small muted">A search is running; it continues by itself after the update.</p>
            )}
            {u.error && <ErrorNote message={u.error} />}
            {u.phase ? (
              <UpdateProgress u={u} />
            ) : (
              u.available &&
              (u.can_install ? (
                <button type="button" class="primary" onClick={() => start(false)}>
                  Update to {u.latest}
                </button>
              ) : (
                <p class="muted">
                  {u.blocked ?? "This copy of Quillmoor can't update itself."}
                  {safeUrl(u.download) && (
                    <>
                      {" "}
                      <a href={safeUrl(u.download)!} target="_blank" rel="noopener noreferrer">
                        Download version {u.latest}
                      </a>
                    </>
                  )}
                </p>
              ))
            )}
          </>
        )}
      </Load>
      {install.error && <ErrorNote message={install.error} />}
      {ask && (
        <Confirm title="A search is running" yes="Update now" onYes={() => start(true)} onNo={() => setAsk(null)}>
          <p>{ask}</p>
        </Confirm>
      )}
    </Card>
  );
}

function Engine() {
  const [polling, setPolling] = useState(false);
  const status = useLoad(() => get<ScraperStatus>("/api/scraper/status"), [], polling ? 1500 : 0);
  const start = useAction();
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    if (status.data && !status.data.running && polling) setPolling(false);
  }, [status.data, polling]);
  return (
    <Card title="Search engine">
      <p class="muted small">Rebuilds the search engine from its sources, where this copy has them.</p>
      <Load load={status} what="the engine's state">
        {(s) => (
          <>
            {s.running && <p role="status"><span class="spinner" aria-hidden="true" /> Rebuilding…</p>}
            {s.ok === true && !s.running && <p class="note info">The engine was rebuilt.</p>}
            {s.ok === false && !s.running && <p class="note error">The rebuild failed.</p>}
            {s.output && <pre class="log" tabIndex={0} aria-label="Rebuild output">{s.output}</pre>}
          </>
        )}
      </Load>
      {start.error && <ErrorNote message={start.error} />}
      {message && <p role="status">{message}</p>}
      <button
        type="button"
        disabled={start.busy || status.data?.running}
        onClick={async () => {
          const answer = await start.run(() => post<Record<string, unknown>>("/api/scraper/update"));
          if (answer) {
            const text = [answer.message, answer.error, answer.note].find((v) => typeof v === "string");
            setMessage(typeof text === "string" ? text : null);
            setPolling(true);
            status.reload();
          }
        }}
      >
        Rebuild the engine
      </button>
    </Card>
  );
}

function Quit() {
  const [ask, setAsk] = useState<string | null>(null);
  const [gone, setGone] = useState(false);
  const quit = useAction();
  const send = async (force: boolean) => {
    try {
      await post("/api/quit", force ? { force: true } : {});
      setAsk(null);
      setGone(true);
    } catch (e) {
      if (e instanceof ApiError && e.status === 409) setAsk(e.message);
      else quit.run(() => Promise.reject(e));
    }
  };
  return (
    <Card title="Quit">
      {gone ? (
        <p role="status">Quillmoor is closing. Open it again whenever you like; your lists are kept.</p>
      ) : (
        <>
          <p class="muted small">Stops Quillmoor on this computer. A running search continues next time.</p>
          {quit.error && <ErrorNote message={quit.error} />}
          <button type="button" onClick={() => send(false)}>
            Quit Quillmoor
          </button>
        </>
      )}
      {ask && (
        <Confirm title="Quit while searching?" yes="Quit anyway" danger onYes={() => send(true)} onNo={() => setAsk(null)}>
          <p>{ask}</p>
        </Confirm>
      )}
    </Card>
  );
}

export function SettingsScreen({ onSaved }: { onSaved: () => void }) {
  return (
    <>
      <div class="page-head">
        <h1>Settings</h1>
      </div>
      <Preferences onSaved={onSaved} />
      <div class="grid two">
        <Storage />
        <Updates />
      </div>
      <div class="grid two" style={{ marginTop: "18px" }}>
        <Engine />
        <Quit />
      </div>
    </>
  );
}


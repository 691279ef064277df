// Phone validation: one number at a time, pasted or uploaded lists, their results and exports,
// and the state of the number database.
import { useState } from "preact/hooks";
import { get, post, query } from "../api";
import { Bar, Card, Confirm, Empty, ErrorNote, LineChoice, Load, Loading, Pager } from "../parts";
import { ExportButtons } from "./leads";
import { go, href, replace, type Route } from "../route";
import type { Check, LineCounts, NumberDb, Validation, ValidationDetail } from "../types";
import { duration, LINE_NAMES, num, useAction, useLoad, when } from "../util";

const COUNTRIES: [string, string][] = [
  ["US", "United States"],
  ["CA", "Canada"],
  ["GB", "United Kingdom"],
  ["AU", "Australia"],
];
const MAX_UPLOAD = 64 * 1024 * 1024;

function Breakdown({ counts }: { counts: LineCounts }) {
  const total = Object.values(counts).reduce((a, b) => a + b, 0);
  const shown = (Object.entries(counts) as [keyof LineCounts, number][]).filter(([, n]) => n > 0);
  if (!total) return <p class="muted small">No numbers.</p>;
  return (
    <div class="lines">
      {shown.map(([key, n]) => (
        <span>
          {LINE_NAMES[key]}: <strong class="num">{num(n)}</strong> ({Math.round((100 * n) / total)}%)
        </span>
      ))}
    </div>
  );
}

function stateText(v: Validation): string {
  switch (v.state) {
    case "validating":
      return `Checking, ${duration(v.eta_s)} left`;
    case "waiting_db":
      return "Waiting for the number database";
    case "live":
      return "Checked as the search finds them";
    default:
      return "Done";
  }
}

function NumberDatabase() {
  const db = useLoad(() => get<NumberDb>("/api/numberdb"), [], 3000);
  const sync = useAction();
  const [note, setNote] = useState<string | null>(null);
  return (
    <Card title="Number database" actions={
      <button type="button" disabled={sync.busy || db.data?.syncing} onClick={async () => {
        const answer = await sync.run(() => post<{ started: boolean }>("/api/numberdb/sync"));
        if (answer) {
          setNote(answer.started ? "The update has started." : "An update is already running.");
          db.reload();
        }
      }}>
        Update now
      </button>
    }>
      <p class="muted small">
        North American numbers are told apart with a database of number blocks that Quillmoor keeps up to date.
      </p>
      <Load load={db} what="the number database">
        {(d) => (
          <>
            <p>
              {d.ready ? (
                <span class="tag done">Ready</span>
              ) : d.partial ? (
                <span class="tag queued">Partly ready</span>
              ) : (
                <span class="tag queued">Not ready</span>
              )}{" "}
              {num(d.blocks)} number blocks, {num(d.npas)} of {num(d.npas_total)} area codes.
              {d.data_date && ` Data of ${d.data_date}.`}
              {d.last_sync && ` Last updated ${when(d.last_sync)}.`}
              {d.ready && ` Checks about ${num(d.rate)} numbers a second.`}
            </p>
            {!!d.stale && <p class="note warn">The data is getting old; it is updated when you are online.</p>}
            {!!d.syncing && (
              <div aria-live="polite">
                <p class="small">
                  Updating{d.current ? `: ${d.current}` : "…"}
                  {d.eta_s ? `, about ${duration(d.eta_s)} left` : ""}
                </p>
                <Bar value={d.progress ?? 0} label="Number database update" />
              </div>
            )}
            {d.error && <ErrorNote message={d.error} />}
            {!d.syncing && !!d.next_try_at && <p class="small muted">Next try: {when(d.next_try_at)}.</p>}
          </>
        )}
      </Load>
      {sync.error && <ErrorNote message={sync.error} />}
      {note && <p role="status" class="small">{note}</p>}
    </Card>
  );
}

function SingleCheck() {
  const [number, setNumber] = useState("");
  const [country, setCountry] = useState("US");
  const [result, setResult] = useState<(Check & Record<string, unknown>) | null>(null);
  const check = useAction();
  const recent = useLoad(() => get<Check[]>("/api/checks"), []);
  return (
    <Card title="Check one number">
      <form class="row" onSubmit={async (e) => {
        e.preventDefault();
        const answer = await check.run(() => post<Check & Record<string, unknown>>("/api/check", { number, country }));
        if (answer) {
          setResult(answer);
          recent.reload();
        }
      }}>
        <input type="text" aria-label="Phone number" placeholder="(512) 555-0134" value={number}
          onInput={(e) => setNumber(e.currentTarget.value)} style={{ flex: "1 1 180px" }} />
        <select aria-label="Country of the number" value={country} onChange={(e) => setCountry(e.currentTarget.value)}>
          {COUNTRIES.map(([c, n]) => <option value={c}>{n}</option>)}
        </select>
        <button class="primary" type="submit" disabled={check.busy}>Check</button>
      </form>
      {check.error && <ErrorNote message={check.error} />}
      {result && (
        <div class="note info" role="status">
          <span>
            <strong>{result.e164 ?? result.raw}</strong>: {result.label ?? LINE_NAMES[result.line_type ?? ""] ?? result.line_type}
            {result.carrier ? ` · ${result.carrier}` : ""}
            {result.place ? ` · ${result.place}` : ""}
          </span>
        </div>
      )}
      <h3>Recent checks</h3>
      <Load load={recent} what="recent checks">
        {(list) =>
          list.length === 0 ? (
            <p class="muted small">Numbers you check appear here.</p>
          ) : (
            <table>
              <tbody>
                {list.map((c) => (
                  <tr>
                    <td class="num">{c.e164 ?? c.raw}</td>
                    <td>{LINE_NAMES[c.line_type ?? ""] ?? c.line_type}</td>
                    <td class="small muted">{[c.carrier, c.place].filter(Boolean).join(" · ")}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )
        }
      </Load>
    </Card>
  );
}

function NewList({ onCreated }: { onCreated: (id: number) => void }) {
  const [text, setText] = useState("");
  const [fileName, setFileName] = useState("");
  const [name, setName] = useState("");
  const [country, setCountry] = useState("US");
  const [readError, setReadError] = useState<string | null>(null);
  const create = useAction();
  const pick = async (file: File | undefined) => {
    setReadError(null);
    if (!file) return;
    if (file.size > MAX_UPLOAD) {
      setReadError("This file is larger than 64 MB. Split it into smaller files.");
      return;
    }
    setText(await file.text());
    setFileName(file.name);
  };
  return (
    <Card title="Check a list of numbers">
      <form onSubmit={async (e) => {
        e.preventDefault();
        const answer = await create.run(() =>
          post<{ id: number; total: number; eta_s: number }>("/api/validations", { text, file_name: fileName, country, name }),
        );
        if (answer) {
          setText("");
          setFileName("");
          setName("");
          onCreated(answer.id);
        }
      }}>
        <div class="field">
          <label for="paste">Paste numbers, one a line, or a CSV with a phone column</label>
          <textarea id="paste" value={text} onInput={(e) => { setText(e.currentTarget.value); setFileName(""); }}
            placeholder={"(512) 555-0134\n+1 737 555 0199"} />
        </div>
        <div class="row">
          <label class="button">
            Upload a CSV file
            <input type="file" accept=".csv,.txt,text/csv,text/plain" class="visually-hidden"
              style={{ position: "absolute", opacity: 0, width: "1px", height: "1px" }}
              onChange={(e) => pick(e.currentTarget.files?.[0])} />
          </label>
          {fileName && <span class="small">{fileName}</span>}
        </div>
        {readError && <ErrorNote message={readError} />}
        <div class="row" style={{ marginTop: "12px" }}>
          <input type="text" aria-label="Name of the list" placeholder="Name (optional)" maxLength={80} value={name}
            onInput={(e) => setName(e.currentTarget.value)} />
          <select aria-label="Country of the numbers" value={country} onChange={(e) => setCountry(e.currentTarget.value)}>
            {COUNTRIES.map(([c, n]) => <option value={c}>{n}</option>)}
          </select>
          <button class="primary" type="submit" disabled={create.busy || !text.trim()}>Check these numbers</button>
        </div>
        {create.error && <ErrorNote message={create.error} />}
      </form>
    </Card>
  );
}

function ValidationExports({ id }: { id: number }) {
  const [what, setWhat] = useState("");
  const link = (format: string) => `/api/validations/${id}/export${query({ what, format })}`;
  return (
    <div class="row" role="group" aria-label="Export">
      <LineChoice label="Numbers to export" value={what} onChange={setWhat} />
      <a class="button" href={link("csv")} download>CSV</a>
      <a class="button" href={link("ghl")} download>CRM-ready CSV</a>
      <a class="button" href={link("txt")} download>Phone list</a>
    </div>
  );
}

// A search's phones are exported with its leads, by the lead export.
function ListExports({ jobId }: { jobId: number | null }) {
  const [line, setLine] = useState("");
  return (
    <div class="row">
      <LineChoice label="Numbers to export" value={line} onChange={setLine} />
      <ExportButtons filters={{ job: jobId === null ? undefined : String(jobId), line: line || undefined }} />
    </div>
  );
}

function Detail({ id, route }: { id: number; route: Route }) {
  const line = route.params.get("line") ?? "";
  const page = Number(route.params.get("page") ?? "1") || 1;
  const detail = useLoad(
    () => get<ValidationDetail>(`/api/validations/${id}${query({ line, page: page > 1 ? page : undefined })}`),
    [id, line, page],
    4000,
  );
  const [asking, setAsking] = useState(false);
  const remove = useAction();
  // Another page or line type of the same list keeps the list on screen, and the focus where it
  // is; only its rows wait for their answer.
  const v = detail.data ?? (detail.last?.id === id ? detail.last : undefined);
  const back = <p><a href={href("phones")}>← Phone validation</a></p>;
  if (!v) {
    return (
      <>
        {back}
        <Load load={detail} what="the list">{() => null}</Load>
      </>
    );
  }
  const show = (change: { line?: string; page?: number }) =>
    replace(`phones/${id}`, { line, page: page > 1 ? page : undefined, ...change });
  return (
    <>
      {back}
      <div class="page-head">
        <div>
          <h1>{v.name}</h1>
          <p class="muted">
            {num(v.total)} numbers · {v.file_name || (v.kind === "list" ? "from a search" : "pasted")} · {when(v.created_at)}
          </p>
        </div>
        {v.kind !== "list" && (
          <button type="button" class="ghost" onClick={() => setAsking(true)}>Delete</button>
        )}
      </div>
      {detail.error && <ErrorNote message={detail.error} retry={detail.reload} />}
      <Card title={stateText(v)}>
        <Bar value={v.total ? (100 * v.done) / v.total : 0} label="Numbers checked" />
        <p class="small muted">
          {num(v.done)} of {num(v.total)} checked{v.mobile_pct !== null && `, ${v.mobile_pct}% mobiles`}
        </p>
        <Breakdown counts={v.counts} />
        <div style={{ marginTop: "12px" }}>
          {v.kind === "list" ? <ListExports jobId={v.job_id} /> : <ValidationExports id={v.id} />}
        </div>
      </Card>
      {v.kind === "list" ? (
        <Card>
          <p>
            These are the phones of a search; they go when its list is deleted.{" "}
            <a href={href("leads", { job: v.job_id ?? undefined })}>See them with the leads</a>.
          </p>
        </Card>
      ) : (
        <Card title="Numbers" actions={
          <LineChoice label="Show" value={line} every="All" combined={false} pending
            onChange={(value) => show({ line: value, page: undefined })} />
        }>
          {!detail.data ? (
            !detail.error && <Loading what="the numbers" />
          ) : detail.data.rows.length === 0 ? (
            <Empty title="No number here." />
          ) : (
            <table>
              <thead>
                <tr>
                  <th scope="col">#</th>
                  <th scope="col">As given</th>
                  <th scope="col">Number</th>
                  <th scope="col">Line</th>
                  <th scope="col">Carrier or note</th>
                </tr>
              </thead>
              <tbody>
                {detail.data.rows.map((r) => (
                  <tr>
                    <td class="num muted">{(r.idx ?? 0) + 1}</td>
                    <td>{r.raw}</td>
                    <td class="num">{r.e164}</td>
                    <td>{r.line_type ? LINE_NAMES[r.line_type] ?? r.line_type : LINE_NAMES.pending}</td>
                    <td class="small muted">{[r.carrier, r.detail].filter(Boolean).join(" · ")}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          {(v.filtered ?? 0) > 0 && (
            <div class="row end" style={{ marginTop: "10px" }}>
              <Pager page={page} pages={Math.ceil((v.filtered ?? 0) / (v.per ?? 100))}
                onPage={(n) => show({ page: n > 1 ? n : undefined })} />
            </div>
          )}
        </Card>
      )}
      {asking && (
        <Confirm title={`Delete "${v.name}"?`} yes="Delete list" danger busy={remove.busy} error={remove.error}
          onNo={() => setAsking(false)}
          onYes={async () => {
            if ((await remove.run(() => post(`/api/validations/${id}/delete`))) !== undefined) go("phones");
          }}>
          <p>The numbers and their results are removed. This can't be undone.</p>
        </Confirm>
      )}
    </>
  );
}

function Overview() {
  const lists = useLoad(
    () => get<{ items: Validation[]; unvalidated: { lists: number; numbers: number } }>("/api/validations"),
    [],
    4000,
  );
  const all = useAction();
  return (
    <>
      <div class="page-head">
        <div>
          <h1>Phone validation</h1>
          <p class="muted">Find out which numbers are mobiles before you send a text campaign.</p>
        </div>
      </div>
      <div class="grid two">
        <NewList onCreated={(id) => go(`phones/${id}`)} />
        <SingleCheck />
      </div>
      <div style={{ marginTop: "18px" }}>
        <Card title="Your checked lists">
          <Load load={lists} what="your checked lists">
            {(l) => (
              <>
                {l.unvalidated.lists > 0 && (
                  <div class="note info">
                    <span>
                      {num(l.unvalidated.lists)} of your searches ({num(l.unvalidated.numbers)} numbers) are not checked yet.
                    </span>
                    <button type="button" class="link" disabled={all.busy}
                      onClick={async () => { if (await all.run(() => post("/api/validate-all"))) lists.reload(); }}>
                      Check them all
                    </button>
                  </div>
                )}
                {all.error && <ErrorNote message={all.error} />}
                {l.items.length === 0 ? (
                  <Empty title="No list has been checked yet." />
                ) : (
                  l.items.map((v) => (
                    <div class="job" key={v.id}>
                      <div class="job-head">
                        <a class="job-title" href={href(`phones/${v.id}`)}>{v.name}</a>
                        <span class={`tag ${v.state}`}>{stateText(v)}</span>
                      </div>
                      <Bar value={v.total ? (100 * v.done) / v.total : 0} label={`Numbers checked of ${v.name}`} />
                      <p class="small muted" style={{ margin: "4px 0" }}>
                        {num(v.done)} of {num(v.total)} checked{v.mobile_pct !== null && ` · ${v.mobile_pct}% mobiles`}
                      </p>
                      <Breakdown counts={v.counts} />
                    </div>
                  ))
                )}
              </>
            )}
          </Load>
        </Card>
        <NumberDatabase />
      </div>
    </>
  );
}

export function Phones({ route }: { route: Route }) {
  const id = route.path[1] ? Number(route.path[1]) : null;
  return id !== null ? <Detail id={id} route={route} /> : <Overview />;
}

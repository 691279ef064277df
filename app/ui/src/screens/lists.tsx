// Lists: every search with its progress, the queue, folders, and per list its line types,
// category labels, log and the actions on it.
import { useEffect, useRef, useState } from "preact/hooks";
import { ApiError, get, post, query } from "../api";
import { Bar, Card, Confirm, Empty, ErrorNote, Load } from "../parts";
import { go, href, type Route } from "../route";
import type { Folders, Job, JobLabels, LabelEntry, Meta, Power } from "../types";
import { duration, LINE_NAMES, num, useAction, useLoad, when, type Loaded } from "../util";
import { ExportButtons } from "./leads";

export function jobState(job: Pick<Job, "status" | "stop_reason"> & Partial<Pick<Job, "setup" | "retry_at">>): string {
  switch (job.status) {
    case "running":
      return job.setup ? "Setting up" : "Running";
    case "queued":
      return job.retry_at ? "Paused" : "Waiting";
    case "done":
      return job.stop_reason === "partial" ? "Stopped early" : "Done";
    case "failed":
      return "Failed";
    case "cancelled":
      return "Stopped";
    case "interrupted":
      return "Interrupted";
  }
  return job.status;
}

const canResume = (job: Job) =>
  ["failed", "cancelled", "interrupted"].includes(job.status) || (job.status === "done" && job.stop_reason === "partial");

function Warnings({ running }: { running: boolean }) {
  const power = useLoad(() => get<Power>("/api/power"), [running], running ? 20000 : 0);
  const open = useAction();
  const p = power.data;
  if (!p) return null;
  const battery = typeof p.battery === "number" ? p.battery : null;
  const onBattery = p.ac === false;
  const lowDisk = typeof p.disk_free_mb === "number" && p.disk_free_mb < 300;
  return (
    <>
      {running && p.kept_awake === true && !onBattery && (
        <p class="note info" role="status">This computer is kept awake while the search runs.</p>
      )}
      {running && onBattery && (
        <div class="note warn" role="status">
          <span>
            This computer runs on battery{battery !== null ? ` (${battery}%)` : ""}. Plug it in so that the search
            is not cut short when it goes to sleep.
          </span>
          <button type="button" class="link" onClick={() => open.run(() => post("/api/power/settings"))}>
            Power settings
          </button>
        </div>
      )}
      {open.error && <ErrorNote message={open.error} />}
      {lowDisk && (
        <div class="note warn" role="status">
          <span>
            Only {num(Number(p.disk_free_mb))} MB of disk space is left. Searches pause below 300 MB.
          </span>
          <a href={href("settings")}>Free up space</a>
        </div>
      )}
    </>
  );
}

interface RatingOffer {
  id: number;
  niche: string;
  scope: string;
  status: Job["status"];
  stop_reason: string | null;
  finished_at: string | null;
  leads: number;
}

// The newest finished list that is not rated or dismissed; once it is answered the next one comes.
function RatingPrompt() {
  const pending = useLoad(() => get<{ job: RatingOffer | null }>("/api/rating/pending"), [], 60000);
  const [thanked, setThanked] = useState(false);
  const job = pending.data?.job;
  const answered = (rated: boolean) => {
    setThanked(rated);
    void pending.reload();
  };
  return (
    <>
      {thanked && <p class="note info" role="status">Thank you! Your rating helps us make Quillmoor better.</p>}
      {job && <RatingForm key={job.id} job={job} onAnswered={answered} />}
    </>
  );
}

function RatingForm({ job, onAnswered }: { job: RatingOffer; onAnswered: (rated: boolean) => void }) {
  const [stars, setStars] = useState(0);
  const [text, setText] = useState("");
  const send = useAction();
  const submit = async (body: object) => {
    let gone = false;
    const answer = await send.run(() =>
      post(`/api/jobs/${job.id}/rating`, body).catch((e: unknown) => {
        gone = e instanceof ApiError && e.status === 404;
        throw e;
      }),
    );
    if (answer !== undefined) onAnswered(!("dismiss" in body));
    // A list deleted meanwhile makes way for the next one.
    else if (gone) onAnswered(false);
  };
  return (
    <Card title="How good was this list?">
      <p>
        <a href={href(`lists/${job.id}`)}>
          {job.niche} · {job.scope}
        </a>
        : {num(job.leads)} leads <span class={`tag ${job.status}`}>{jobState(job)}</span>
        {job.finished_at && <span class="muted small"> Finished {when(job.finished_at)}.</span>}
      </p>
      <div class="stars" role="radiogroup" aria-label="Stars">
        {[1, 2, 3, 4, 5].map((n) => (
          <button type="button" role="radio" aria-checked={stars === n} aria-label={`${n} star${n > 1 ? "s" : ""}`}
            class={n <= stars ? "on" : ""} onClick={() => setStars(n)}>
            ★
          </button>
        ))}
      </div>
      <div class="field">
        <label for={`rating-text-${job.id}`}>Anything to tell us? (optional)</label>
        <textarea id={`rating-text-${job.id}`} maxLength={2000} value={text} onInput={(e) => setText(e.currentTarget.value)} style={{ minHeight: "60px" }} />
      </div>
      {send.error && <ErrorNote message={send.error} />}
      <div class="row">
        <button type="button" class="primary" disabled={send.busy} onClick={() => submit({ stars: stars || null, text })}>
          Send
        </button>
        <button type="button" class="ghost" disabled={send.busy} onClick={() => submit({ dismiss: true })}>
          Not now
        </button>
      </div>
    </Card>
  );
}

function JobActions({ job, onChange }: { job: Job; onChange: () => void }) {
  const act = useAction();
  const [asking, setAsking] = useState(false);
  const [warning, setWarning] = useState<string | null>(null);
  const run = async (action: "cancel" | "resume" | "delete") => {
    const answer = await act.run(() => post<{ ok: boolean; warning?: string }>(`/api/jobs/${job.id}/${action}`));
    if (answer) {
      setAsking(false);
      if (answer.warning) setWarning(answer.warning);
      onChange();
      if (action === "delete" && !answer.warning) go("lists");
    }
  };
  return (
    <>
      <div class="row">
        {(job.status === "running" || job.status === "queued") && (
          <button type="button" disabled={act.busy} onClick={() => run("cancel")}>
            Stop
          </button>
        )}
        {canResume(job) && (
          <button type="button" disabled={act.busy} onClick={() => run("resume")}>
            Resume
          </button>
        )}
        {job.status !== "running" && (
          <button type="button" class="ghost" disabled={act.busy} onClick={() => setAsking(true)}>
            Delete
          </button>
        )}
      </div>
      {act.error && !asking && <ErrorNote message={act.error} />}
      {warning && (
        <div class="note warn" role="status">
          <span>{warning}</span>
          <button type="button" class="link" onClick={() => go("lists")}>
            OK
          </button>
        </div>
      )}
      {asking && (
        <Confirm title={`Delete "${job.niche} · ${job.scope}"?`} yes="Delete list" danger busy={act.busy}
          error={act.error} onYes={() => run("delete")} onNo={() => { setAsking(false); act.clear(); }}>
          <p>
            Its {num(job.new_leads)} leads are removed, and its areas count as not searched again. This can't be undone.
          </p>
        </Confirm>
      )}
    </>
  );
}

/** A list's name and state, linked to its page, over its progress. */
export function JobSummary({ job, jobs }: { job: Job; jobs: Job[] }) {
  return (
    <>
      <div class="job-head">
        <a class="job-title" href={href(`lists/${job.id}`)}>
          {job.niche} · {job.scope}
        </a>
        <span class={`tag ${job.status}`}>{jobState(job)}</span>
      </div>
      <Progress job={job} jobs={jobs} />
    </>
  );
}

function Progress({ job, jobs }: { job: Job; jobs: Job[] }) {
  const queuePosition =
    job.status === "queued"
      ? jobs.filter((j) => j.status === "queued" && j.id <= job.id).length
      : 0;
  return (
    <>
      {(job.status === "running" || job.status === "queued" || job.progress > 0) && (
        <Bar value={job.progress} label={`Progress of list ${job.id}`} />
      )}
      <div class="lines">
        <span>{num(job.new_leads)} leads</span>
        {job.expected_leads !== null && job.status === "running" && <span>of about {num(job.expected_leads)}</span>}
        <span>{job.progress}%</span>
        {job.queries_total ? <span>{num(job.queries_done ?? 0)} of {num(job.queries_total)} areas</span> : null}
        {job.eta_s !== null && <span>{duration(job.eta_s)} left</span>}
        {job.finish_at && <span>ready about {when(job.finish_at)}</span>}
        {job.status === "queued" && queuePosition > 0 && (
          <span>
            {queuePosition === 1 ? "Next in the queue" : `Number ${queuePosition} in the queue`}
            {job.starts_in_s !== undefined && `, starts in ${duration(job.starts_in_s)}`}
          </span>
        )}
        {job.unrelated > 0 && <span>{num(job.unrelated)} set aside</span>}
      </div>
      {!!job.setup && (
        <p class="note info" role="status">
          Setting up the browser for the first search. This takes a few minutes, once.
        </p>
      )}
      {job.error && (
        <p class={`note ${job.status === "failed" ? "error" : "warn"}`}>
          <span>
            {job.error}
            {job.retry_at && job.status === "queued" && ` Next try: ${when(job.retry_at)}.`}
          </span>
        </p>
      )}
    </>
  );
}

// The leads screen filters by these four; the rarer types go under "other".
const LINE_FILTER: Record<string, string> = { mobile: "mobile", landline: "landline", voip: "voip", pending: "pending" };

/** The line-type counts of a list, each a link to its leads of that type. */
function LineLinks({ job }: { job: Job }) {
  const shown = Object.entries(job.lines ?? {}).filter(([, n]) => n > 0);
  return (
    <div class="lines">
      {shown.map(([key, n]) => (
        <a key={key} href={href("leads", { job: job.id, line: LINE_FILTER[key] ?? "other" })}>
          {LINE_NAMES[key] ?? key}: {num(n)}
        </a>
      ))}
      {shown.length === 0 && <span>No phone numbers yet.</span>}
    </div>
  );
}

function Lines({ job }: { job: Job }) {
  if (!job.lines) return <p class="muted small">Mobiles and landlines are not told apart for this list.</p>;
  return (
    <div>
      <LineLinks job={job} />
      {job.validation === "waiting_db" && (
        <p class="small muted">Waiting for the number database to be ready before numbers are checked.</p>
      )}
      {job.validation === "validating" && <p class="small muted">Checking numbers…</p>}
      {job.validation === "live" && <p class="small muted">New numbers are checked as the search finds them.</p>}
    </div>
  );
}

// The server's reasons for a category's place, in the words of the screen.
// A trade's own view has no sorting of its own: "off" there only means that nothing was chosen.
function reasonText(entry: LabelEntry, view: "list" | "trade"): string {
  switch (entry.why) {
    case "you":
      return entry.on ? "You chose to keep it" : "You chose to set it aside";
    case "yours":
      return "Belongs to this trade";
    case "off":
      return view === "trade" ? "Not chosen yet; each list decides" : "Kept: sorting by trade is off";
    case "auto":
      return "Another trade";
    case "basic":
      return entry.on ? "Looks related" : "Looks unrelated";
  }
  return "";
}

/** The keep box, name, count and reason of each category; `onKeep` stores a choice. */
function LabelTable({
  entries,
  view,
  busy,
  keepLabel,
  onKeep,
}: {
  entries: LabelEntry[];
  view: "list" | "trade";
  busy: boolean;
  keepLabel: (name: string) => string;
  /** Stores a choice; settles once the categories shown are the new ones. */
  onKeep: (key: string, keep: boolean) => Promise<unknown>;
}) {
  // A tick shows at once and stays until the categories come back with it (or with an error).
  const [ticked, setTicked] = useState<Record<string, boolean>>({});
  const keep = (key: string, on: boolean) => {
    setTicked((t) => ({ ...t, [key]: on }));
    void onKeep(key, on).finally(() =>
      setTicked((t) => {
        const { [key]: _, ...rest } = t;
        return rest;
      }),
    );
  };
  return (
    <table>
      <thead>
        <tr>
          <th scope="col">Keep</th>
          <th scope="col">Category</th>
          <th scope="col">Businesses</th>
          <th scope="col">Why</th>
        </tr>
      </thead>
      <tbody>
        {entries.map((entry) => {
          const none = entry.key === "" || !entry.label;
          const name = none ? "No category" : entry.label;
          const choice = entry.key || "(no label)";
          // Where a hidden category still shows some of its businesses, their names saved them.
          const split = entry.kept !== undefined && entry.kept !== (entry.on ? entry.n : 0);
          return (
            <tr key={entry.key ?? entry.label}>
              <td>
                <input type="checkbox" checked={ticked[choice] ?? !!entry.on} disabled={busy} aria-label={keepLabel(name)}
                  onChange={(e) => keep(choice, e.currentTarget.checked)} />
              </td>
              <td>{none ? <span class="muted">No category</span> : entry.label}</td>
              <td class="num">
                {num(entry.n)}
                {split && <span class="small muted"> · {num(entry.kept)} kept by name</span>}
              </td>
              <td class="small muted">{reasonText(entry, view)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function Labels({ job, onChange }: { job: Job; onChange: () => void }) {
  const labels = useLoad(() => get<JobLabels>(`/api/jobs/${job.id}/labels`), [job.id]);
  // New leads bring new counts; the table stays as it is while they load, and so does the focus.
  const counted = useRef(job.new_leads + job.unrelated);
  useEffect(() => {
    if (counted.current === job.new_leads + job.unrelated) return;
    counted.current = job.new_leads + job.unrelated;
    void labels.reload();
  }, [job.new_leads + job.unrelated]);
  const act = useAction();
  const [moved, setMoved] = useState<string | null>(null);
  const change = async (path: string, body: object = {}) => {
    const answer = await act.run(() => post<{ moved: number; hidden: number; shown: number }>(path, body));
    if (answer) {
      await labels.reload();
      setMoved(`${num(answer.hidden)} set aside, ${num(answer.shown)} brought back.`);
      onChange();
    }
  };
  return (
    <Card title="Categories">
      <Load load={labels} what="the categories">
        {(l) =>
          l.labels.length === 0 ? (
            <Empty title="No categories yet.">
              <p class="muted small">The categories of the businesses appear here as the search finds them.</p>
            </Empty>
          ) : (
            <>
              <p class="muted small">
                {num(l.kept)} kept, {num(l.aside)} set aside.{" "}
                {l.auto
                  ? "Businesses of other trades are set aside by themselves."
                  : "Nothing is set aside by trade in this list."}{" "}
                Untick a category to set its businesses aside; your choice holds for every list of this trade.
              </p>
              <p class="muted small">
                "Back to the suggestions" forgets your choices for this trade; "Keep everything" shows every
                business of this list again.
              </p>
              <div class="row" style={{ marginBottom: "8px" }}>
                <button type="button" disabled={act.busy} onClick={() => change(`/api/jobs/${job.id}/clean`)}>
                  Back to the suggestions
                </button>
                <button type="button" disabled={act.busy} onClick={() => change(`/api/jobs/${job.id}/restore`)}>
                  Keep everything
                </button>
              </div>
              {act.error && <ErrorNote message={act.error} />}
              {moved && <p role="status" class="small">{moved}</p>}
              <LabelTable entries={l.labels} view="list" busy={act.busy} keepLabel={(name) => `Keep ${name}`}
                onKeep={(label, keep) => change(`/api/jobs/${job.id}/labels`, { label, keep })} />
            </>
          )
        }
      </Load>
    </Card>
  );
}

// The trade's own choices, which every list of the trade and every later search follows.
function TradeChoices({ job, onChange }: { job: Job; onChange: () => void }) {
  const [open, setOpen] = useState(false);
  const labels = useLoad(
    () => (open ? get<{ niche: string; labels: LabelEntry[] }>(`/api/niche-labels${query({ niche: job.niche })}`) : Promise.resolve(null)),
    [open, job.niche],
  );
  const act = useAction();
  const change = async (body: object) => {
    if ((await act.run(() => post("/api/niche-labels", { niche: job.niche, ...body }))) !== undefined) {
      await labels.reload();
      onChange();
    }
  };
  return (
    <Card title={`Choices for every "${job.niche}" search`} actions={
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)}>{open ? "Hide" : "Show"}</button>
    }>
      {open && (
        <Load load={labels} what="the choices">
          {(l) =>
            !l || l.labels.length === 0 ? (
              <Empty title="No categories for this trade yet." />
            ) : (
              <>
                <p class="muted small">The categories of all your lists of this trade together.</p>
                <div class="row" style={{ marginBottom: "8px" }}>
                  <button type="button" disabled={act.busy} onClick={() => change({ bulk: "suggested" })}>Keep the suggested</button>
                  <button type="button" disabled={act.busy} onClick={() => change({ bulk: "all" })}>Keep all</button>
                  <button type="button" disabled={act.busy} onClick={() => change({ bulk: "none" })}>Set all aside</button>
                </div>
                {act.error && <ErrorNote message={act.error} />}
                <LabelTable entries={l.labels} view="trade" busy={act.busy}
                  keepLabel={(name) => `Keep ${name} in every search of this trade`}
                  onKeep={(label, keep) => change({ label, keep })} />
              </>
            )
          }
        </Load>
      )}
    </Card>
  );
}

function Log({ job }: { job: Job }) {
  const [open, setOpen] = useState(false);
  const log = useLoad(
    () => (open ? get<{ log: string }>(`/api/jobs/${job.id}/log`) : Promise.resolve({ log: "" })),
    [open, job.id],
    open && job.status === "running" ? 5000 : 0,
  );
  return (
    <Card title="Engine log" actions={
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? "Hide" : "Show"}
      </button>
    }>
      {open && (
        <Load load={log} what="the log">
          {(l) => (l.log ? <pre class="log" tabIndex={0} aria-label="Engine log">{l.log}</pre> : <p class="muted">The log is empty.</p>)}
        </Load>
      )}
    </Card>
  );
}

function FolderPicker({ job, folders, onChange }: { job: Job; folders: Folders; onChange: () => void }) {
  const move = useAction();
  return (
    <div class="row">
      <label for={`folder-${job.id}`} class="small muted">Folder</label>
      <select id={`folder-${job.id}`} value={job.folder_id ?? ""} disabled={move.busy}
        onChange={async (e) => {
          const value = e.currentTarget.value;
          if ((await move.run(() => post(`/api/jobs/${job.id}/move`, { folder_id: value ? Number(value) : null }))) !== undefined) onChange();
        }}>
        <option value="">No folder</option>
        {folders.folders.map((f) => (
          <option value={f.id}>{f.name}</option>
        ))}
      </select>
      {move.error && <ErrorNote message={move.error} />}
    </div>
  );
}

function JobPage({ id, jobs, folders, reload }: { id: number; jobs: Job[]; folders: Folders; reload: () => void }) {
  const job = jobs.find((j) => j.id === id);
  const validate = useAction();
  if (!job)
    return (
      <Empty title="That list no longer exists.">
        <a href={href("lists")}>Back to your lists</a>
      </Empty>
    );
  return (
    <>
      <p><a href={href("lists")}>← All lists</a></p>
      <div class="page-head">
        <div>
          <h1>
            {job.niche} · {job.scope}
          </h1>
          <p class="muted">
            <span class={`tag ${job.status}`}>{jobState(job)}</span> List #{job.id}, made {when(job.created_at)}
            {job.finished_at && `, finished ${when(job.finished_at)}`}
            {job.run_seconds > 0 && `, searched for ${duration(job.run_seconds)}`}
          </p>
          {job.region_names.length > 2 && <p class="muted small">{job.region_names.join(", ")}</p>}
        </div>
      </div>
      <Warnings running={job.status === "running"} />
      <Card>
        <Progress job={job} jobs={jobs} />
        <div class="row spread" style={{ marginTop: "12px" }}>
          <JobActions job={job} onChange={reload} />
          <FolderPicker job={job} folders={folders} onChange={reload} />
        </div>
      </Card>
      <div class="grid two">
        <Card title="Phone lines">
          <Lines job={job} />
          {!job.validate && (
            <>
              {validate.error && <ErrorNote message={validate.error} />}
              <button type="button" disabled={validate.busy}
                onClick={async () => { if (await validate.run(() => post(`/api/jobs/${job.id}/validate`))) reload(); }}>
                Tell mobiles from landlines
              </button>
            </>
          )}
        </Card>
        <Card title="Leads">
          <p>
            <a href={href("leads", { job: job.id })}>See the {num(job.new_leads)} leads of this list</a>
          </p>
          <ExportButtons filters={{ job: String(job.id) }} />
        </Card>
      </div>
      <div style={{ marginTop: "18px" }}>
        <Labels job={job} onChange={reload} />
        <TradeChoices job={job} onChange={reload} />
        <Log job={job} />
      </div>
    </>
  );
}

function FolderBar({ folders, current, reload, jobs }: { folders: Folders; current: string; reload: () => void; jobs: Job[] }) {
  const [name, setName] = useState("");
  const [renaming, setRenaming] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const act = useAction();
  const folder = folders.folders.find((f) => String(f.id) === current);
  const create = async (body: object) => {
    const answer = await act.run(() => post<{ id: number }>("/api/folders", body));
    if (answer) {
      setName("");
      reload();
      go("lists", { folder: answer.id });
    }
  };
  return (
    <Card>
      <div class="row spread">
        <div class="chips" role="list" aria-label="Folders">
          <a role="listitem" class={`chip ${current ? "" : "on"}`} href={href("lists")} aria-current={current ? undefined : "page"}>
            All lists ({jobs.length})
          </a>
          {folders.folders.map((f) => (
            <a role="listitem" class={`chip ${String(f.id) === current ? "on" : ""}`} href={href("lists", { folder: f.id })}
              aria-current={String(f.id) === current ? "page" : undefined}>
              {f.name} ({f.lists} · {num(f.leads)} leads)
            </a>
          ))}
        </div>
        <form class="row" onSubmit={(e) => { e.preventDefault(); create({ name }); }}>
          <label for="new-folder" class="small muted">New folder</label>
          <input id="new-folder" type="text" maxLength={60} value={name} onInput={(e) => setName(e.currentTarget.value)} />
          <button type="submit" disabled={act.busy}>Add</button>
        </form>
      </div>
      {folders.suggestions.map((s) => (
        <div class="note info">
          <span>
            You have {s.job_ids.length} lists of "{s.niche}" without a folder.
          </span>
          <button type="button" class="link" onClick={() => create({ name: s.niche, niche_key: s.niche_key, job_ids: s.job_ids })}>
            Put them in a folder
          </button>
        </div>
      ))}
      {folder && (
        <div class="row" style={{ marginTop: "10px" }}>
          {renaming !== null ? (
            <form class="row" onSubmit={async (e) => {
              e.preventDefault();
              if ((await act.run(() => post(`/api/folders/${folder.id}/rename`, { name: renaming }))) !== undefined) {
                setRenaming(null);
                reload();
              }
            }}>
              <label for="rename-folder" class="small muted">Name</label>
              <input id="rename-folder" type="text" maxLength={60} value={renaming} onInput={(e) => setRenaming(e.currentTarget.value)} />
              <button type="submit" class="primary">Save</button>
              <button type="button" class="ghost" onClick={() => setRenaming(null)}>Cancel</button>
            </form>
          ) : (
            <>
              <button type="button" onClick={() => setRenaming(folder.name)}>Rename folder</button>
              <button type="button" class="ghost" onClick={() => setAsking(true)}>Delete folder</button>
              <ExportButtons filters={{ folder: String(folder.id) }} />
            </>
          )}
        </div>
      )}
      {act.error && !asking && <ErrorNote message={act.error} />}
      {asking && folder && (
        <Confirm title={`Delete the folder "${folder.name}"?`} yes="Delete folder" danger busy={act.busy} error={act.error}
          onNo={() => setAsking(false)}
          onYes={async () => {
            if ((await act.run(() => post(`/api/folders/${folder.id}/delete`))) !== undefined) {
              setAsking(false);
              reload();
              go("lists");
            }
          }}>
          <p>Its lists and their leads stay; they are just no longer in a folder.</p>
        </Confirm>
      )}
    </Card>
  );
}

export function Lists({ meta, route }: { meta: Loaded<Meta>; route: Route }) {
  const jobs = useLoad(() => get<Job[]>("/api/jobs"), [], 3000);
  const folders = useLoad(() => get<Folders>("/api/folders"), [], 15000);
  const reload = () => {
    jobs.reload();
    folders.reload();
    meta.reload();
  };
  const id = route.path[1] ? Number(route.path[1]) : null;
  const current = route.params.get("folder") ?? "";
  return (
    <Load load={jobs} what="your lists">
      {(all) => (
        <Load load={folders} what="your folders">
          {(f) => {
            if (id !== null) return <JobPage id={id} jobs={all} folders={f} reload={reload} />;
            const shown = current ? all.filter((j) => String(j.folder_id) === current) : all;
            return (
              <>
                <div class="page-head">
                  <div>
                    <h1>Lists</h1>
                    <p class="muted">Each search makes one list. One runs at a time; the others wait their turn.</p>
                  </div>
                  <a class="button primary" href={href("new")}>New search</a>
                </div>
                <Warnings running={all.some((j) => j.status === "running")} />
                <RatingPrompt />
                <FolderBar folders={f} current={current} reload={reload} jobs={all} />
                {shown.length === 0 ? (
                  <Card>
                    <Empty title={all.length ? "This folder holds no lists yet." : "You have no lists yet."}>
                      <a href={href("new")}>Start a search</a>
                    </Empty>
                  </Card>
                ) : (
                  <Card>
                    {shown.map((job) => (
                      <div class="job" key={job.id}>
                        <JobSummary job={job} jobs={all} />
                        {job.lines && <LineLinks job={job} />}
                        <div class="row spread" style={{ marginTop: "8px" }}>
                          <JobActions job={job} onChange={reload} />
                          <FolderPicker job={job} folders={f} onChange={reload} />
                        </div>
                      </div>
                    ))}
                  </Card>
                )}
              </>
            );
          }}
        </Load>
      )}
    </Load>
  );
}

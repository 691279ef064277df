// Leads: search, filter, sort and page through every lead, and export exactly what is shown.
import { useEffect, useState } from "preact/hooks";
import { get, query } from "../api";
import { Card, Empty, ErrorNote, LineChoice, Loading, Pager } from "../parts";
import { href, replace, type Route } from "../route";
import type { Folders, Job, LeadPage } from "../types";
import { LINE_NAMES, num, safeUrl, useLoad } from "../util";

const FILTER_KEYS = ["folder", "job", "state", "web", "email", "toll", "cat", "line", "q"] as const;
type Filters = Partial<Record<(typeof FILTER_KEYS)[number], string>>;

const SORTS: [string, string][] = [
  ["company", "Company"],
  ["city", "City"],
  ["state", "State"],
  ["rating", "Rating"],
  ["reviews", "Reviews"],
];

export function ExportButtons({ filters }: { filters: Filters }) {
  const link = (format: string) => `/api/export${query({ ...filters, format })}`;
  return (
    <div class="row" role="group" aria-label="Export">
      <a class="button" href={link("ghl")} download>
        CSV for your CRM
      </a>
      <a class="button" href={link("ghl_ready")} download>
        CRM-ready with tags
      </a>
      <a class="button" href={link("phones")} download>
        Phone list
      </a>
    </div>
  );
}

// The address's host is what a reader recognises; the whole address is the link and its title.
function siteName(href: string): string {
  const url = new URL(href);
  const host = url.host.replace(/^www\./, "");
  return url.pathname.length > 1 || url.search ? `${host}/…` : host;
}

function filtersOf(params: URLSearchParams): Filters {
  const filters: Filters = {};
  for (const key of FILTER_KEYS) {
    const value = params.get(key);
    if (value) filters[key] = value;
  }
  return filters;
}

export function Leads({ route }: { route: Route }) {
  const params = route.params;
  const filters = filtersOf(params);
  const page = Number(params.get("page") ?? "1") || 1;
  const per = Number(params.get("per") ?? "50") || 50;
  const sort = params.get("sort") ?? "id";
  const dir = params.get("dir") ?? "desc";
  const state = { ...filters, page: page > 1 ? String(page) : undefined, per: per !== 50 ? String(per) : undefined, sort: sort !== "id" ? sort : undefined, dir: dir !== "desc" ? dir : undefined };
  const set = (change: Record<string, string | undefined>, keepPage = false) =>
    replace("leads", { ...state, ...(keepPage ? {} : { page: undefined }), ...change });

  const key = query({ ...filters, page, per, sort, dir });
  const leads = useLoad(() => get<LeadPage>(`/api/leads${key}`), [key]);
  const shown = leads.data ?? leads.last;
  const jobs = useLoad(() => get<Job[]>("/api/jobs"), []);
  const folders = useLoad(() => get<Folders>("/api/folders"), []);

  // The search box keeps what is typed; the address follows once typing pauses.
  const [typed, setTyped] = useState(filters.q ?? "");
  // Back and Forward bring their own search text.
  useEffect(() => setTyped(filters.q ?? ""), [filters.q]);
  useEffect(() => {
    if (typed === (filters.q ?? "")) return;
    const timer = setTimeout(() => set({ q: typed || undefined }), 350);
    return () => clearTimeout(timer);
  }, [typed]);

  const sortBy = (column: string) => {
    if (sort === column) set({ dir: dir === "asc" ? undefined : "asc" }, true);
    else set({ sort: column, dir: column === "company" || column === "city" || column === "state" ? "asc" : undefined });
  };
  const sortState = (column: string) =>
    sort === column ? (dir === "asc" ? "ascending" : "descending") : undefined;

  return (
    <>
      <div class="page-head">
        <div>
          <h1>Leads</h1>
          <p class="muted">Everything you have collected. The exports hold exactly the leads that these filters show.</p>
        </div>
      </div>
      <Card>
        <div class="row" style={{ marginBottom: "10px" }}>
          <input type="search" aria-label="Search leads" placeholder="Search name, phone, city, category or website"
            style={{ flex: "1 1 280px" }} value={typed} onInput={(e) => setTyped(e.currentTarget.value)} />
          <select aria-label="List" value={filters.job ?? ""} onChange={(e) => set({ job: e.currentTarget.value || undefined, state: undefined })}>
            <option value="">All lists</option>
            {(jobs.data ?? []).map((j) => (
              <option value={j.id}>#{j.id} {j.niche} · {j.scope}</option>
            ))}
          </select>
          <select aria-label="Folder" value={filters.folder ?? ""} onChange={(e) => set({ folder: e.currentTarget.value || undefined })}>
            <option value="">All folders</option>
            {(folders.data?.folders ?? []).map((f) => (
              <option value={f.id}>{f.name}</option>
            ))}
          </select>
        </div>
        <div class="row">
          <select aria-label="State or region" value={filters.state ?? ""} onChange={(e) => set({ state: e.currentTarget.value || undefined })}>
            <option value="">Every state</option>
            {(leads.data?.states ?? []).map((s) => (
              <option value={s}>{s}</option>
            ))}
            {filters.state && !(leads.data?.states ?? []).includes(filters.state) && <option value={filters.state}>{filters.state}</option>}
          </select>
          <select aria-label="Category" value={filters.cat ?? ""} onChange={(e) => set({ cat: e.currentTarget.value || undefined })}>
            <option value="">Every category</option>
            {(leads.data?.categories ?? []).map(([c, n]) => (
              <option value={c}>{c} ({num(n)})</option>
            ))}
            {filters.cat && !(leads.data?.categories ?? []).some(([c]) => c === filters.cat) && <option value={filters.cat}>{filters.cat}</option>}
          </select>
          <LineChoice label="Phone line" value={filters.line ?? ""} every="Every line type" pending
            onChange={(value) => set({ line: value || undefined })} />
          <select aria-label="Website" value={filters.web ?? ""} onChange={(e) => set({ web: e.currentTarget.value || undefined })}>
            <option value="">With or without website</option>
            <option value="yes">With a website</option>
            <option value="no">Without a website</option>
          </select>
          <label class="check">
            <input type="checkbox" checked={filters.email === "yes"} onChange={(e) => set({ email: e.currentTarget.checked ? "yes" : undefined })} />
            <span>With e-mail</span>
          </label>
          <label class="check">
            <input type="checkbox" checked={filters.toll === "hide"} onChange={(e) => set({ toll: e.currentTarget.checked ? "hide" : undefined })} />
            <span>Hide toll-free</span>
          </label>
        </div>
      </Card>

      <Card
        title={leads.data ? `${num(leads.data.total)} leads` : "Leads"}
        actions={leads.data && leads.data.total > 0 ? <ExportButtons filters={filters} /> : undefined}
      >
        {/* Another sort or page keeps the rows of the last one, dimmed, until its own come: the
            buttons in hand keep the focus. */}
        {leads.error && <ErrorNote message={leads.error} retry={leads.reload} />}
        {!shown || (!leads.data && shown.rows.length === 0) ? (
          !leads.error && <Loading what="the leads" />
        ) : shown.rows.length === 0 ? (
          Object.keys(filters).length ? (
            <Empty title="No lead matches these filters.">
              <a href={href("leads")}>Show every lead</a>
            </Empty>
          ) : (
            <Empty title="You have no leads yet.">
              <a href={href("new")}>Start a search</a>
            </Empty>
          )
        ) : (
          <div class={`table-wrap ${leads.data ? "" : "stale"}`} aria-busy={!leads.data}>
            <table>
              <thead>
                <tr>
                  {SORTS.slice(0, 1).map(([k, t]) => (
                    <th scope="col" aria-sort={sortState(k)}>
                      <button type="button" class="sort" onClick={() => sortBy(k)}>{t}{sort === k ? (dir === "asc" ? " ▲" : " ▼") : ""}</button>
                    </th>
                  ))}
                  <th scope="col">Phone</th>
                  <th scope="col">Website and e-mail</th>
                  {SORTS.slice(1).map(([k, t]) => (
                    <th scope="col" aria-sort={sortState(k)}>
                      <button type="button" class="sort" onClick={() => sortBy(k)}>{t}{sort === k ? (dir === "asc" ? " ▲" : " ▼") : ""}</button>
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {shown.rows.map((lead) => {
                  const site = safeUrl(lead.website);
                  return (
                    <tr key={lead.id}>
                      <td>
                        <strong>{lead.company}</strong>
                        <div class="small muted">{lead.category}</div>
                      </td>
                      <td class="num">
                        {lead.phone}
                        {!!lead.toll_free && <> <span class="tag">Toll-free</span></>}
                        {lead.line_type && <div class="small muted">{LINE_NAMES[lead.line_type] ?? lead.line_type}{lead.carrier ? ` · ${lead.carrier}` : ""}</div>}
                      </td>
                      <td>
                        {site ? (
                          <a href={site} target="_blank" rel="noopener noreferrer" title={site}>{siteName(site)}</a>
                        ) : (
                          lead.website
                        )}
                        {lead.email && <div class="small">{lead.email}</div>}
                      </td>
                      <td>
                        {lead.city}
                        {(lead.address || lead.postal) && (
                          <div class="small muted">{[lead.address, lead.postal].filter(Boolean).join(", ")}</div>
                        )}
                      </td>
                      <td>{lead.state}</td>
                      <td class="num">{lead.rating}</td>
                      <td class="num">{lead.reviews}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
        {/* From the last answer too, so that the page buttons keep the focus while the next page comes. */}
        {shown && shown.total > 0 && (
          <div class="row spread" style={{ marginTop: "12px" }}>
            <div class="row">
              {sort !== "id" && (
                <button type="button" class="link" onClick={() => set({ sort: undefined, dir: undefined })}>
                  Newest first again
                </button>
              )}
              <label for="per" class="small muted">Per page</label>
              <select id="per" value={per} onChange={(e) => set({ per: e.currentTarget.value === "50" ? undefined : e.currentTarget.value })}>
                {[25, 50, 100, 200].map((n) => <option value={n}>{n}</option>)}
              </select>
            </div>
            <Pager page={page} pages={Math.ceil(shown.total / shown.per)}
              onPage={(n) => set({ page: n > 1 ? String(n) : undefined }, true)} />
          </div>
        )}
      </Card>
    </>
  );
}

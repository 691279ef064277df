// New search: what to look for, where, how much, and what it will cost before it starts.
import { useEffect, useMemo, useState } from "preact/hooks";
import { get, post, query } from "../api";
import { MapLegend, RegionMap } from "../map";
import { Card, ErrorNote, Load, Loading } from "../parts";
import { go, type Route } from "../route";
import type { Coverage, Estimate, Meta } from "../types";
import { duration, num, useAction, useLoad, type Loaded } from "../util";

const COUNTRY_ORDER = ["US", "CA", "GB", "AU"];
const AMOUNTS: [string, string][] = [
  ["1000", "1,000"],
  ["2000", "2,000"],
  ["5000", "5,000"],
  ["10000", "10,000"],
  ["max", "Everything"],
];
const REGION_WORD: Record<string, string> = { US: "states", CA: "provinces", GB: "regions", AU: "states" };

interface Form {
  niche: string;
  country: string;
  regions: string[];
  amount: string;
  phone: boolean;
  website: boolean;
  no_website: boolean;
  email: boolean;
  include: string;
  exclude: string;
  rescrape: boolean;
  validate: boolean;
  skip_unrelated: boolean;
  concurrency: number;
  depth: number;
}

// A search being composed outlives a visit to another screen.
let kept: Form | null = null;

function body(form: Form) {
  return {
    niche: form.niche,
    country: form.country,
    regions: form.regions,
    amount: form.amount === "max" ? "max" : Number(form.amount),
    filters: { phone: form.phone, website: form.website, no_website: form.no_website, email: form.email },
    include: form.include,
    exclude: form.exclude,
    rescrape: form.rescrape,
    validate: form.validate,
    skip_unrelated: form.skip_unrelated,
    concurrency: form.concurrency,
    depth: form.depth,
  };
}

/** Waits until `value` has stayed the same for `ms`. */
function useSettled<T>(value: T, ms: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

export function NewSearch({ meta, route }: { meta: Loaded<Meta>; route: Route }) {
  return (
    <>
      <div class="page-head">
        <div>
          <h1>New search</h1>
          <p class="muted">Choose a trade and where to look. Quillmoor searches Maps one postal area at a time.</p>
        </div>
      </div>
      <Load load={meta} what="the countries">
        {(m) => <SearchForm meta={m} route={route} />}
      </Load>
    </>
  );
}

function SearchForm({ meta, route }: { meta: Meta; route: Route }) {
  const [form, setForm] = useState<Form>(
    () =>
      kept ?? {
        niche: route.params.get("niche") ?? "",
        country: COUNTRY_ORDER.includes(route.params.get("country") ?? "") ? route.params.get("country")! : "US",
        regions: [],
        amount: "1000",
        phone: true,
        website: false,
        no_website: false,
        email: false,
        include: "",
        exclude: "",
        rescrape: false,
        validate: true,
        skip_unrelated: true,
        concurrency: meta.settings.concurrency,
        depth: meta.settings.depth,
      },
  );
  useEffect(() => {
    kept = form;
  }, [form]);
  const set = (change: Partial<Form>) => setForm((f) => ({ ...f, ...change }));
  const country = meta.countries[form.country];
  const create = useAction();

  const settled = useSettled(JSON.stringify(body(form)), 350);
  const preview = useLoad(() => post<Estimate>("/api/preview", JSON.parse(settled)), [settled]);
  const settledNiche = useSettled(form.niche, 500);
  const coverage = useLoad(
    () => get<Coverage>(`/api/coverage${query({ country: form.country, niche: settledNiche })}`),
    [form.country, settledNiche],
  );

  const earlier = useMemo(
    () => [...new Set(meta.niches.filter((n) => n.country === form.country).map((n) => n.niche))],
    [meta.niches, form.country],
  );
  const presets = meta.presets[form.country] ?? [];
  const selected = useMemo(() => new Set(form.regions), [form.regions]);

  const toggle = (code: string) =>
    set({ regions: selected.has(code) ? form.regions.filter((r) => r !== code) : [...form.regions, code] });
  const setGroup = (codes: string[], on: boolean) => {
    const rest = form.regions.filter((r) => !codes.includes(r));
    set({ regions: on ? [...rest, ...codes] : rest });
  };

  const submit = async (e: Event) => {
    e.preventDefault();
    const answer = await create.run(() => post<{ id: number; areas: number }>("/api/jobs", body(form)));
    if (answer) {
      kept = null;
      go(`lists/${answer.id}`);
    }
  };

  return (
    <form class="grid side" onSubmit={submit}>
      <div>
        <Card title="1. What are you looking for?">
          <div class="field">
            <label for="niche">Trade or kind of business</label>
            <input id="niche" type="text" maxLength={80} placeholder="e.g. kitchen remodeler" value={form.niche}
              list="niche-earlier" onInput={(e) => set({ niche: e.currentTarget.value })} />
            <datalist id="niche-earlier">
              {earlier.map((n) => <option value={n} />)}
            </datalist>
          </div>
          {earlier.length > 0 && (
            <>
              <p class="small muted">You searched before</p>
              <div class="chips">
                {earlier.slice(0, 8).map((n) => (
                  <button type="button" class={`chip ${form.niche === n ? "on" : ""}`} onClick={() => set({ niche: n })}>
                    {n}
                  </button>
                ))}
              </div>
            </>
          )}
          <p class="small muted">Popular</p>
          <div class="chips">
            {presets.map((p) => (
              <button type="button" class={`chip ${form.niche === p ? "on" : ""}`} onClick={() => set({ niche: p })}>
                {p}
              </button>
            ))}
          </div>
        </Card>

        <Card title="2. Where?">
          <div class="row" style={{ marginBottom: "12px" }}>
            <label for="country">Country</label>
            <select id="country" value={form.country}
              onChange={(e) => set({ country: e.currentTarget.value, regions: [] })}>
              {COUNTRY_ORDER.filter((c) => meta.countries[c]).map((c) => (
                <option value={c}>{meta.countries[c].label}</option>
              ))}
            </select>
            <span class="muted small">
              {form.regions.length
                ? `${form.regions.length} of ${country.regions.length} ${REGION_WORD[form.country]} chosen`
                : `Click the map or tick ${REGION_WORD[form.country]} in the list.`}
            </span>
          </div>
          <div class="where">
            <div>
              <RegionMap country={form.country} coverage={coverage.data ?? (coverage.last?.country === form.country ? coverage.last : undefined)} selected={selected} onToggle={toggle}
                label={`Map of ${country.name}; chosen: ${form.regions.join(", ") || "none"}`} />
              <MapLegend selecting />
              {coverage.error && <ErrorNote message={coverage.error} />}
            </div>
            <div>
              <div class="row" style={{ marginBottom: "6px" }}>
                <button type="button" class="chip" onClick={() => set({ regions: country.regions.map((r) => r.code) })}>
                  All
                </button>
                <button type="button" class="chip" onClick={() => set({ regions: [] })}>
                  None
                </button>
                {Object.entries(country.groups).map(([group, codes]) => {
                  const on = codes.every((c) => selected.has(c));
                  return (
                    <button type="button" class={`chip ${on ? "on" : ""}`} aria-pressed={on}
                      onClick={() => setGroup(codes, !on)}>
                      {group}
                    </button>
                  );
                })}
              </div>
              <fieldset class="region-list">
                <legend class="small muted">{country.label}</legend>
                {country.regions.map((r) => {
                  const pct = coverage.data?.regions[r.code]?.pct ?? 0;
                  return (
                    <label class="check">
                      <span>
                        <input type="checkbox" checked={selected.has(r.code)} onChange={() => toggle(r.code)} />{" "}
                        {r.name}
                      </span>
                      <span class="small muted num done">{pct > 0 ? `${pct < 1 ? "<1" : Math.round(pct)}% done` : ""}</span>
                    </label>
                  );
                })}
              </fieldset>
            </div>
          </div>
        </Card>

        <Card title="3. How many, and which?">
          <div class="field">
            <span id="amount-label">Leads to collect</span>
            <div class="segmented" role="radiogroup" aria-labelledby="amount-label">
              {AMOUNTS.map(([key, text]) => (
                <button type="button" role="radio" aria-checked={form.amount === key}
                  class={form.amount === key ? "on" : ""} onClick={() => set({ amount: key })}>
                  {text}
                </button>
              ))}
            </div>
            <AmountTimes form={form} preview={preview.data ?? preview.last} />
          </div>
          <Filters form={form} set={set} preview={preview.data ?? preview.last} />
          <div class="grid two">
            <div class="field">
              <label for="include">Only names with these words</label>
              <input id="include" type="text" maxLength={200} placeholder="e.g. remodel, renovation"
                value={form.include} onInput={(e) => set({ include: e.currentTarget.value })} />
            </div>
            <div class="field">
              <label for="exclude">Skip names with these words</label>
              <input id="exclude" type="text" maxLength={200} placeholder="e.g. supply, wholesale"
                value={form.exclude} onInput={(e) => set({ exclude: e.currentTarget.value })} />
            </div>
          </div>
          <label class="check">
            <input type="checkbox" checked={form.skip_unrelated} onChange={(e) => set({ skip_unrelated: e.currentTarget.checked })} />
            <span>Set aside businesses of other trades</span>
          </label>
          <label class="check">
            <input type="checkbox" checked={form.validate} onChange={(e) => set({ validate: e.currentTarget.checked })} />
            <span>Tell mobiles from landlines</span>
          </label>
          <label class="check">
            <input type="checkbox" checked={form.rescrape} onChange={(e) => set({ rescrape: e.currentTarget.checked })} />
            <span>Re-scrape areas searched before for this trade</span>
          </label>
          <details>
            <summary>Speed</summary>
            <div class="grid two" style={{ marginTop: "8px" }}>
              <div class="field">
                <label for="ns-conc">Browsers at once: {form.concurrency}</label>
                <input id="ns-conc" type="range" min={1} max={8} value={form.concurrency}
                  onInput={(e) => set({ concurrency: Number(e.currentTarget.value) })} />
              </div>
              <div class="field">
                <label for="ns-depth">Search depth: {form.depth}</label>
                <input id="ns-depth" type="range" min={1} max={20} value={form.depth}
                  onInput={(e) => set({ depth: Number(e.currentTarget.value) })} />
              </div>
            </div>
          </details>
        </Card>
      </div>

      <div class="preview-col">
        <div class="preview">
          <Card title="What you'll get">
            <PreviewBox preview={preview} form={form} />
            {create.error && <ErrorNote message={create.error} />}
            {meta.no_browser && (
              <p class="note warn">
                The last search found no browser on this computer. Install Google Chrome, then start again.
              </p>
            )}
            {!meta.scraper_ok && (
              <p class="note warn">The search engine file is missing. Update Quillmoor in Settings.</p>
            )}
            <button class="primary big" type="submit" disabled={create.busy} style={{ width: "100%", justifyContent: "center" }}>
              Start search
            </button>
          </Card>
        </div>
      </div>
    </form>
  );
}

function Filters({ form, set, preview }: { form: Form; set: (c: Partial<Form>) => void; preview?: Estimate }) {
  const impact = (key: string) => {
    const i = form.regions.length ? preview?.impact?.[key] : undefined;
    return i ? <span class="small muted"> · about {num(i.leads)} leads in {duration(i.eta_s)}</span> : null;
  };
  return (
    <fieldset style={{ border: "none", padding: 0, margin: "0 0 8px" }}>
      <legend style={{ fontWeight: 500, marginBottom: "4px" }}>Keep only businesses</legend>
      <label class="check">
        <input type="checkbox" checked={form.phone} onChange={(e) => set({ phone: e.currentTarget.checked })} />
        <span>with a phone number</span>
      </label>
      <label class="check">
        <input type="checkbox" checked={form.website}
          onChange={(e) => set({ website: e.currentTarget.checked, no_website: e.currentTarget.checked ? false : form.no_website })} />
        <span>with a website{impact("website")}</span>
      </label>
      <label class="check">
        <input type="checkbox" checked={form.no_website}
          onChange={(e) => set({ no_website: e.currentTarget.checked, website: e.currentTarget.checked ? false : form.website })} />
        <span>without a website (they need one){impact("no_website")}</span>
      </label>
      <label class="check">
        <input type="checkbox" checked={form.email} onChange={(e) => set({ email: e.currentTarget.checked })} />
        <span>with an e-mail address (much slower){impact("email")}</span>
      </label>
    </fieldset>
  );
}

// What each amount would bring and take, so that the choice is made with its cost in view.
function AmountTimes({ form, preview }: { form: Form; preview?: Estimate }) {
  if (!form.regions.length || !preview?.amounts) return null;
  return (
    <p class="small muted">
      {AMOUNTS.map(([key, text]) => {
        const a = preview.amounts?.[key];
        if (!a) return null;
        return (
          <span class="amount-time">
            {key === "max" ? `Everything (${num(a.leads)})` : text}: {duration(a.eta_s)}
          </span>
        );
      })}
    </p>
  );
}

function PreviewBox({ preview, form }: { preview: Loaded<Estimate>; form: Form }) {
  const p = preview.data ?? preview.last;
  if (!p) return preview.error ? <ErrorNote message={preview.error} retry={preview.reload} /> : <Loading what="the estimate" />;
  if (!form.regions.length) return <p class="muted">Choose at least one region to see what this search brings.</p>;
  return (
    <div aria-live="polite" class="summary">
      {preview.error && <ErrorNote message={preview.error} />}
      <div>
        <div class="big-number">{num(p.leads)}</div>
        <p class="muted" style={{ marginTop: 0 }}>leads expected</p>
      </div>
      <dl class="kv">
        {form.validate && p.sms !== null && (
          <>
            <dt>Mobiles</dt>
            <dd>about {num(p.sms)}</dd>
          </>
        )}
        <dt>Time</dt>
        <dd>{duration(p.eta_s)}</dd>
        {form.validate && p.validate_s > 0 && (
          <>
            <dt>Checking numbers</dt>
            <dd>{duration(p.validate_s)}</dd>
          </>
        )}
        <dt>Available here</dt>
        <dd>about {num(p.available)}</dd>
        <dt>Postal areas</dt>
        <dd>
          {num(p.areas)} of {num(p.areas_total)}
        </dd>
        {p.pct_done > 0 && (
          <>
            <dt>Searched before</dt>
            <dd>{p.pct_done}%</dd>
          </>
        )}
        {p.existing_leads > 0 && (
          <>
            <dt>Leads you have here</dt>
            <dd>{num(p.existing_leads)}</dd>
          </>
        )}
      </dl>
      {p.too_many && <p class="note warn">This is more areas than one list can hold. Choose fewer regions.</p>}
    </div>
  );
}

// Dashboard: totals, leads per day, what is running now, and coverage by country and trade.
import { useState } from "preact/hooks";
import { get, query } from "../api";
import { MapLegend, RegionMap } from "../map";
import { Card, Empty, Load, Segmented, Stat } from "../parts";
import { href } from "../route";
import type { Coverage, Job, Meta, Stats } from "../types";
import { num, useLoad, type Loaded } from "../util";
import { JobSummary } from "./lists";

const COUNTRIES: [string, string][] = [
  ["US", "US"],
  ["CA", "Canada"],
  ["GB", "UK"],
  ["AU", "Australia"],
];

function Chart({ series, days }: { series: Stats["series"]; days: number }) {
  // One bar a day of the window, days without leads included.
  const byDay = new Map(series.map((s) => [s.d, s.n]));
  const bars: { d: string; n: number }[] = [];
  const today = new Date();
  for (let i = days - 1; i >= 0; i--) {
    const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - i);
    const key = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, "0")}-${String(day.getDate()).padStart(2, "0")}`;
    bars.push({ d: key, n: byDay.get(key) ?? 0 });
  }
  const most = Math.max(1, ...bars.map((b) => b.n));
  const width = 1000;
  const height = 170;
  const step = width / bars.length;
  const total = bars.reduce((sum, b) => sum + b.n, 0);
  return (
    <svg class="chart" viewBox={`0 0 ${width} ${height + 18}`} role="img"
      aria-label={`Leads per day over the last ${days} days: ${num(total)} in all, at most ${num(most)} in a day`}>
      <line x1={0} x2={width} y1={height} y2={height} stroke="#d5dbe0" />
      {bars.map((b, i) => {
        const h = (b.n / most) * (height - 8);
        return (
          <rect x={i * step + step * 0.15} y={height - h} width={step * 0.7} height={Math.max(h, b.n ? 1 : 0)} rx={2}>
            <title>{`${b.d}: ${num(b.n)} leads`}</title>
          </rect>
        );
      })}
      <text x={0} y={height + 14}>{bars[0]?.d.slice(5)}</text>
      <text x={width} y={height + 14} text-anchor="end">today</text>
      <text x={4} y={12}>{num(most)}</text>
    </svg>
  );
}

function Running() {
  const jobs = useLoad(() => get<Job[]>("/api/jobs"), [], 4000);
  return (
    <Card title="Running now" actions={<a href={href("lists")}>All lists</a>}>
      <Load load={jobs} what="your lists">
        {(all) => {
          const active = all.filter((j) => j.status === "running" || j.status === "queued");
          if (!active.length)
            return (
              <Empty title="Nothing is running.">
                <a href={href("new")}>Start a search</a>
              </Empty>
            );
          return (
            <div>
              {active.map((job) => (
                <div class="job" key={job.id}>
                  <JobSummary job={job} jobs={all} />
                </div>
              ))}
            </div>
          );
        }}
      </Load>
    </Card>
  );
}

function CoverageCard({ meta }: { meta: Meta }) {
  const [country, setCountry] = useState("US");
  const [niche, setNiche] = useState("");
  const coverage = useLoad(() => get<Coverage>(`/api/coverage${query({ country, niche })}`), [country, niche]);
  const niches = [...new Map(meta.niches.map((n) => [n.niche_key, n.niche])).entries()];
  const name = meta.countries[country]?.name ?? country;
  return (
    <Card
      title="Coverage"
      actions={
        <>
          <Segmented label="Country" value={country} options={COUNTRIES} onChange={setCountry} />
          <label class="small muted" for="cov-niche">Trade</label>
          <select id="cov-niche" value={niche} onChange={(e) => setNiche(e.currentTarget.value)}>
            <option value="">All trades</option>
            {niches.map(([key, text]) => (
              <option value={key}>{text}</option>
            ))}
          </select>
        </>
      }
    >
      <RegionMap country={country} coverage={coverage.data} label={`Coverage map of ${name}`} />
      <MapLegend />
      <Load load={coverage} what="the coverage">
        {(c) => {
          const top = Object.entries(c.regions)
            .filter(([, r]) => r.done > 0)
            .sort((a, b) => b[1].pct - a[1].pct)
            .slice(0, 6);
          return top.length ? (
            <p class="small muted">
              {num(c.touched)} of {num(c.total)} regions searched. Most covered:{" "}
              {top.map(([, r]) => `${r.name} ${r.pct}%`).join(" · ")}
            </p>
          ) : (
            <p class="small muted">Nothing in {name} has been searched{niche ? " for this trade" : ""} yet.</p>
          );
        }}
      </Load>
    </Card>
  );
}

export function Dashboard({ meta }: { meta: Loaded<Meta> }) {
  const [days, setDays] = useState("30");
  const stats = useLoad(() => get<Stats>(`/api/stats?days=${days}`), [days], 15000);
  return (
    <Load load={meta} what="your dashboard">
      {(m) =>
        m.total_leads === 0 && m.niches.length === 0 ? (
          <div class="card hero">
            <h1>Welcome{m.settings.name ? `, ${m.settings.name}` : ""}</h1>
            <p>
              Quillmoor finds local businesses on Google Maps, files them as clean leads, and tells you
              which numbers are mobiles. Tell it a trade and a region to begin.
            </p>
            <a class="button primary big" href={href("new")}>
              Start your first search
            </a>
            {m.first_scrape && (
              <p class="small">The first search also sets up Quillmoor's browser; this takes a few minutes, once.</p>
            )}
          </div>
        ) : (
          <>
            <div class="page-head">
              <div>
                <h1>Dashboard</h1>
                <p class="muted">Everything you have collected so far.</p>
              </div>
              <a class="button primary" href={href("new")}>
                New search
              </a>
            </div>
            <Load load={stats} what="your totals">
              {(s) => (
                <>
                  <div class="stats" style={{ marginBottom: "18px" }}>
                    <Stat label="Leads" value={num(s.leads)} />
                    <Stat label="Mobiles, ready to text" value={num(s.sms_ready)} />
                    <Stat label="Checked numbers" value={num(s.validated)} hint={`${num(s.not_validated)} not yet`} />
                    <Stat label="Without a website" value={num(s.no_website)} />
                    <Stat label="With e-mail" value={num(s.with_email)} />
                    <Stat label="Searches" value={num(s.searches)} hint={`${num(s.niches)} trades, ${num(s.areas)} areas`} />
                  </div>
                  <Card
                    title="Leads per day"
                    actions={
                      <Segmented label="Days shown" value={days}
                        options={[["7", "7 days"], ["30", "30 days"], ["90", "90 days"]]} onChange={setDays} />
                    }
                  >
                    <Chart series={s.series} days={s.days} />
                  </Card>
                </>
              )}
            </Load>
            <div class="grid side start">
              <CoverageCard meta={m} />
              <Running />
            </div>
          </>
        )
      }
    </Load>
  );
}

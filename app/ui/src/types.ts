// The shapes of the server's answers, as far as the page reads them.

export interface Region {
  code: string;
  name: string;
  codes: number;
  areas: number;
}

export interface Country {
  label: string;
  name: string;
  unit: string;
  regions: Region[];
  groups: Record<string, string[]>;
}

export interface Settings {
  name: string;
  concurrency: number;
  depth: number;
  [other: string]: unknown;
}

export interface Meta {
  countries: Record<string, Country>;
  settings: Settings;
  presets: Record<string, string[]>;
  scraper_ok: boolean;
  running: number | null;
  niches: { niche_key: string; niche: string; country: string; last: number }[];
  total_leads: number;
  first_scrape: boolean;
  no_browser: boolean;
}

export interface Stats {
  leads: number;
  sms_ready: number;
  validated: number;
  not_validated: number;
  no_website: number;
  with_email: number;
  searches: number;
  areas: number;
  niches: number;
  days: number;
  series: { d: string; n: number }[];
}

export interface Coverage {
  country: string;
  niche: string;
  regions: Record<string, { name: string; codes: number; done: number; pct: number; leads: number }>;
  touched: number;
  total: number;
}

export interface Estimate {
  eta_s: number;
  leads: number;
  available: number;
  areas: number;
  areas_total: number;
  areas_remaining: number;
  pct_done: number;
  existing_leads: number;
  sms: number | null;
  validate_s: number;
  too_many: boolean;
  impact?: Record<string, { eta_s: number; leads: number }>;
  amounts?: Record<string, { eta_s: number; leads: number; sms?: number }>;
}

export interface Speed {
  concurrency: number;
  depth: number;
  leads_per_hour: number;
  amounts: Record<string, number>;
  email_1000: number;
  vs_recommended: number;
  recommended: { concurrency: number; depth: number };
  basis: string;
  history_leads: number;
}

export type LineKey =
  | "mobile"
  | "landline"
  | "voip"
  | "tollfree"
  | "pager"
  | "premium"
  | "other"
  | "unknown"
  | "invalid"
  | "pending";
export type LineCounts = Record<LineKey, number>;

export interface Job {
  id: number;
  niche: string;
  country: string;
  scope: string;
  status: "queued" | "running" | "done" | "failed" | "cancelled" | "interrupted";
  stop_reason: string | null;
  error: string | null;
  created_at: string;
  finished_at: string | null;
  folder_id: number | null;
  regions: string[];
  region_names: string[];
  new_leads: number;
  run_seconds: number;
  eta_s: number | null;
  setup: boolean | null;
  expected_leads: number | null;
  remaining_leads: number | null;
  starts_in_s?: number;
  finish_at: string | null;
  progress: number;
  unrelated: number;
  lines: LineCounts | null;
  validation: "off" | "validating" | "waiting_db" | "live" | "done";
  queries_done: number | null;
  queries_total: number | null;
  retry_at: string | null;
  validate: number;
  skip_unrelated: number;
  [other: string]: unknown;
}

export interface Folder {
  id: number;
  name: string;
  niche_key: string;
  created_at: string;
  lists: number;
  leads: number;
}

export interface Folders {
  folders: Folder[];
  suggestions: { niche_key: string; niche: string; job_ids: number[] }[];
}

export interface Lead {
  id: number;
  job_id: number;
  company: string | null;
  phone: string | null;
  email: string | null;
  website: string | null;
  address: string | null;
  city: string | null;
  state: string | null;
  postal: string | null;
  category: string | null;
  rating: string | null;
  reviews: string | null;
  toll_free: number | null;
  line_type: string | null;
  carrier: string | null;
}

export interface LeadPage {
  total: number;
  page: number;
  per: number;
  rows: Lead[];
  states: string[];
  categories: [string, number][];
}

export interface LabelEntry {
  key?: string;
  label: string;
  n: number;
  kept?: number;
  on?: boolean;
  keep?: boolean | null;
  why?: string;
  [other: string]: unknown;
}

export interface JobLabels {
  niche: string;
  auto: boolean;
  labels: LabelEntry[];
  kept: number;
  aside: number;
}

export interface Update {
  current: string;
  latest: string;
  available: boolean;
  notes: string;
  can_install: boolean;
  phase: string;
  error: string;
  progress: number;
  got: number;
  size: number;
  download: string;
  install_to?: string;
  install_into_applications?: boolean;
  blocked?: string;
  running: boolean;
}

export interface ScraperStatus {
  running: boolean;
  output: string;
  ok: boolean | null;
}

export interface NumberDb {
  ready: boolean;
  partial: boolean;
  npas: number;
  npas_total: number;
  blocks: number;
  last_sync: string | null;
  data_date: string | null;
  age_days: number | null;
  stale: boolean;
  failed: boolean;
  syncing: boolean;
  progress: number | null;
  eta_s: number | null;
  next_try_at: string | null;
  current: string | null;
  error: string | null;
  rate: number;
}

export interface Validation {
  id: number;
  kind: "list" | "paste" | "file";
  name: string;
  job_id: number | null;
  country: string;
  file_name: string | null;
  created_at: string;
  finished_at: string | null;
  counts: LineCounts;
  total: number;
  done: number;
  scraping: boolean;
  mobile_pct: number | null;
  state: "validating" | "waiting_db" | "live" | "done";
  eta_s: number;
}

export interface ValidationDetail extends Validation {
  rows: {
    idx?: number;
    raw?: string;
    phone?: string;
    company?: string;
    e164: string | null;
    line_type: string | null;
    carrier: string | null;
    detail?: string | null;
  }[];
  filtered?: number;
  page?: number;
  per?: number;
}

export interface Check {
  id?: number;
  raw: string;
  e164: string | null;
  line_type: string | null;
  carrier: string | null;
  detail?: string | null;
  place: string | null;
  at?: string;
  label?: string;
}

export interface Power {
  [key: string]: unknown;
}

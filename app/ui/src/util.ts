// Small helpers for hooks and for writing numbers, times and links the way the screens show them.
import { useEffect, useRef, useState, useCallback } from "preact/hooks";
import { onConnection } from "./api";

export const num = (n: number | null | undefined): string =>
  n === null || n === undefined ? "–" : Math.round(n).toLocaleString("en-US");

export function duration(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined) return "–";
  const s = Math.max(0, Math.round(seconds));
  if (s < 60) return s <= 1 ? "a moment" : `${s} s`;
  const m = Math.round(s / 60);
  if (m < 60) return `${m} min`;
  const h = Math.floor(m / 60);
  const rest = m % 60;
  if (h < 48) return rest ? `${h} h ${rest} min` : `${h} h`;
  return `${Math.round(h / 24)} days`;
}

/**
 * A stored local time ("2026-12-28 09:05:00") as a reader says it: "Dec 28, 2026, 9:05 AM", or
 * "today, 9:05 AM".
 */
export function when(text: string | null | undefined): string {
  if (!text) return "–";
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})/.exec(text);
  if (!m) return text;
  const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]));
  if (date.toDateString() === new Date().toDateString()) {
    return `today, ${date.toLocaleTimeString("en-US", { timeStyle: "short" })}`;
  }
  return date.toLocaleString("en-US", { dateStyle: "medium", timeStyle: "short" });
}

export function bytes(n: number): string {
  if (n < 1024 * 1024) return `${Math.round(n / 1024)} KB`;
  if (n < 1024 * 1024 * 1024) return `${(n / 1024 / 1024).toFixed(1)} MB`;
  return `${(n / 1024 / 1024 / 1024).toFixed(2)} GB`;
}

/** Only http and https addresses become links; anything else stays text. */
export function safeUrl(raw: string | null | undefined): string | null {
  if (!raw) return null;
  const text = raw.trim();
  const candidate = /^[a-z][a-z0-9+.-]*:/i.test(text) ? text : `https://${text}`;
  try {
    const url = new URL(candidate);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

export const LINE_NAMES: Record<string, string> = {
  mobile: "Mobile",
  landline: "Landline",
  voip: "VoIP",
  tollfree: "Toll-free",
  pager: "Pager",
  premium: "Premium",
  other: "Other",
  unknown: "Unknown",
  invalid: "Invalid",
  pending: "Not checked yet",
};

export interface Loaded<T> {
  data: T | undefined;
  /** The latest data, also while data for new deps is still on its way. */
  last: T | undefined;
  error: string | null;
  loading: boolean;
  /** Loads again; settles once the answer (or its error) is shown. */
  reload: () => Promise<void>;
}

/**
 * Loads `load` now, again whenever `deps` change, every `everyMs` while the page is visible, and
 * when the server comes back. A failed poll keeps the last good data and shows the error beside it.
 */
export function useLoad<T>(load: () => Promise<T>, deps: unknown[], everyMs = 0): Loaded<T> {
  // Data belongs to the deps it was loaded for: rows of the last filter never show under the next.
  const key = JSON.stringify(deps);
  const [state, setState] = useState<{ key: string; data?: T; error: string | null; loading: boolean }>({
    key,
    error: null,
    loading: true,
  });
  const generation = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;
  const keyRef = useRef(key);
  keyRef.current = key;

  // The newest load; an older one that it overtook settles with it, so that whoever waits on a
  // reload sees the answer that is actually shown.
  const newest = useRef<Promise<void>>(Promise.resolve());
  const run = useCallback((): Promise<void> => {
    const mine = ++generation.current;
    const forKey = keyRef.current;
    const done: Promise<void> = loadRef
      .current()
      .then((value) => {
        if (mine !== generation.current) return newest.current;
        setState({ key: forKey, data: value, error: null, loading: false });
      })
      .catch((e: unknown) => {
        if (mine !== generation.current) return newest.current;
        const error = e instanceof Error ? e.message : String(e);
        setState((old) => (old.key === forKey ? { ...old, error, loading: false } : { key: forKey, error, loading: false }));
      });
    newest.current = done;
    return done;
  }, []);

  useEffect(() => {
    void run();
  }, [key, run]);

  useEffect(() => {
    const off = onConnection((up) => {
      if (up) void run();
    });
    if (!everyMs) return off;
    const timer = setInterval(() => {
      if (document.visibilityState === "visible") void run();
    }, everyMs);
    return () => {
      clearInterval(timer);
      off();
    };
  }, [everyMs, run]);

  const current = state.key === key;
  return {
    data: current ? state.data : undefined,
    last: state.data,
    error: current ? state.error : null,
    loading: !current || state.loading,
    reload: run,
  };
}

/** Runs an action, keeps its error text and whether it is busy. */
export function useAction(): {
  busy: boolean;
  error: string | null;
  run: <T>(action: () => Promise<T>) => Promise<T | undefined>;
  clear: () => void;
} {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = useCallback(async <T,>(action: () => Promise<T>) => {
    setBusy(true);
    setError(null);
    try {
      return await action();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      return undefined;
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, error, run, clear: () => setError(null) };
}

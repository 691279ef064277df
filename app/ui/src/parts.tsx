// Pieces that every screen uses: states of a load, cards, bars, confirmations.
import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";
import type { Loaded } from "./util";

export function Loading({ what }: { what: string }) {
  return (
    <p class="state loading" role="status">
      <span class="spinner" aria-hidden="true" /> Loading {what}…
    </p>
  );
}

export function ErrorNote({ message, retry }: { message: string; retry?: () => void }) {
  return (
    <div class="note error" role="alert">
      <span>{message}</span>
      {retry && (
        <button type="button" class="link" onClick={retry}>
          Try again
        </button>
      )}
    </div>
  );
}

export function Empty({ title, children }: { title: string; children?: ComponentChildren }) {
  return (
    <div class="state empty">
      <p class="empty-title">{title}</p>
      {children}
    </div>
  );
}

/** Shows loading, error or the content of a load; a failed poll keeps the content and says so. */
export function Load<T>({
  load,
  what,
  children,
}: {
  load: Loaded<T>;
  what: string;
  children: (data: T) => ComponentChildren;
}) {
  if (load.data === undefined) {
    if (load.error) return <ErrorNote message={load.error} retry={load.reload} />;
    return <Loading what={what} />;
  }
  return (
    <>
      {load.error && <ErrorNote message={load.error} retry={load.reload} />}
      {children(load.data)}
    </>
  );
}

export function Card({
  title,
  actions,
  children,
  class: extra,
}: {
  title?: string;
  actions?: ComponentChildren;
  children: ComponentChildren;
  class?: string;
}) {
  return (
    <section class={`card ${extra ?? ""}`}>
      {(title || actions) && (
        <header class="card-head">
          {title && <h2>{title}</h2>}
          {actions && <div class="card-actions">{actions}</div>}
        </header>
      )}
      {children}
    </section>
  );
}

export function Bar({ value, label }: { value: number; label: string }) {
  const pct = Math.max(0, Math.min(100, value));
  return (
    <div
      class="bar"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(pct)}
    >
      <div class="bar-fill" style={{ width: `${pct}%` }} />
    </div>
  );
}

export function Stat({ label, value, hint }: { label: string; value: string; hint?: string }) {
  return (
    <div class="stat">
      <div class="stat-value">{value}</div>
      <div class="stat-label">{label}</div>
      {hint && <div class="stat-hint">{hint}</div>}
    </div>
  );
}

/** A modal question; the first button takes the focus, Escape cancels. */
export function Confirm({
  title,
  children,
  yes,
  danger,
  busy,
  error,
  onYes,
  onNo,
}: {
  title: string;
  children?: ComponentChildren;
  yes: string;
  danger?: boolean;
  busy?: boolean;
  error?: string | null;
  onYes: () => void;
  onNo: () => void;
}) {
  const dialog = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const node = dialog.current;
    if (node && !node.open) node.showModal();
  }, []);
  return (
    <dialog
      ref={dialog}
      class="dialog"
      aria-labelledby="confirm-title"
      onCancel={(e) => {
        e.preventDefault();
        onNo();
      }}
    >
      <h2 id="confirm-title">{title}</h2>
      {children}
      {error && <ErrorNote message={error} />}
      <div class="row end">
        <button type="button" class="ghost" onClick={onNo}>
          Cancel
        </button>
        <button type="button" class={danger ? "danger" : "primary"} disabled={busy} onClick={onYes}>
          {yes}
        </button>
      </div>
    </dialog>
  );
}

export function Segmented<T extends string>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: T;
  options: [T, string][];
  onChange: (value: T) => void;
}) {
  return (
    <div class="segmented" role="radiogroup" aria-label={label}>
      {options.map(([key, text]) => (
        <button
          type="button"
          role="radio"
          aria-checked={value === key}
          class={value === key ? "on" : ""}
          onClick={() => onChange(key)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

/**
 * A choice of line types as the lead filter and the exports take it: "" for every type.
 * `combined` offers mobiles and VoIP together; `pending` the numbers not checked yet.
 */
export function LineChoice({
  label,
  value,
  onChange,
  every = "All numbers",
  combined = true,
  pending = false,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  every?: string;
  combined?: boolean;
  pending?: boolean;
}) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
      <option value="">{every}</option>
      <option value="mobile">Mobiles</option>
      <option value="landline">Landlines</option>
      <option value="voip">VoIP</option>
      {combined && <option value="mobile,voip">Mobiles and VoIP</option>}
      <option value="other">Other types</option>
      {pending && <option value="pending">Not checked yet</option>}
    </select>
  );
}

/** Previous and next page, with where the reader is. */
export function Pager({ page, pages, onPage }: { page: number; pages: number; onPage: (page: number) => void }) {
  const last = Math.max(1, pages);
  return (
    <nav class="row" aria-label="Pages">
      <button type="button" disabled={page <= 1} onClick={() => onPage(page - 1)}>
        Previous
      </button>
      <span class="small muted">
        Page {page.toLocaleString("en-US")} of {last.toLocaleString("en-US")}
      </span>
      <button type="button" disabled={page >= last} onClick={() => onPage(page + 1)}>
        Next
      </button>
    </nav>
  );
}

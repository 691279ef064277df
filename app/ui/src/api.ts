// Talks to the app's own server. A failure becomes an ApiError that carries the server's own
// message, so screens show it as it stands; a server that does not answer at all is reported
// once to the connection watcher, which tells the user and picks the server up again.

export class ApiError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
  }
}

type Listener = (up: boolean) => void;
const listeners = new Set<Listener>();
let serverUp = true;

export function onConnection(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function setUp(up: boolean) {
  if (up === serverUp) return;
  serverUp = up;
  for (const listener of listeners) listener(up);
}

async function request(path: string, init: RequestInit): Promise<Response> {
  let response: Response;
  try {
    response = await fetch(path, { cache: "no-store", ...init });
  } catch {
    setUp(false);
    throw new ApiError("Quillmoor is not answering. It may have been closed.", 0);
  }
  setUp(true);
  return response;
}

async function answer<T>(response: Response): Promise<T> {
  const text = await response.text();
  let body: unknown = null;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    throw new ApiError(`The app sent an answer that could not be read (${response.status}).`, response.status);
  }
  if (!response.ok) {
    const message =
      body && typeof body === "object" && "error" in body
        ? String((body as { error: unknown }).error)
        : `The request failed (${response.status}).`;
    throw new ApiError(message, response.status);
  }
  return body as T;
}

export async function get<T>(path: string): Promise<T> {
  return answer<T>(await request(path, { method: "GET" }));
}

export async function post<T>(path: string, body: object = {}): Promise<T> {
  return answer<T>(
    await request(path, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Requested-With": "tarn-leads" },
      body: JSON.stringify(body),
    }),
  );
}

/** A query string of the values that are set, in the given order. */
export function query(params: Record<string, string | number | undefined | null>): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(params)) {
    if (value === undefined || value === null || value === "") continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  return parts.length ? `?${parts.join("&")}` : "";
}

/** Checks whether the server answers again, for the watcher while it is gone. */
export async function ping(): Promise<boolean> {
  try {
    const response = await fetch("/api/about", { cache: "no-store" });
    setUp(response.ok);
    return response.ok;
  } catch {
    setUp(false);
    return false;
  }
}

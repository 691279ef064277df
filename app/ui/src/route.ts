// The page's addresses live after the "#", so that reload and Back work without any server route.
import { useEffect, useState } from "preact/hooks";

export interface Route {
  path: string[];
  params: URLSearchParams;
}

export function parseRoute(hash: string): Route {
  const text = hash.replace(/^#\/?/, "");
  const [path, search = ""] = text.split("?", 2);
  return { path: path.split("/").filter(Boolean), params: new URLSearchParams(search) };
}

export function href(path: string, params: Record<string, string | number | undefined | null> = {}) {
  const search = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) {
    if (value !== undefined && value !== null && value !== "") search.set(key, String(value));
  }
  const text = search.toString();
  return `#/${path}${text ? `?${text}` : ""}`;
}

export function go(path: string, params: Record<string, string | number | undefined | null> = {}) {
  location.hash = href(path, params);
}

/** Changes the address without a new history entry, for filters that are typed. */
export function replace(path: string, params: Record<string, string | number | undefined | null> = {}) {
  history.replaceState(null, "", href(path, params));
  dispatchEvent(new HashChangeEvent("hashchange"));
}

export function useRoute(): Route {
  const [route, setRoute] = useState(() => parseRoute(location.hash));
  useEffect(() => {
    const update = () => setRoute(parseRoute(location.hash));
    addEventListener("hashchange", update);
    return () => removeEventListener("hashchange", update);
  }, []);
  return route;
}

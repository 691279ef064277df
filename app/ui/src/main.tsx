// The shell: navigation, the address of each screen, and the watch on the server's connection.
import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { get, onConnection, ping } from "./api";
import { href, useRoute } from "./route";
import type { Meta } from "./types";
import { useLoad } from "./util";
import { Dashboard } from "./screens/dashboard";
import { NewSearch } from "./screens/newsearch";
import { Lists } from "./screens/lists";
import { Leads } from "./screens/leads";
import { Phones } from "./screens/phones";
import { SettingsScreen } from "./screens/settings";
import "./style.css";

const SCREENS: [string, string][] = [
  ["", "Dashboard"],
  ["new", "New search"],
  ["lists", "Lists"],
  ["leads", "Leads"],
  ["phones", "Phone validation"],
  ["settings", "Settings"],
];

function ConnectionBanner() {
  const [up, setUp] = useState(true);
  useEffect(() => onConnection(setUp), []);
  // A look every few seconds, quicker while the app is away, so that a screen that polls
  // nothing still learns of it.
  useEffect(() => {
    const timer = setInterval(() => void ping(), up ? 5000 : 2000);
    return () => clearInterval(timer);
  }, [up]);
  if (up) return null;
  return (
    <div class="offline" role="alert">
      <strong>Quillmoor is not answering.</strong> It may have been closed or be restarting. This
      page picks it up again by itself as soon as it is back; nothing you typed is lost.
    </div>
  );
}

function App() {
  const route = useRoute();
  const screen = route.path[0] ?? "";
  const meta = useLoad(() => get<Meta>("/api/meta"), [], 15000);
  const name = meta.data?.settings.name;

  useEffect(() => {
    const title = SCREENS.find(([key]) => key === screen)?.[1] ?? "Quillmoor";
    document.title = `${title} · Quillmoor`;
  }, [screen]);

  let body;
  switch (screen) {
    case "":
      body = <Dashboard meta={meta} />;
      break;
    case "new":
      body = <NewSearch meta={meta} route={route} />;
      break;
    case "lists":
      body = <Lists meta={meta} route={route} />;
      break;
    case "leads":
      body = <Leads route={route} />;
      break;
    case "phones":
      body = <Phones route={route} />;
      break;
    case "settings":
      body = <SettingsScreen onSaved={meta.reload} />;
      break;
    default:
      body = (
        <div class="state empty">
          <p class="empty-title">There is no page at this address.</p>
          <a href={href("")}>Go to the dashboard</a>
        </div>
      );
  }

  return (
    <>
      <a class="skip" href="#main" onClick={(e) => { e.preventDefault(); document.getElementById("main")?.focus(); }}>
        Skip to content
      </a>
      <header class="top">
        <a class="brand" href={href("")} aria-label="Quillmoor, dashboard">
          <img src="/static/favicon.svg" alt="" width={28} height={28} />
          <span>Quillmoor</span>
        </a>
        <nav aria-label="Main">
          <ul>
            {SCREENS.map(([key, label]) => (
              <li>
                <a href={href(key)} aria-current={screen === key ? "page" : undefined}>
                  {label}
                </a>
              </li>
            ))}
          </ul>
        </nav>
        {name && <span class="hello">Hi, {name}</span>}
      </header>
      <ConnectionBanner />
      <main id="main" tabIndex={-1}>
        {body}
      </main>
    </>
  );
}

render(<App />, document.getElementById("app")!);

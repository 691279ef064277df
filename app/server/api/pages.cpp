/*
 * Finds the interface's files on disk and reads its page afresh for each request. When the page is
 * missing, page_html falls back to moved_page, which fills a template compiled into the program
 * and so needs no file.
 */
#include "app/server/api/pages.h"

#include <system_error>

#include "app/oscompat/oscompat.h"
#include "app/server/core/app.h"
#include "common/files.h"
#include "common/text.h"

namespace qm::api {
namespace {

// The script polls every 4 seconds and reloads once "/" no longer contains "Open Quillmoor again",
// so the real interface must never contain that phrase. Its quit request carries X-Requested-With
// because do_post answers 403 without the expected marker. The raw string ends at the first
// closing parenthesis followed by a double quote, so the page can't contain that pair.
constexpr std::string_view MOVED_PAGE = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quillmoor: open it again</title>
<style>
  body { margin: 0; background: #f3f4f6; font: 16px system-ui, -apple-system, "Segoe UI", sans-serif; color: #1f2933; }
  .card { max-width: 520px; margin: 12vh auto; background: #fff; border: 1px solid #e3e6ea;
          border-radius: 14px; box-shadow: 0 8px 28px rgba(15, 23, 42, .08); padding: 28px 32px; }
  h1 { font-size: 24px; margin: 0 0 12px; }
  p { line-height: 1.5; }
  button { background: #16a34a; color: #fff; border: 0; border-radius: 8px; padding: 10px 18px;
           font: inherit; cursor: pointer; margin-top: 6px; }
  button:disabled { opacity: .55; cursor: default; }
  .note { color: #6b7280; font-size: 14px; }
</style>
</head>
<body>
<div class="card">
  <h1>Open Quillmoor again</h1>
  <p>Quillmoor was moved, replaced or deleted while it was running, so this window lost it.</p>
  <p><b>1.</b> Close this old copy:<br><button id="quit">Quit the old copy</button></p>
  <p><b>2.</b> __HOW__</p>
  <p>Your leads and lists are safe: they are stored separately, and nothing was lost.</p>
  <p class="note">This page reloads by itself as soon as Quillmoor is running again.</p>
</div>
<script>
  const quit = document.getElementById("quit");
  quit.addEventListener("click", () => {
    quit.disabled = true;
    quit.textContent = "Closed. Now do step 2";
    fetch("/api/quit", {
      method: "POST",
      headers: {"Content-Type": "application/json", "X-Requested-With": "tarn-leads"},
      body: JSON.stringify({force: true}),
    }).catch(() => {});
  });
  setInterval(async () => {
    try {
      const about = await fetch("/api/about", {cache: "no-store"});
      if (!about.ok) return;
      const page = await fetch("/", {cache: "no-store"});
      if (!page.ok) return;
      if (!(await page.text()).includes("Open Quillmoor again")) location.reload();
    } catch (error) {
      // Not running yet: ask again later.
    }
  }, 4000);
</script>
</body>
</html>
)";

}  // namespace

// The path is built from the entry's name, not from its URL: us_map.json lies directly in
// app.data, favicon.svg in the static folder under app.app.
std::filesystem::path static_path(const core::App& app, const StaticFile& file) {
  return (file.in_data ? app.data : app.app / "static") / file.name;
}

std::string page_html(const core::App& app, std::string_view name) {
  const std::filesystem::path path = app.app / "static" / name;
  try {
    return files::read(path);
  } catch (const std::system_error& error) {
    // Only a missing file means that the app was moved; other failures, such as denied access, go
    // on to the caller.
    if (error.code() == std::errc::no_such_file_or_directory) return moved_page();
    throw;
  }
}

std::string moved_page() { return text::replace_all(MOVED_PAGE, "__HOW__", oscompat::REOPEN_HOW); }

}  // namespace qm::api

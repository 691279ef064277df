// The HTML of the stand-in's pages. Each is a shell whose content a script draws after the load,
// from a JSON state in the page, as the real site does.

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({
    '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;',
  })[c]);
}

function stateScript(state) {
  const json = JSON.stringify(state).replace(/</g, '\\u003c');
  return `<script type="application/json" id="qm-state">${json}</script>`;
}

function shell(title, state, script) {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>body{margin:0;font-family:sans-serif}[role=feed]{height:640px;overflow-y:auto}
.Nv2PK{min-height:120px;border-bottom:1px solid #ddd}.m6QErb{height:480px;overflow-y:auto}</style>
</head><body>${stateScript(state)}<script>${script}</script></body></html>`;
}

const COMMON = `
const S = JSON.parse(document.getElementById('qm-state').textContent);
const esc = (t) => String(t).replace(/[&<>"']/g, (c) => ({'&':'&amp;','<':'&lt;','>':'&gt;','"':'&quot;',"'":'&#39;'})[c]);
const later = (f) => setTimeout(f, S.renderDelay);
// What only the browser can tell of itself: an automated browser, one without a mouse, or one
// whose language is not the page's.
const language = (tag) => String(tag || '').split('-')[0].toLowerCase();
const automated = () => navigator.webdriver || !matchMedia('(pointer: fine)').matches ||
  (S.hl && (language(navigator.language) !== language(S.hl) ||
            language(Intl.DateTimeFormat().resolvedOptions().locale) !== language(S.hl)));
if (S.robotCheck && automated()) {
  location.replace('/sorry/index?continue=' + encodeURIComponent(location.pathname + location.search));
  throw new Error('robot');
}
`;

const SEARCH_SCRIPT = `${COMMON}
function item(p) {
  const stars = p.rating ? '<span role="img" aria-label="' + p.rating.toFixed(1) + ' stars ' + esc(p.reviews) + ' Reviews"></span>' : '';
  return '<div class="Nv2PK"><a class="hfpxzc" aria-label="' + esc(p.name) + '" href="' + esc(p.href) + '"></a>' +
    '<div class="qBF1Pd fontHeadlineSmall">' + esc(p.name) + '</div>' + stars +
    '<div class="W4Efsd"><span>' + esc(p.category) + '</span> · <span>' + esc(p.street) + '</span></div></div>';
}
function render() {
  if (S.redirect) { location.replace(S.redirect); return; }
  const main = document.createElement('div');
  main.setAttribute('role', 'main');
  main.setAttribute('aria-label', 'Results for ' + S.query);
  document.body.append(main);
  if (S.total === 0) {
    main.innerHTML = '<div class="Q2HXcd"><div class="fontTitleSmall">Google Maps can\\'t find <b>' + esc(S.query) + '</b></div>' +
      '<div>Make sure your search is spelled correctly.</div></div>';
    return;
  }
  const feed = document.createElement('div');
  feed.setAttribute('role', 'feed');
  feed.setAttribute('aria-label', 'Results for ' + S.query);
  main.append(feed);
  let shown = 0, loading = false;
  const add = (items) => {
    feed.insertAdjacentHTML('beforeend', items.map(item).join(''));
    shown += items.length;
    if (shown >= S.total) feed.insertAdjacentHTML('beforeend', '<div class="PbZDve"><p class="fontBodyMedium"><span><span>You\\'ve reached the end of the list.</span></span></p></div>');
  };
  add(S.items);
  feed.addEventListener('scroll', () => {
    if (loading || shown >= S.total || feed.scrollTop + feed.clientHeight < feed.scrollHeight - 8) return;
    loading = true;
    setTimeout(async () => {
      try {
        const reply = await fetch(S.feedUrl + '&offset=' + shown);
        if (reply.ok) add((await reply.json()).items);
      } finally { loading = false; }
    }, S.feedDelay);
  });
}
later(render);
`;

const PLACE_SCRIPT = `${COMMON}
const P = S.place;
const CUT = 120;
function review(r) {
  // A long text is cut, and its "More" button shows the rest.
  const long = r.text.length > CUT + 20;
  const text = long ? esc(r.text.slice(0, CUT)) + '…' : esc(r.text);
  const more = long ? '<button class="w8nwRe" aria-label="See more" aria-expanded="false">More</button>' : '';
  const reply = r.reply ? '<div class="CDe7pd"><span class="nM6d2c">Response from the owner</span> <span class="DZSIDd">' +
    esc(r.reply.when) + '</span><div class="wiI7pd">' + esc(r.reply.text) + '</div></div>' : '';
  return '<div class="jftiEf" data-review-id="' + esc(r.id) + '" aria-label="' + esc(r.author) + '">' +
    '<div class="d4r55">' + esc(r.author) + '</div>' +
    '<span class="kvMYJc" role="img" aria-label="' + r.stars + (r.stars === 1 ? ' star ' : ' stars ') + '"></span>' +
    '<span class="rsqaWe">' + esc(r.when) + '</span>' +
    (r.text ? '<div class="MyEned"><span class="wiI7pd">' + text + '</span>' + more + '</div>' : '') + reply + '</div>';
}
document.addEventListener('click', (event) => {
  const button = event.target.closest('button[aria-label="See more"]');
  const box = button && button.closest('[data-review-id]');
  if (!box) return;
  const r = P.reviews.find((one) => one.id === box.getAttribute('data-review-id'));
  button.previousElementSibling.textContent = r.text;
  button.remove();
});
function neighbour(n) {
  return '<div class="Ymd7jc"><a class="Lhm8mf" href="' + esc(n.href) + '" aria-label="' + esc(n.name) + '"></a>' +
    '<div class="fontBodyMedium">' + esc(n.name) + '</div>' +
    '<span role="img" aria-label="1.2 stars "></span><span aria-label="4,321 reviews">(4,321)</span>' +
    '<div>' + esc(n.category) + '</div><div><span>Temporarily closed</span></div></div>';
}
function row(id, label, text, href) {
  const tag = href ? 'a' : 'button';
  return '<' + tag + ' class="CsEnBe" data-item-id="' + esc(id) + '" aria-label="' + esc(label) + '"' +
    (href ? ' href="' + esc(href) + '"' : '') + '><div class="Io6YTe">\\ue0c8 ' + esc(text) + '</div></' + tag + '>';
}
function render() {
  const main = document.createElement('div');
  main.setAttribute('role', 'main');
  main.setAttribute('aria-label', P.name);
  const head = '<button class="aoRNLd" aria-label="Photo of ' + esc(P.name) + '"><img src="' + esc(P.thumbnail) + '"></button>' +
    '<h1 class="DUwDvf">' + esc(P.name) + ' </h1>';
  let html = head;
  if (P.rating) {
    html += '<div class="F7nice"><span aria-hidden="true">' + P.rating.toFixed(1) + '</span><span class="ceNzKf" role="img" aria-label=" ' + P.rating.toFixed(1) + ' stars "></span>' +
      '<span aria-label="' + P.reviewCountText + '">(' + esc(P.reviewCountShort) + ')</span></div>';
  }
  if (P.price) html += '<span aria-label="Price: ' + esc(P.price) + ' ">' + esc(P.price) + '</span>';
  P.categories.forEach((c) => { html += '<button class="DkEaL" jsaction="pane.wfvdle13.category">' + esc(c) + '</button>'; });
  if (P.status) html += '<div class="fCEvvc"><span><span>' + esc(P.status) + '</span></span></div>';
  html += '<div role="tablist"><button role="tab" aria-label="Overview of ' + esc(P.name) + '">Overview</button>' +
    '<button role="tab" aria-label="Reviews for ' + esc(P.name) + ' ">Reviews</button></div>';
  html += '<div class="overview">';
  html += row('address', 'Address: ' + P.address + ' ', P.address);
  if (P.website) html += row('authority', 'Website: ' + P.websiteText + ' ', P.websiteText, P.websiteHref);
  if (P.phone) html += row('phone:tel:' + P.phoneE164, 'Phone: ' + P.phone + ' ', P.phone);
  html += row('oloc', 'Plus code: ' + P.plusCode + ' ', P.plusCode);
  if (P.menu) html += row('menu', 'Menu', 'View menu', P.menu);
  if (P.booking) html += row('action:4', 'Book online', 'Book online', P.booking);
  html += '<table class="eK4R0e"><tbody>' + P.hours.map((h) =>
    '<tr class="y0skZc"><td class="ylH6lf"><div>' + esc(h[0]) + '</div></td><td class="mxowUb" aria-label="' + esc(h[1]) + '"><li class="G8aQO">' + esc(h[1]) + '</li></td></tr>').join('') + '</tbody></table>';
  html += '<div class="reviews-top">' + P.reviews.slice(0, 3).map(review).join('') + '</div>';
  if (P.neighbours.length) {
    html += '<div class="neighbours"><h2 class="fontTitleSmall">People also search for</h2>' + P.neighbours.map(neighbour).join('') + '</div>';
  }
  html += '</div>';
  // The heading first, and the details once they have come: with a details delay, well after.
  const drawDetails = () => {
    main.innerHTML = html;
    main.querySelectorAll('[role=tab]')[1].addEventListener('click', () => later(showReviews));
  };
  main.innerHTML = head;
  document.body.append(main);
  if (S.detailsDelay > 0) setTimeout(drawDetails, S.detailsDelay); else drawDetails();
  function showReviews() {
    main.querySelector('.overview').remove();
    const pane = document.createElement('div');
    pane.className = 'm6QErb';
    main.append(pane);
    let shown = 0, loading = false;
    const more = () => {
      pane.insertAdjacentHTML('beforeend', P.reviews.slice(shown, shown + 10).map(review).join(''));
      shown = Math.min(P.reviews.length, shown + 10);
    };
    more();
    pane.addEventListener('scroll', () => {
      if (loading || shown >= P.reviews.length || pane.scrollTop + pane.clientHeight < pane.scrollHeight - 8) return;
      loading = true;
      setTimeout(() => { more(); loading = false; }, S.feedDelay);
    });
  }
}
later(render);
`;

export function searchPage(state) {
  // Without script the page can still tell that nothing was found, as the real one does.
  const none = state.total === 0 ? `<noscript>Google Maps can't find ${escapeHtml(state.query)}</noscript>` : '';
  return shell(`${state.query} - Google Maps`, state, SEARCH_SCRIPT).replace('<body>', `<body>${none}`);
}

export function placePage(state) {
  return shell(`${state.place.name} - Google Maps`, state, PLACE_SCRIPT);
}

// The form's controls are buttons, or, as in an older form of the site, inputs labelled by their
// value alone.
export function consentPage(continueUrl, inputs = false) {
  const control = (text) => (inputs ? `<input type="submit" value="${text}">`
    : `<button type="submit" aria-label="${text}">${text}</button>`);
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Before you continue</title></head>
<body><h1>Before you continue to Google</h1><p>We use cookies and data to deliver and maintain services.</p>
<form action="/consent/save" method="POST"><input type="hidden" name="continue" value="${escapeHtml(continueUrl)}">
<input type="hidden" name="set_eom" value="true">${control('Reject all')}</form>
<form action="/consent/save" method="POST"><input type="hidden" name="continue" value="${escapeHtml(continueUrl)}">
${control('Accept all')}</form></body></html>`;
}

export function sorryPage() {
  return `<!doctype html><html><head><title>Sorry...</title></head><body><div>Our systems have detected
unusual traffic from your computer network. This page checks to see if it's really you sending the requests,
and not a robot.</div></body></html>`;
}

export function sitePage(business, emails) {
  const mail = emails[0] ? `<p><a href="mailto:${escapeHtml(emails[0])}?subject=Quote">Email us</a></p>` : '';
  const text = emails[1] ? `<p>Or write to ${escapeHtml(emails[1])} for quotes.</p>` : '';
  return `<!doctype html><html><head><title>${escapeHtml(business.name)}</title></head><body>
<h1>${escapeHtml(business.name)}</h1><img src="logo@2x.png" alt=""><p>Serving ${escapeHtml(business.address)}.
Call ${escapeHtml(business.phone)}.</p>${mail}${text}</body></html>`;
}

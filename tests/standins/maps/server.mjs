#!/usr/bin/env node
// A Maps site on loopback for tests and benchmarks. See README.md.
//   node tests/standins/maps/server.mjs [--port N] [--render-delay-ms N] [--feed-delay-ms N] [--batch N]
// Its first line of output is "maps stand-in listening on http://127.0.0.1:<port>".

import http from 'node:http';
import { parseArgs } from 'node:util';

import { hash32, locate, makeBusiness, placePath } from './businesses.mjs';
import { consentPage, placePage, searchPage, sitePage, sorryPage } from './pages.mjs';

const { values: options } = parseArgs({
  options: {
    port: { type: 'string', default: '0' },
    'render-delay-ms': { type: 'string', default: '40' },
    'feed-delay-ms': { type: 'string', default: '150' },
    batch: { type: 'string', default: '10' },
    'proxy-user': { type: 'string', default: '' },
    'proxy-password': { type: 'string', default: '' },
    // Ways of the public site that the engine must cope with; see README.md.
    'details-delay-ms': { type: 'string', default: '0' },
    'consent-inputs': { type: 'boolean', default: false },
    'robot-check': { type: 'boolean', default: false },
    neighbours: { type: 'boolean', default: false },
    'long-reviews': { type: 'boolean', default: false },
  },
});
const settings = {
  renderDelay: Number(options['render-delay-ms']),
  feedDelay: Number(options['feed-delay-ms']),
  batch: Math.max(1, Number(options.batch)),
  detailsDelay: Number(options['details-delay-ms']),
};

const FAULTS = new Set(['consent', 'stall', '429', '500', 'sorry', 'drop', 'blank']);
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');

const niches = new Map();  // niche hash → niche, for finding places back from their data ids
const rules = [];  // faults asked for through /_control, the first that applies wins
const perQuery = new Map();  // search requests served per query text, for faults limited to N times
const stats = { search: 0, feed: 0, place: 0, site: 0, consent: 0, faults: 0, proxied: 0, robot: 0 };
const stalled = new Set();

// "plumber in Denver ~count=40 ~429*2" → the search, its niche and location, and its flags.
function parseQuery(raw) {
  const words = raw.trim().split(/\s+/).filter(Boolean);
  const flags = {};
  const plain = [];
  for (const word of words) {
    if (word.startsWith('~')) {
      const [name, value = ''] = word.slice(1).split('=');
      const [fault, times] = name.split('*');
      if (FAULTS.has(fault)) flags.fault = { mode: fault, times: times === undefined ? -1 : Number(times) };
      else flags[name] = value;
    } else {
      plain.push(word);
    }
  }
  const text = plain.join(' ');
  const cut = text.toLowerCase().indexOf(' in ');
  const niche = (cut >= 0 ? text.slice(0, cut) : text).trim() || 'business';
  const location = cut >= 0 ? text.slice(cut + 4).trim() : '';
  return { raw: raw.trim(), text, niche, location, flags };
}

function resultsOf(query) {
  if ('none' in query.flags) return [];
  const count = 'one' in query.flags ? 1
    : 'count' in query.flags ? Number(query.flags.count) : 8 + (hash32(query.text) % 25);
  const start = 'at' in query.flags ? Number(query.flags.at) : hash32(query.location.toLowerCase()) % 200;
  niches.set(hash32(query.niche.toLowerCase()), query.niche);
  return Array.from({ length: count }, (_, i) => makeBusiness(query.niche, start + i));
}

function takeRule(scope) {
  for (const rule of rules) {
    if ((rule.scope === 'all' || rule.scope === scope) && rule.times !== 0) {
      if (rule.times > 0) rule.times -= 1;
      return rule.mode;
    }
  }
  return null;
}

function hasConsent(request) {
  return /(^|;\s*)CONSENT=YES/.test(request.headers.cookie || '');
}

// Answers with the fault and returns true, or returns false to let the page be served.
function applyFault(mode, request, response) {
  if (!mode) return false;
  if (mode === 'consent') {
    if (hasConsent(request)) return false;
    stats.consent += 1;
    const back = `/consent?continue=${encodeURIComponent(request.url)}`;
    response.writeHead(302, { location: back }).end();
    return true;
  }
  stats.faults += 1;
  switch (mode) {
    case 'stall':
      stalled.add(response);
      response.on('close', () => stalled.delete(response));
      return true;
    case 'drop':
      request.socket.destroy();
      return true;
    case '429':
      response.writeHead(429, { 'content-type': 'text/html' }).end('<html><body>Too many requests</body></html>');
      return true;
    case '500':
      response.writeHead(500, { 'content-type': 'text/html' }).end('<html><body>Server error</body></html>');
      return true;
    case 'sorry':
      response.writeHead(302, { location: `/sorry/index?continue=${encodeURIComponent(request.url)}` }).end();
      return true;
    case 'blank':
      response.writeHead(200, { 'content-type': 'text/html' }).end('');
      return true;
    default:
      return false;
  }
}

function origin(request) {
  return `http://${request.headers.host}`;
}

// `~bare`: feed links without the data id, which the place page then gives in its address.
const bareLinks = new Map();  // place id → niche and index, for serving such links
function linkPath(business, query, hl) {
  if (!('bare' in query.flags)) return placePath(business, hl);
  bareLinks.set(business.placeId, { niche: business.niche, index: business.index });
  return placePath(business, hl).replace(/!1s0x[0-9a-f]+:0x[0-9a-f]+/, '');
}

function findBare(path) {
  const placeId = /!19s([^!?/]+)/.exec(path);
  return placeId ? bareLinks.get(placeId[1]) : undefined;
}

// The live site moves a page opened by such a link to the place's full address as it draws it.
function movedToFullAddress(page, business, hl) {
  const script = `<script>history.replaceState(null, '', ${JSON.stringify(placePath(business, hl))});</script>`;
  return page.replace('</body>', `${script}</body>`);
}

function feedItem(business, request, query, hl) {
  return {
    name: business.name,
    href: `${origin(request)}${linkPath(business, query, hl)}`,
    rating: business.rating,
    reviews: business.reviewCount,
    category: business.category,
    street: business.address.split(',')[0],
  };
}

function html(response, body, status = 200) {
  response.writeHead(status, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' }).end(body);
}

function json(response, value, status = 200) {
  response.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(value));
}

// The site's robot check: a browser that says it is headless or automated, or whose language
// disagrees with the page's, gets the robot page. The page script checks what only the browser
// knows (see pages.mjs).
function languageOf(tag) {
  return (tag || '').split(',')[0].trim().split('-')[0].toLowerCase();
}

function looksAutomated(request, hl) {
  const headers = request.headers;
  if (/Headless/i.test(headers['user-agent'] || '') || /Headless/i.test(headers['sec-ch-ua'] || '')) return true;
  return Boolean(hl) && languageOf(headers['accept-language']) !== languageOf(hl);
}

function robotRefused(request, response, hl) {
  if (!options['robot-check'] || !looksAutomated(request, hl)) return false;
  stats.robot += 1;
  response.writeHead(302, { location: `/sorry/index?continue=${encodeURIComponent(request.url)}` }).end();
  return true;
}

// What the page scripts need of the options.
function pageOptions(hl) {
  return {
    renderDelay: settings.renderDelay,
    feedDelay: settings.feedDelay,
    detailsDelay: settings.detailsDelay,
    robotCheck: options['robot-check'],
    hl,
  };
}

function serveSearch(request, response, rawQuery, hl) {
  stats.search += 1;
  const query = parseQuery(rawQuery);
  const served = (perQuery.get(query.raw) || 0) + 1;
  perQuery.set(query.raw, served);
  const fault = query.flags.fault;
  const queryFault = fault && (fault.times < 0 || served <= fault.times) ? fault.mode : null;
  if (applyFault(queryFault || takeRule('search'), request, response)) return;
  if (robotRefused(request, response, hl)) return;
  const results = resultsOf(query);
  const state = {
    ...pageOptions(hl),
    query: query.text,
    total: results.length,
    items: results.slice(0, settings.batch).map((b) => feedItem(b, request, query, hl)),
    feedUrl: `/_feed?q=${encodeURIComponent(query.raw)}&hl=${encodeURIComponent(hl)}`,
    redirect: results.length === 1 ? linkPath(results[0], query, hl) : '',
  };
  html(response, searchPage(state));
}

function serveFeed(request, response, params) {
  stats.feed += 1;
  const query = parseQuery(params.get('q') || '');
  const results = resultsOf(query);
  const offset = Number(params.get('offset') || 0);
  const hl = params.get('hl') || '';
  json(response, { items: results.slice(offset, offset + settings.batch).map((b) => feedItem(b, request, query, hl)), total: results.length });
}

function reviewCountTexts(count) {
  return {
    long: count === 1 ? '1 review' : `${count.toLocaleString('en-US')} reviews`,
    short: count.toLocaleString('en-US'),
  };
}

// A long review is drawn cut, with a "More" button that shows the rest; an owner's reply follows
// some reviews. Both are chosen by the review's id, so that the businesses stay as they are.
const LONG_TAIL = 'They walked me through every option, showed me the worn parts, cleaned up ' +
  'after themselves and even called the next day to make sure everything still worked. I have ' +
  'used three other companies over the years and none of them came close. End of my review.';

function withLongReviews(business) {
  return business.reviews.map((r) => {
    const roll = hash32(r.id);
    const review = { ...r };
    if (roll % 3 === 0) review.text = `${r.text} ${LONG_TAIL}`;
    if (roll % 4 < 2) {
      review.reply = {
        when: 'a week ago',
        text: `Thank you so much for taking the time to write, ${r.author.split(' ')[0]}! ` +
          'Reviews like yours mean the world to our small team, and we look forward to helping you again.',
      };
    }
    if (roll % 7 === 0) review.text = '';  // stars alone, and perhaps a reply
    return review;
  });
}

// Other places that the pane shows under "People also search for", with a rating, a review count
// and a status that no place of the stand-in has, so that a place that took them shows it.
function neighbourCards(business, request, hl) {
  return [1, 2].map((step) => {
    const other = makeBusiness(business.niche, business.index + 1000 + step);
    return { name: other.name, href: `${origin(request)}${placePath(other, hl)}`, category: other.category };
  });
}

function servePlace(request, response, path, hl) {
  stats.place += 1;
  if (applyFault(takeRule('place'), request, response)) return;
  if (robotRefused(request, response, hl)) return;
  const dataId = /!1s(0x[0-9a-f]+:0x[0-9a-f]+)/.exec(decodeURIComponent(path));
  const bare = dataId ? undefined : findBare(decodeURIComponent(path));
  const found = bare || (dataId && locate(dataId[1], niches));
  if (!found) {
    html(response, '<html><body><div role="main">Google Maps can\'t find this place</div></body></html>', 404);
    return;
  }
  const business = makeBusiness(found.niche, found.index);
  const high = business.dataId.slice(2, 18);
  const site = `${origin(request)}/site/${high}/`;
  const counts = reviewCountTexts(business.reviewCount);
  let websiteHref = '';
  if (business.website === 'site') {
    websiteHref = business.wrapWebsite ? `/url?q=${encodeURIComponent(site)}&opi=79508299&sa=U` : site;
  } else if (business.website) {
    websiteHref = business.website;
  }
  const { siteFault, siteEmails, niche, index, ...shown } = business;
  const state = {
    ...pageOptions(hl),
    place: {
      ...shown,
      reviews: options['long-reviews'] ? withLongReviews(business) : business.reviews,
      neighbours: options.neighbours ? neighbourCards(business, request, hl) : [],
      website: Boolean(websiteHref),
      websiteHref,
      websiteText: websiteHref ? (business.website === 'site' ? `${business.slug}.example` : business.website) : '',
      reviewCountText: counts.long,
      reviewCountShort: counts.short,
      thumbnail: `/img/${high}.png`,
      menu: business.menu ? `${site}menu` : '',
      booking: business.booking ? `${site}book` : '',
    },
  };
  html(response, bare ? movedToFullAddress(placePage(state), business, hl) : placePage(state));
}

function serveSite(request, response, high) {
  stats.site += 1;
  if (applyFault(takeRule('site'), request, response)) return;
  const found = locate(`0x${high}:0x${'0'.repeat(16)}`, niches);
  if (!found) {
    html(response, '<html><body>Not found</body></html>', 404);
    return;
  }
  const business = makeBusiness(found.niche, found.index);
  if (applyFault(business.siteFault, request, response)) return;
  html(response, sitePage(business, business.siteEmails));
}

// GET /_control?mode=429&times=2&scope=place adds a fault; ?reset=1 clears them all.
function serveControl(response, params) {
  if (params.has('reset')) {
    rules.length = 0;
    perQuery.clear();
    for (const key of Object.keys(stats)) stats[key] = 0;
  }
  for (const [name, value] of [['render-delay-ms', 'renderDelay'], ['feed-delay-ms', 'feedDelay'],
    ['details-delay-ms', 'detailsDelay']]) {
    if (params.has(name)) settings[value] = Number(params.get(name));
  }
  const mode = params.get('mode');
  if (mode) {
    if (!FAULTS.has(mode)) {
      json(response, { error: `unknown mode ${mode}` }, 400);
      return;
    }
    const scope = params.get('scope') || 'all';
    if (!['all', 'search', 'place', 'site'].includes(scope)) {
      json(response, { error: `unknown scope ${scope}` }, 400);
      return;
    }
    rules.push({ mode, scope, times: Number(params.get('times') || -1) });
  }
  json(response, { rules, settings });
}

async function readForm(request) {
  let body = '';
  for await (const chunk of request) body += chunk;
  return new URLSearchParams(body);
}

// A request in absolute form came through it as a proxy: it must carry the proxy's login when the
// stand-in was given one.
function proxyRefused(request, response) {
  if (!/^https?:\/\//.test(request.url)) return false;
  stats.proxied += 1;
  if (!options['proxy-user']) return false;
  const expected = `Basic ${Buffer.from(`${options['proxy-user']}:${options['proxy-password']}`).toString('base64')}`;
  if (request.headers['proxy-authorization'] === expected) return false;
  response.writeHead(407, { 'proxy-authenticate': 'Basic realm="maps stand-in"' }).end();
  return true;
}

async function handle(request, response) {
  if (proxyRefused(request, response)) return;
  const url = new URL(request.url, 'http://stand-in');
  const path = url.pathname;
  const search = /^\/maps\/search\/([^/]*)/.exec(path);
  const hl = url.searchParams.get('hl') || '';
  if (search) {
    serveSearch(request, response, decodeURIComponent(search[1].replace(/\+/g, ' ')), hl);
  } else if (path.startsWith('/maps/place/')) {
    servePlace(request, response, path, hl);
  } else if (path === '/_feed') {
    serveFeed(request, response, url.searchParams);
  } else if (path.startsWith('/site/')) {
    serveSite(request, response, path.split('/')[2] || '');
  } else if (path === '/url') {
    response.writeHead(302, { location: url.searchParams.get('q') || '/' }).end();
  } else if (path === '/consent') {
    html(response, consentPage(url.searchParams.get('continue') || '/', options['consent-inputs']));
  } else if (path === '/consent/save' && request.method === 'POST') {
    const form = await readForm(request);
    const back = form.get('continue') || '/';
    response.writeHead(303, {
      'set-cookie': 'CONSENT=YES+; Path=/; Max-Age=86400',
      location: back.startsWith('/') ? back : '/',
    }).end();
  } else if (path.startsWith('/sorry/')) {
    html(response, sorryPage(), 429);
  } else if (path.startsWith('/img/')) {
    response.writeHead(200, { 'content-type': 'image/png' }).end(PIXEL);
  } else if (path === '/_control') {
    serveControl(response, url.searchParams);
  } else if (path === '/_stats') {
    json(response, stats);
  } else {
    html(response, '<html><body>Not found</body></html>', 404);
  }
}

const server = http.createServer((request, response) => {
  handle(request, response).catch((error) => {
    process.stderr.write(`maps stand-in: ${error.stack}\n`);
    if (!response.headersSent) response.writeHead(500).end();
  });
});
server.keepAliveTimeout = 30_000;
server.listen(Number(options.port), '127.0.0.1', () => {
  process.stdout.write(`maps stand-in listening on http://127.0.0.1:${server.address().port}\n`);
});

function stop() {
  for (const response of stalled) response.destroy();
  server.closeAllConnections();
  server.close(() => process.exit(0));
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);

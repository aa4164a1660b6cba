// Another web site's page tries to change the task list through the user's Chromium: a form it posts
// to the server and an image whose address deletes a task. Both must be refused with 403 and leave
// the list as it was, while the server's own pages keep working. Run twice: with the server and the
// other site on loopback addresses (Chromium then sends Sec-Fetch-* headers), and under host names
// that are not loopback names (mapped to 127.0.0.1 by --host-resolver-rules), where Chromium sends no
// Sec-Fetch-* to plain HTTP and only Origin or Referer can tell. The headers Chromium sent are
// printed, one line per request.
//
// Inputs (environment): PELLORA_SERVER, the server executable; CHROMIUM, the browser executable.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { BrowserUnderTest } from './browser_under_test.mjs';
import { ServerUnderTest, delay, host } from './pellora_server.mjs';

const serverProgram = process.env.PELLORA_SERVER;
const browserProgram = process.env.CHROMIUM || '/usr/bin/chromium';
const stepTimeoutMs = 20000;

// Names that resolve to 127.0.0.1 in this browser only.
const officeName = 'tasks.office.example';
const otherName = 'elsewhere.example';

let server;
let otherSite;
let otherPort;
let browser;
let context;
let page;

// The other web site: /form posts a task and a delete to the address in ?to=, /image shows an image
// whose address is ?to= itself.
function startOtherSite() {
  return new Promise((resolve) => {
    const site = http.createServer((request, response) => {
      const url = new URL(request.url, 'http://localhost');
      const to = url.searchParams.get('to') ?? '';
      const quoted = to.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
      let body = '<html><body>nothing here</body></html>';
      if (url.pathname === '/form') {
        body = `<html><body><form method="post" action="${quoted}">` +
          '<input name="task" value="planted by another site"><input name="delete" value="0"></form>' +
          '<script>document.forms[0].submit()</script></body></html>';
      } else if (url.pathname === '/image') {
        body = `<html><body><img src="${quoted}"></body></html>`;
      }
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(body);
    });
    site.listen(0, host, () => resolve(site));
  });
}

// A GET straight from this process, which sends none of the headers the check looks at.
function fetchList() {
  return new Promise((resolve, reject) => {
    http.get({ host, port: server.port, path: '/' }, (response) => {
      let body = '';
      response.setEncoding('latin1');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    }).on('error', reject);
  });
}

function postTask(task) {
  return new Promise((resolve, reject) => {
    const body = `task=${encodeURIComponent(task)}&person=Ann&date=1.1.2024`;
    const request = http.request({
      host, port: server.port, path: '/', method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': body.length },
    }, (response) => { response.resume(); response.on('end', () => resolve(response.statusCode)); });
    request.on('error', reject);
    request.end(body);
  });
}

// The task texts of the list page, top to bottom.
const taskTexts = (body) => [...body.matchAll(/<tr[^>]*valign=top><td><font[^>]*>([^<]*)</g)].map((m) => m[1]);

// The headers of every request the browser sends to the server, as sent (Chromium's own record).
const sent = [];
function recordRequestsToServer() {
  context.on('request', async (request) => {
    const url = new URL(request.url());
    if (Number(url.port) !== server.port) return;
    const headers = await request.allHeaders();
    const shown = Object.entries(headers)
      .filter(([name]) => /^(origin|referer|sec-fetch-site|host)$/i.test(name))
      .map(([name, value]) => `${name}: ${value}`).join('; ');
    sent.push(`${request.method()} ${url.host}${url.pathname}${url.search} -> ${shown || '(none of them)'}`);
  });
}

before(async () => {
  assert.ok(serverProgram, 'PELLORA_SERVER names the server executable');
  server = new ServerUnderTest(serverProgram);
  await server.start();
  otherSite = await startOtherSite();
  otherPort = otherSite.address().port;
  browser = await BrowserUnderTest.launch(browserProgram, stepTimeoutMs, [
    `--host-resolver-rules=MAP ${officeName} ${host}, MAP ${otherName} ${host}`,
    // Plain-HTTP names would otherwise first be tried over HTTPS.
    '--disable-features=HttpsUpgrades',
  ]);
  ({ context, page } = browser);
  recordRequestsToServer();
  for (const task of ['first', 'second']) assert.equal(await postTask(task), 200);
});

after(async () => {
  if (sent.length) console.log(`headers Chromium sent to the server:\n  ${sent.join('\n  ')}`);
  if (browser) await browser.close();
  if (otherSite) otherSite.close();
  if (server) {
    try { await server.stop(); } finally { server.remove(); }
  }
});

// Opens the other site's page that aims at `to`, and gives the status of the server's answer.
async function attack(otherOrigin, kind, to) {
  const answered = page.waitForResponse((r) => Number(new URL(r.url()).port) === server.port);
  await page.goto(`${otherOrigin}/${kind}?to=${encodeURIComponent(to)}`);
  return (await answered).status();
}

for (const [where, serverHost, otherHost] of [
  ['on loopback addresses', host, host],
  ['under host names that are not loopback names', officeName, otherName],
]) {
  test(`another site cannot change the list, ${where}`, async (t) => {
    const serverOrigin = `http://${serverHost}:${server.port}`;
    const otherOrigin = `http://${otherHost}:${otherPort}`;

    await t.test('a form posted from the other site is refused', async () => {
      assert.equal(await attack(otherOrigin, 'form', `${serverOrigin}/`), 403);
      assert.deepEqual(taskTexts((await fetchList()).body), ['first', 'second']);
    });

    await t.test('an image whose address deletes a task is refused', async () => {
      assert.equal(await attack(otherOrigin, 'image', `${serverOrigin}/?delete=0`), 403);
      assert.deepEqual(taskTexts((await fetchList()).body), ['first', 'second']);
    });

    await t.test("the server's own pages still add and delete", async () => {
      await page.goto(`${serverOrigin}/add`);
      await page.locator('input[name=date]').fill('2.2.2024');
      await page.locator('input[name=person]').fill('Bob');
      await page.locator('textarea[name=task]').fill('own page');
      const [added] = await Promise.all([
        page.waitForNavigation({ waitUntil: 'load' }),
        page.getByRole('button', { name: 'Send', exact: true }).click(),
      ]);
      assert.equal(added.status(), 200);
      assert.deepEqual(taskTexts((await fetchList()).body), ['first', 'second', 'own page']);
      const [deleted] = await Promise.all([
        page.waitForNavigation({ waitUntil: 'load' }),
        page.locator('tr[valign=top]').nth(2).getByRole('button', { name: 'Delete' }).click(),
      ]);
      assert.equal(deleted.status(), 200);
      assert.deepEqual(taskTexts((await fetchList()).body), ['first', 'second']);
    });
  });
}

test('every refusal is in the activity lines', async () => {
  // The program writes its activity lines once a second: wait for the last ones, within a bound.
  const refusals = () => server.output.split('\n').filter((line) => line.includes('refused a change sent from another site'));
  for (let waited = 0; refusals().length < 4 && waited < 10000; waited += 100) await delay(100);
  assert.equal(refusals().length, 4, server.output);
});

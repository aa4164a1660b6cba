// Drives the system's Chromium against a real Pellora server on the loopback address, as a person
// would: add tasks through the form, sort by each column heading, delete a task, read the about page.
//
// Inputs (environment):
//   PELLORA_SERVER  the server executable. It is copied into a fresh folder, given a settings file
//                   next to it with a free port, started without a display, and stopped with SIGTERM.
//   CHROMIUM        the browser executable; default /usr/bin/chromium. Never a downloaded browser.
//   PELLORA_REVISION the revision text the about page should show ("Revision 0.1.0 (1)"); when
//                   unset, any revision is accepted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { BrowserUnderTest } from './browser_under_test.mjs';
import { ServerUnderTest, host } from './pellora_server.mjs';

const serverProgram = process.env.PELLORA_SERVER;
const browserProgram = process.env.CHROMIUM || '/usr/bin/chromium';
const expectedRevision = process.env.PELLORA_REVISION;

// Bounded waits, so a broken server or browser fails the test instead of hanging it.
const stepTimeoutMs = 20000;

let server;
let browser;
let page;

before(async () => {
  assert.ok(serverProgram, 'PELLORA_SERVER names the server executable');
  server = new ServerUnderTest(serverProgram);
  await server.start();
  browser = await BrowserUnderTest.launch(browserProgram, stepTimeoutMs);
  page = browser.page;
});

after(async () => {
  if (browser) await browser.close();
  if (server) {
    try { await server.stop(); } finally { server.remove(); }
  }
});

// Task, person and date of every row of the list, top to bottom.
async function rows() {
  return page.$$eval('tr[valign=top]', (trs) =>
    trs.map((tr) => Array.from(tr.querySelectorAll('td'), (td) => td.textContent).slice(0, 3)));
}

// Clicks a link or a button with the mouse, as a person would, and waits for the new page to load.
// Playwright clicks the middle of the element and first checks that nothing else covers that point.
async function navigateBy(locator) {
  const act = locator.click();
  const [response] = await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), act]);
  assert.ok(response, 'the click loaded a page');
  assert.equal(response.status(), 200, await response.text());
  return response;
}

const button = (name) => page.getByRole('button', { name, exact: true });
const link = (name) => page.getByRole('link', { name, exact: true });

async function addTask(date, person, task) {
  await navigateBy(link('Add New Task'));
  assert.equal(new URL(page.url()).pathname, '/add');
  await page.locator('input[name=date]').fill(date);
  await page.locator('input[name=person]').fill(person);
  await page.locator('textarea[name=task]').fill(task);
  return navigateBy(button('Send'));
}

test('a person adds, sorts and deletes tasks in a real browser', async (t) => {
  await t.test('the empty list', async () => {
    const response = await page.goto(`http://${host}:${server.port}/`);
    assert.equal(response.status(), 200);
    assert.equal(response.headers()['server'], 'Pellora');
    assert.match(await page.locator('b').first().textContent(), /^Pellora$/);
    assert.deepEqual(await rows(), []);
    for (const heading of ['Task', 'Person', 'Date']) assert.equal(await button(heading).count(), 1);
  });

  await t.test('tasks added through the form appear in the order they were added', async () => {
    await addTask('1.3.2008', 'Cy', 'Buy milk');
    assert.deepEqual(await rows(), [['Buy milk', 'Cy', '1.3.2008']]);
    await addTask('3.1.2008', 'Ann', 'Café');
    await addTask('2.2.2008', 'Bob', 'Answer mail');
    assert.deepEqual(await rows(), [
      ['Buy milk', 'Cy', '1.3.2008'],
      ['Café', 'Ann', '3.1.2008'],
      ['Answer mail', 'Bob', '2.2.2008'],
    ]);
  });

  await t.test('"Café" travels as windows-1252 and comes back as "Café"', async () => {
    // The page declares no character set; the browser takes windows-1252 and posts in it.
    await navigateBy(link('Add New Task'));
    assert.equal(await page.evaluate(() => document.characterSet), 'windows-1252');
    await page.locator('input[name=date]').fill('4.4.2008');
    await page.locator('input[name=person]').fill('Dee');
    await page.locator('textarea[name=task]').fill('Café');
    const [request, response] = await Promise.all([
      page.waitForRequest((r) => r.method() === 'POST' && r.isNavigationRequest()),
      navigateBy(button('Send')),
    ]);
    assert.match(request.postData(), /(^|&)task=Caf%E9(&|$)/);
    const body = await response.body();
    assert.ok(body.includes(Buffer.from('Caf\xe9', 'latin1')), 'the page carries the single byte 0xE9');
    assert.ok(!body.includes(Buffer.from('Café', 'utf8')), 'and not the UTF-8 form');
    const all = await rows();
    assert.deepEqual(all[all.length - 1], ['Café', 'Dee', '4.4.2008']);
    // Take the extra task away again so the sorting below works on three rows.
    await navigateBy(page.locator('tr[valign=top]').nth(3).getByRole('button', { name: 'Delete' }));
    assert.equal((await rows()).length, 3);
  });

  await t.test('each column heading sorts the list by its column', async () => {
    await navigateBy(button('Task'));
    assert.deepEqual((await rows()).map((r) => r[0]), ['Answer mail', 'Buy milk', 'Café']);
    await navigateBy(button('Person'));
    assert.deepEqual((await rows()).map((r) => r[1]), ['Ann', 'Bob', 'Cy']);
    await navigateBy(button('Date'));
    assert.deepEqual((await rows()).map((r) => r[2]), ['1.3.2008', '2.2.2008', '3.1.2008']);
  });

  await t.test('the delete button removes its own row', async () => {
    const before = await rows();
    await navigateBy(page.locator('tr[valign=top]').nth(1).getByRole('button', { name: 'Delete' }));
    assert.deepEqual(await rows(), [before[0], before[2]]);
  });

  await t.test('the about page shows the revision and leads back', async () => {
    await navigateBy(link('About Pellora'));
    assert.equal(new URL(page.url()).pathname, '/about');
    const text = await page.locator('body').innerText();
    assert.match(text, /maintain and virtually serve/);
    assert.match(text, /Revision \d+\.\d+\.\d+ \(\d+\)/);
    if (expectedRevision) assert.ok(text.includes(expectedRevision), `${expectedRevision} in ${text}`);
    assert.equal(await link('home page').count(), 1);
    await navigateBy(link('Back'));
    assert.equal((await rows()).length, 2);
  });

  await t.test('the tasks outlive a shutdown by SIGTERM', async () => {
    const ended = await server.stop();
    assert.deepEqual(ended, { code: 0, signal: null }, server.output);
    const lines = fs.readFileSync(server.dataFile).toString('latin1').split('\r\n');
    assert.equal(lines.length, 3, 'two tasks, each line ended by CR LF');
    assert.equal(lines[2], '');
  });
});

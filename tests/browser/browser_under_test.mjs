// Debian's Chromium for the browser tests, driven by playwright-core: headless, in a fresh profile
// folder that is removed again, without the background traffic (updates, sync, QUIC) that would reach
// for the network. Tests add their own switches.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export class BrowserUnderTest {
  // Starts the browser; `page` is its first tab, with every step bounded by stepTimeoutMs.
  static async launch(program, stepTimeoutMs, extraArgs = []) {
    const browser = new BrowserUnderTest();
    browser.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pellora-chromium-'));
    browser.context = await chromium.launchPersistentContext(browser.profile, {
      executablePath: program,
      headless: true,
      args: [
        '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        ...extraArgs,
      ],
    });
    browser.page = browser.context.pages()[0] ?? await browser.context.newPage();
    browser.page.setDefaultTimeout(stepTimeoutMs);
    return browser;
  }

  async close() {
    try {
      await this.context.close();
    } finally {
      fs.rmSync(this.profile, { recursive: true, force: true });
    }
  }
}

// The Windows start-up benchmark's page side: one Chromium kept running; for
// every line "URL-FILE" on standard input it waits for the stand-in browser's
// record of its command line in that file, opens the --app address and
// prints the page's first-data mark (the epoch time by which the first frame
// showing the system overview was painted), or "none".
import { createRequire } from 'node:module';
import { readFileSync, existsSync } from 'node:fs';
import { createInterface } from 'node:readline';

const require = createRequire(new URL('../../ui/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const browser = await chromium.launch({
  executablePath: process.env.ZOV_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--no-sandbox'],
});
const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, locale: 'ko-KR' });
await context.route(/^(?!http:\/\/127\.0\.0\.1[:/]).*/, (route) => route.abort());
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

for await (const file of createInterface({ input: process.stdin })) {
  let url = null;
  const deadline = Date.now() + 120_000;
  while (!url && Date.now() < deadline) {
    if (existsSync(file)) url = readFileSync(file, 'utf8').match(/--app=(\S+)/)?.[1] ?? null;
    if (!url) await pause(5);
  }
  let mark = 'none';
  if (url) {
    const page = await context.newPage();
    try {
      await page.goto(url);
      const handle = await page.waitForFunction(() => document.documentElement.dataset.zovFirstData, null, { timeout: 120_000, polling: 10 });
      mark = String(await handle.jsonValue());
    } catch {
      mark = 'none';
    }
    await page.close();
  }
  console.log(mark);
}
await browser.close();

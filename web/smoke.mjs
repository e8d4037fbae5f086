import puppeteer from 'puppeteer-core';
const url = process.argv[2];
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--window-size=1280,720'] });
const page = await browser.newPage();
await page.setViewport({ width: 1280, height: 720 });
page.on('console', (m) => console.log('console:', m.text()));
page.on('pageerror', (e) => console.log('pageerror:', e.message));
await page.goto(url);
await new Promise((r) => setTimeout(r, 3000));
console.log(JSON.stringify(await page.evaluate(() => window.dsState)));
console.log(await page.evaluate(() => document.getElementById('ui').innerText));
await page.screenshot({ path: '/tmp/web_shot.png' });
await browser.close();

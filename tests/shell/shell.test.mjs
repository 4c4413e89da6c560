// The desktop shell in a real window under Xvfb: title, start and minimum
// size, the sign-in page of the server loaded, and the start failure.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { startServer } from '../integration/harness.mjs';

const root = join(dirname(new URL(import.meta.url).pathname), '..', '..');
const shellBinary = join(root, 'build', 'qordel-desktop');
const artifacts = join(root, 'tests', 'artifacts');
const haveXvfb = spawnSync('sh', ['-c', 'command -v Xvfb']).status === 0;
const skip = !existsSync(shellBinary) ? 'the desktop shell was not built (GTK 3 / WebKitGTK 4.1 missing)'
  : !haveXvfb ? 'no Xvfb to run a display server' : false;
if (skip) console.log(`# desktop shell test skipped: ${skip}`);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, probe, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

describe('desktop shell', { skip }, () => {
  let server;
  let xvfb;
  let shell;
  let home;
  const display = `:${90 + (process.pid % 9)}`;
  const x = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8', env: { ...process.env, DISPLAY: display } });

  before(async () => {
    server = await startServer('sqlite');
    xvfb = spawn('Xvfb', [display, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    await until('the display', () => spawnSync('xwininfo', ['-root'], { env: { ...process.env, DISPLAY: display } }).status === 0);
    home = mkdtempSync(join(tmpdir(), 'qordel-shell-'));
    shell = spawn(shellBinary, [], {
      env: { ...process.env, DISPLAY: display, HOME: home, XDG_DATA_HOME: join(home, 'data'),
        XDG_CACHE_HOME: join(home, 'cache'), QORDEL_SHELL_URL: `${server.url}/` },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
  });
  after(async () => {
    shell?.kill('SIGTERM');
    xvfb?.kill('SIGTERM');
    await server?.cleanup();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('opens one window with its title and sizes, showing the sign-in page', async () => {
    // The toplevel is the window named "Qordel Inventory" that carries size
    // hints; it is mapped first and sized a moment later.
    const found = await until('the window and its size hints', () => {
      const ids = x('xwininfo', '-root', '-tree').split('\n')
        .filter((l) => l.includes('"Qordel Inventory"')).map((l) => l.trim().split(/\s+/)[0]);
      for (const id of ids) {
        // A window may vanish between listing and asking: ask gently.
        const hints = spawnSync('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { encoding: 'utf8', env: { ...process.env, DISPLAY: display } }).stdout || '';
        if (/minimum size/.test(hints)) return { id, hints };
      }
      return null;
    }, 40000);
    const { id, hints } = found;
    assert.match(x('xprop', '-id', id, 'WM_NAME'), /"Qordel Inventory"/);
    assert.match(hints, /minimum size: 900 by 600/);
    const info = await until('the start size', () => {
      const i = x('xwininfo', '-id', id);
      return /Width: 1400/.test(i) && i;
    });
    assert.match(info, /Height: 900/);

    await until('the sign-in page', () => /GET \/login 200/.test(server.log));
    assert.match(server.log, /GET \/ 303/, 'opened the root with source=desktop and was sent to sign in');
    await sleep(1500);
    x('import', '-window', 'root', join(artifacts, 'desktop-shell.png'));
  });

  it('reports a start failure on stderr with status 101', () => {
    const run = spawnSync(shellBinary, [], { env: { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '' }, encoding: 'utf8' });
    assert.equal(run.status, 101);
    assert.match(run.stderr, /^error while running Qordel Inventory: /);
  });
});

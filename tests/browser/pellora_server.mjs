// The Pellora program under test in a folder of its own, for the browser tests: started on a free
// loopback port without a display (so it runs as a service and prints its activity lines), and
// stopped with SIGTERM. Every wait is bounded.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const host = '127.0.0.1';
const startTimeoutMs = 20000;
const stopTimeoutMs = 20000;
const freePortAttempts = 5;

export function freeLoopbackPort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, host, () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

export const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The running server: its folder, its port, its process and everything it printed.
export class ServerUnderTest {
  constructor(serverProgram) {
    this.serverProgram = serverProgram;
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pellora-browser-'));
    this.program = path.join(this.folder, path.basename(serverProgram));
    this.output = '';
    this.exit = null;
  }

  get dataFile() { return `${this.program}.dat`; }

  // Starts the program on a port that was free a moment ago. Another process can take that port
  // before the program binds it: the program then reports that it failed to activate its server,
  // and is started again on another port.
  async start() {
    fs.copyFileSync(this.serverProgram, this.program);
    fs.chmodSync(this.program, 0o755);
    for (let attempt = 1; ; ++attempt) {
      this.port = await freeLoopbackPort();
      fs.writeFileSync(`${this.program}.ini`, `[settings]\r\nserviceport=${this.port}\r\n`);
      this.launch();
      const outcome = await this.activation();
      if (outcome === 'activated') return;
      const taken = /in use/.test(this.output);
      // Killed, so that the failed run writes no files.
      this.process.kill('SIGKILL');
      await this.exited;
      if (!taken || attempt === freePortAttempts) {
        throw new Error(`server did not listen on ${host}:${this.port}: ${outcome}\n${this.output}`);
      }
    }
  }

  launch() {
    // Without a display the program runs as a service and prints its activity lines.
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    this.output = '';
    this.exit = null;
    this.process = spawn(this.program, [], { cwd: this.folder, env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => {
      this.process.once('exit', (code, signal) => { this.exit = { code, signal }; resolve(this.exit); });
    });
    this.process.stdout.on('data', (chunk) => { this.output += chunk.toString('latin1'); });
    this.process.stderr.on('data', (chunk) => { this.output += chunk.toString('latin1'); });
  }

  // 'activated' once the program says its server listens, 'failed' when it says it could not.
  async activation() {
    const deadline = Date.now() + startTimeoutMs;
    while (Date.now() < deadline) {
      if (this.output.includes('> server activated.')) return 'activated';
      if (this.output.includes('> failed to activate server.')) return 'failed';
      if (this.exit) return `ended before serving: ${JSON.stringify(this.exit)}`;
      await delay(100);
    }
    return `no activation within ${startTimeoutMs} ms`;
  }

  // SIGTERM shuts the program down in order; returns how it ended.
  async stop() {
    if (!this.process || this.exit) return this.exit;
    this.process.kill('SIGTERM');
    const ended = await Promise.race([this.exited, delay(stopTimeoutMs).then(() => null)]);
    if (!ended) {
      this.process.kill('SIGKILL');
      await this.exited;
      throw new Error(`server did not stop within ${stopTimeoutMs} ms of SIGTERM\n${this.output}`);
    }
    return ended;
  }

  remove() { fs.rmSync(this.folder, { recursive: true, force: true }); }
}


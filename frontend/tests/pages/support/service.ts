// The real service for the page tests: zorvel_page_service from the test build, on a port the
// system chooses, with a throw-away data root, serving the built pages of frontend/out.
import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const frontendDir = resolve(fileURLToPath(new URL("../../..", import.meta.url)));
const serviceProgram = process.env.ZORVEL_PAGE_SERVICE ?? join(frontendDir, "../build/dev/backend/tests/support/zorvel_page_service");

export class PageService {
  readonly dir = mkdtempSync(join(tmpdir(), "zorvel-pages-"));
  /** ROOT_DIR of the service; its data root, since the throw-away tree is writable. */
  readonly root = join(this.dir, "backend");
  port = 0;
  private child: ChildProcess | null = null;

  constructor(private readonly env: Record<string, string> = {}) {
    if (!existsSync(serviceProgram)) throw new Error(`${serviceProgram} is missing: build the dev preset first`);
    if (!existsSync(join(frontendDir, "out/kiosk/index.html"))) throw new Error("frontend/out is missing: run scripts/build-frontend.sh");
  }

  get origin(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  get database(): string {
    return join(this.root, "data/database.db");
  }

  /** Starts the service; a restart keeps the port so that open pages find it again. */
  async start(): Promise<void> {
    const args = [this.root, join(frontendDir, "out"), ...(this.port ? [String(this.port)] : [])];
    const child = spawn(serviceProgram, args, {
      env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0", ...this.env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    this.child = child;
    let errors = "";
    child.stderr!.on("data", (d) => {
      errors = (errors + d.toString()).slice(-4000);
    });
    this.port = await new Promise<number>((resolvePort, reject) => {
      let out = "";
      const timer = setTimeout(() => reject(new Error(`service did not start in 60 s\n${errors}`)), 60_000);
      child.stdout!.on("data", (d) => {
        out += d.toString();
        const m = /listening (\d+)/.exec(out);
        if (m) {
          clearTimeout(timer);
          resolvePort(Number(m[1]));
        }
      });
      child.once("exit", (code) => {
        clearTimeout(timer);
        reject(new Error(`service exited with ${code}\n${errors}`));
      });
    });
  }

  /** SIGTERM runs the service's stop sequence; waits for the process to be gone. */
  async stop(): Promise<void> {
    const child = this.child;
    this.child = null;
    if (!child || child.exitCode !== null) return;
    await new Promise<void>((done) => {
      const force = setTimeout(() => child.kill("SIGKILL"), 20_000);
      child.once("exit", () => {
        clearTimeout(force);
        done();
      });
      child.kill("SIGTERM");
    });
  }

  /** Resolves once the service has ended by itself, as it does to restart after a restore. */
  async ended(): Promise<void> {
    const child = this.child;
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    await new Promise<void>((done) => child.once("exit", () => done()));
  }

  async restart(): Promise<void> {
    await this.stop();
    await this.start();
  }

  async dispose(): Promise<void> {
    await this.stop();
    rmSync(this.dir, { recursive: true, force: true });
  }

  async json<T = any>(path: string, init: RequestInit = {}): Promise<T> {
    const r = await fetch(this.origin + path, { ...init, headers: { "Content-Type": "application/json", ...init.headers } });
    const text = await r.text();
    if (!r.ok) throw new Error(`${init.method ?? "GET"} ${path}: ${r.status} ${text}`);
    return (text ? JSON.parse(text) : null) as T;
  }
}

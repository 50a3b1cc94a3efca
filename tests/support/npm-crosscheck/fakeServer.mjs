// Starts orv_fake_llm_server and hands back its port. The server's path is the
// first command-line argument or ORV_FAKE_LLM_SERVER. It serves until its standard
// input closes, which stop() does (and the end of this process does anyway).
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

export function serverPath() {
  const path = process.argv[2] ?? process.env.ORV_FAKE_LLM_SERVER;
  if (!path) {
    throw new Error('usage: node <script> <path of orv_fake_llm_server> (or set ORV_FAKE_LLM_SERVER)');
  }
  return path;
}

export async function startFakeServer(provider, scenario = 'ok') {
  const child = spawn(serverPath(), ['--provider', provider, '--scenario', scenario], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${provider} fake did not print its port within 10 s`)), 10_000);
    child.once('error', (error) => { clearTimeout(timer); reject(error); });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`${provider} fake exited with ${code}`)); });
    lines.once('line', (line) => {
      clearTimeout(timer);
      const value = Number.parseInt(line, 10);
      if (Number.isInteger(value) && value > 0) resolve(value);
      else reject(new Error(`${provider} fake printed '${line}' instead of a port`));
    });
  });
  child.removeAllListeners('exit');
  return {
    port,
    stop() {
      lines.close();
      child.stdin.end();
    },
  };
}

// Runs the named checks in order; the first failure ends the process with status 1
// and says which check failed and why.
export async function runChecks(label, checks) {
  const deadline = setTimeout(() => {
    console.error(`${label} cross-check: timed out after 60 s`);
    process.exit(1);
  }, 60_000);
  for (const [name, check] of checks) {
    try {
      await check();
      console.log(`ok - ${label}: ${name}`);
    } catch (error) {
      console.error(`FAILED - ${label}: ${name}: the official client could not use what the fake served`);
      console.error(error?.stack ?? String(error));
      process.exit(1);
    }
  }
  clearTimeout(deadline);
}

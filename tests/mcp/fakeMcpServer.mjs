// A scripted MCP server for the client's failure cases. argv[2] names the scenario.
// It speaks newline-delimited JSON-RPC on stdio like a real server, then misbehaves
// the way its scenario says.
import { createInterface } from 'node:readline';

const scenario = process.argv[2] ?? 'plain';
const out = (s) => process.stdout.write(s);
const reply = (id, result) => JSON.stringify({ jsonrpc: '2.0', id, result }) + '\n';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// 'late': the held reply goes out just before the answer to the next call, after the
// client has given up on it, whatever the machine's speed.
let heldLateId = null;

const tools = [
  { name: 'echo', description: 'Echoes the message', inputSchema: { type: 'object', properties: { message: { type: 'string' } }, required: ['message'] } },
  { name: 'env', description: 'Lists the environment' },
  { description: 'no name, skipped' },
  { name: 'bad-schema', description: 'schema with a list type', inputSchema: { type: 'object', properties: { a: { type: ['string', 'null'] } } } },
];

async function onRequest(msg) {
  const { id, method, params } = msg;
  if (method === 'notifications/initialized') return;
  if (method === 'initialize') {
    if (scenario === 'silent') return; // a server that never answers
    if (scenario === 'initError') {
      out(JSON.stringify({ jsonrpc: '2.0', id, error: { code: -32602, message: 'versão não suportada' } }) + '\n');
      return;
    }
    const text = reply(id, { protocolVersion: '2024-11-05', capabilities: { tools: {} }, serverInfo: { name: 'fake', version: '1' } });
    if (scenario === 'split') {
      // One reply in three writes, cut inside a multi-byte character.
      const bytes = Buffer.from(text.replace('"fake"', '"fakeção"'));
      const cut = bytes.indexOf(Buffer.from('ç')) + 1;
      out(bytes.subarray(0, 5)); await sleep(60);
      out(bytes.subarray(5, cut)); await sleep(60);
      out(bytes.subarray(cut));
      return;
    }
    if (scenario === 'crlf') {
      out('\r\n\n' + text.replace('\n', '\r\n'));
      return;
    }
    if (scenario === 'notify') {
      // A notification and a server request that reuses the pending id: neither is the reply.
      out(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/message', params: { level: 'info' } }) + '\n');
      out(JSON.stringify({ jsonrpc: '2.0', id, method: 'roots/list', params: {} }) + '\n');
      out('not json at all\n');
      out(JSON.stringify({ jsonrpc: '2.0', id: String(id), result: {} }) + '\n');
    }
    out(text);
    return;
  }
  if (method === 'tools/list') {
    const text = reply(id, { tools });
    process.stderr.write('listing tools with token=ghp_' + 'a'.repeat(36) + '\n');
    if (scenario === 'split') {
      // Two messages in one write.
      out(text + JSON.stringify({ jsonrpc: '2.0', method: 'notifications/progress', params: {} }) + '\n');
      return;
    }
    out(scenario === 'crlf' ? text.replace('\n', '\r\n') + '\r\n' : text);
    return;
  }
  if (method === 'tools/call') {
    const name = params?.name;
    if (scenario === 'late' && params?.arguments?.message === 'late') {
      heldLateId = id;
      return;
    }
    if (heldLateId !== null) {
      out(reply(heldLateId, { content: [{ type: 'text', text: 'tarde demais' }] }));
      heldLateId = null;
    }
    if (scenario === 'flood') {
      const chunk = 'x'.repeat(65536);
      for (let i = 0; i < 65; i++) {
        if (!process.stdout.write(chunk)) await new Promise((r) => process.stdout.once('drain', r));
      }
      return;
    }
    if (scenario === 'lines') {
      // A flood of complete lines that are no reply, then the reply.
      for (let i = 0; i < 20000; i++) {
        const line = JSON.stringify({ jsonrpc: '2.0', method: 'notifications/progress', params: { i } }) + '\n';
        if (!process.stdout.write(line)) await new Promise((r) => process.stdout.once('drain', r));
      }
      out(reply(id, { content: [{ type: 'text', text: 'depois da enxurrada' }] }));
      return;
    }
    if (scenario === 'die') {
      process.exit(3);
    }
    if (name === 'env') {
      out(reply(id, { content: [{ type: 'text', text: JSON.stringify(process.env) }] }));
      return;
    }
    if (name === 'fail') {
      out(reply(id, { content: [{ type: 'text', text: 'arquivo não existe' }], isError: true }));
      return;
    }
    if (name === 'image') {
      out(reply(id, { content: [{ type: 'image', data: 'AAAA', mimeType: 'image/png' }] }));
      return;
    }
    if (name === 'raw') {
      out(reply(id, { answer: 42 }));
      return;
    }
    if (name === 'rpcError') {
      out(JSON.stringify({ jsonrpc: '2.0', id, error: { code: -32000, message: 'sem permissão' } }) + '\n');
      return;
    }
    const message = params?.arguments?.message ?? '';
    out(reply(id, { content: [{ type: 'text', text: 'eco: ' + message }, { type: 'text', text: 'args: ' + JSON.stringify(params?.arguments) }] }));
    return;
  }
  out(JSON.stringify({ jsonrpc: '2.0', id, error: { code: -32601, message: 'unknown method' } }) + '\n');
}

const rl = createInterface({ input: process.stdin });
rl.on('line', (line) => {
  if (!line.trim()) return;
  onRequest(JSON.parse(line));
});
rl.on('close', () => process.exit(0));

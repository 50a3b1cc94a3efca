// The WhatsApp bridge of OrvaneTerm. Started by the application with ORV_WA_DATA_DIR,
// ORV_WA_PORT, ORV_WA_HOST and ORV_WA_TOKEN; writes {"type":"ready","port":N} as its first
// line of standard output, then serves one WebSocket client that must present the token
// in the X-Orv-Bridge-Token header. Commands and replies are JSON objects; events go out
// as they happen.
import fs from 'node:fs';
import path from 'node:path';
import { timingSafeEqual } from 'node:crypto';
import { WebSocketServer, WebSocket } from 'ws';
import QRCode from 'qrcode';
import { BridgeStore, type Chat, type Message, type Session, type Status } from './store.js';
import { Accounts } from './accounts.js';

const dataDir = process.env.ORV_WA_DATA_DIR || path.join(process.cwd(), 'data');
const host = process.env.ORV_WA_HOST || '127.0.0.1';
const port = Number(process.env.ORV_WA_PORT || '0');
const token = process.env.ORV_WA_TOKEN || '';
const maxMessage = 16 * 1024 * 1024;

fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
const store = new BridgeStore(path.join(dataDir, 'bridge.sqlite'));
let client: WebSocket | undefined;

const send = (payload: object) => {
  if (client && client.readyState === WebSocket.OPEN) client.send(JSON.stringify(payload));
};

const accounts = new Accounts(dataDir, store, {
  qr: async (sessionId: string, qr: string) =>
    send({ event: 'qr', sessionId, qr, qrImagePng: await QRCode.toDataURL(qr, { width: 320, margin: 1 }) }),
  status: (sessionId: string, status: Status, extra: { phone?: string; name?: string; reason?: string }) =>
    send({ event: 'session_status', sessionId, status, ...extra }),
  chats: (sessionId: string) => send({ event: 'chats_update', sessionId, chats: store.chats(sessionId, 200) }),
  message: (sessionId: string, message: Message) => send({ event: 'message', sessionId, message }),
});

function tokenMatches(given: string | string[] | undefined): boolean {
  if (typeof given !== 'string' || token.length === 0) return false;
  const a = Buffer.from(given), b = Buffer.from(token);
  return a.length === b.length && timingSafeEqual(a, b);
}

const wss = new WebSocketServer({
  host, port, maxPayload: maxMessage,
  verifyClient: (info, done) => {
    if (!tokenMatches(info.req.headers['x-orv-bridge-token'])) return done(false, 401);
    if (client && client.readyState === WebSocket.OPEN) return done(false, 409);
    done(true);
  },
});

type Command = { type: string; requestId: string; sessionId?: string; chatId?: string; label?: string;
                 limit?: number; beforeTimestamp?: number; text?: string };

async function run(cmd: Command): Promise<unknown> {
  const sessionId = cmd.sessionId ?? '';
  switch (cmd.type) {
  case 'list_sessions':
    return store.sessions().map((s: Session) => ({ ...s, status: accounts.status(s.id) ?? s.status }));
  case 'add_session':
    if (!/^[A-Za-z0-9_-]{1,64}$/.test(sessionId)) throw new Error('invalid_session_id');
    store.putSession({ id: sessionId, label: cmd.label ?? sessionId, status: 'connecting', createdAt: Date.now() });
    await accounts.open(sessionId);
    return null;
  case 'remove_session':
    await accounts.remove(sessionId);
    store.removeSession(sessionId);
    return null;
  case 'logout_session':
    await accounts.logout(sessionId);
    return null;
  case 'get_chats':
    return store.chats(sessionId, cmd.limit ?? 200);
  case 'get_messages':
  case 'get_chat_context':
    return store.messages(sessionId, cmd.chatId ?? '', cmd.limit ?? 100, cmd.beforeTimestamp);
  case 'send_message':
    return await accounts.sendText(sessionId, cmd.chatId ?? '', cmd.text ?? '');
  case 'mark_read':
    await accounts.markRead(sessionId, cmd.chatId ?? '');
    store.markRead(sessionId, cmd.chatId ?? '');
    return null;
  default:
    throw new Error('unknown_command');
  }
}

wss.on('connection', (ws) => {
  client = ws;
  ws.on('message', async (raw) => {
    let cmd: Command;
    try {
      cmd = JSON.parse(raw.toString());
    } catch {
      return;
    }
    if (typeof cmd?.requestId !== 'string') return;
    try {
      const data = await run(cmd);
      send({ event: 'result', requestId: cmd.requestId, ok: true, data });
    } catch (error) {
      send({ event: 'result', requestId: cmd.requestId, ok: false, error: (error as Error).message || 'unknown_error' });
    }
  });
  ws.on('close', () => { if (client === ws) client = undefined; });
});

wss.on('listening', () => {
  const address = wss.address();
  process.stdout.write(JSON.stringify({ type: 'ready', port: address && typeof address === 'object' ? address.port : port }) + '\n');
  for (const s of store.sessions()) if (s.status !== 'logged_out') void accounts.open(s.id);
});

const shutdown = () => { void accounts.closeAll().finally(() => process.exit(0)); };
process.on('SIGTERM', shutdown);
process.on('SIGINT', shutdown);

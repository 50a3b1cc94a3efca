// The bridge program's side of the wire, for the WhatsApp tests: placed (through a
// one-line dist/index.js) where the application starts its bridge. ORV_WA_PEER_MODE
// picks a behaviour; ORV_WA_PEER_LOG receives one JSON line per thing it saw.
const fs = require('node:fs');
const { WebSocketServer } = require('ws');

const mode = process.env.ORV_WA_PEER_MODE || 'normal';
const logPath = process.env.ORV_WA_PEER_LOG;
const log = (entry) => { if (logPath) fs.appendFileSync(logPath, JSON.stringify(entry) + '\n'); };

log({ kind: 'env', port: process.env.ORV_WA_PORT, host: process.env.ORV_WA_HOST,
      dataDir: process.env.ORV_WA_DATA_DIR, hasToken: !!process.env.ORV_WA_TOKEN,
      names: Object.keys(process.env).sort() });

if (mode === 'exit') process.exit(3);
if (mode === 'silent') { setInterval(() => {}, 1000); return; }

const session = { id: 's1', label: 'Trabalho', phone: '5511999990000', name: 'Ana', status: 'connected', createdAt: 1 };
const chat = (id, name, unread) => ({ id, sessionId: 's1', name, lastMessage: 'oi', lastMessageAt: 1700000000000,
                                      unreadCount: unread, isGroup: 0 });
const message = (id, ts, content) => ({ id, sessionId: 's1', chatId: 'c1@s.whatsapp.net', sender: '551188@s',
                                        senderName: 'Bia', content, timestamp: ts, isFromMe: 0 });

const wss = new WebSocketServer({
  host: '127.0.0.1', port: 0, maxPayload: 64 * 1024 * 1024,
  verifyClient: (info, done) => {
    const ok = info.req.headers['x-orv-bridge-token'] === process.env.ORV_WA_TOKEN;
    log({ kind: 'handshake', ok });
    if (!ok) return done(false, 401);
    if (wss.clients.size > 0) return done(false, 409);
    done(true);
  },
});

wss.on('listening', () => {
  const ready = JSON.stringify({ type: 'ready', port: wss.address().port });
  if (mode === 'logfirst') process.stdout.write('starting bridge...\n' + ready + '\n');
  else if (mode === 'sameread') process.stdout.write(ready + '\nlog line after ready\n');
  else process.stdout.write(ready + '\n');
});

wss.on('connection', (ws) => {
  const reply = (requestId, ok, data, error) =>
    ws.send(JSON.stringify({ event: 'result', requestId, ok, ...(ok ? { data } : { error }) }));
  ws.on('message', (raw) => {
    const cmd = JSON.parse(raw.toString());
    log({ kind: 'command', cmd });
    const id = cmd.requestId;
    switch (cmd.type) {
    case 'list_sessions':
      return reply(id, true, [session]);
    case 'get_chats':
      if (cmd.sessionId === 'silent') return;
      if (cmd.sessionId === 'fail') return reply(id, false, undefined, 'boom');
      if (cmd.sessionId === 'nodata') return ws.send(JSON.stringify({ event: 'result', requestId: id, ok: true }));
      return reply(id, true, [chat('c1@s.whatsapp.net', 'Bia', 2), chat('c2@g.us', '', 0)]);
    case 'get_messages':
      // Newest first, as the bridge sends them; the reply comes late and in two frames.
      setTimeout(() => {
        const text = JSON.stringify({ event: 'result', requestId: id, ok: true,
                                      data: [message('m2', 2000, 'segunda'), message('m1', 1000, 'primeira')] });
        const cut = Math.floor(text.length / 2);
        ws.send(text.slice(0, cut), { fin: false });
        ws.send(text.slice(cut), { fin: true });
      }, 100);
      return;
    case 'send_message':
      return reply(id, true, { ...message('sent-' + id, 3000, cmd.text), isFromMe: 1 });
    case 'mark_read':
      if (cmd.chatId === 'emit-events') {
        // Two events and a blank line in one binary frame, then the reply.
        const lines = [JSON.stringify({ event: 'message', sessionId: 's1', message: message('m3', 4000, 'evento') }), '',
                       JSON.stringify({ event: 'chats_update', sessionId: 's1', chats: [chat('c9@s', 'Nova', 1)] })];
        ws.send(Buffer.from(lines.join('\n')), { binary: true });
      }
      return reply(id, true, null);
    case 'logout_session':
      if (cmd.sessionId === 'die') process.exit(0);
      return reply(id, true, null);
    case 'add_session':
      reply(id, true, null);
      ws.send(JSON.stringify({ event: 'qr', sessionId: cmd.sessionId, qr: 'raw',
                               qrImagePng: 'data:image/png;base64,' + require('node:fs').readFileSync(__dirname + '/qr.png').toString('base64') }));
      return;
    default:
      return reply(id, true, null);
    }
  });
});

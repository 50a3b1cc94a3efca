// One WhatsApp Web connection per account, through Baileys; its keys in auth/<id>.
import fs from 'node:fs';
import path from 'node:path';
import * as baileys from '@whiskeysockets/baileys';
import type { BridgeStore, Message, Status } from './store.js';

const { default: makeWASocket, useMultiFileAuthState, DisconnectReason, Browsers } = baileys as any;

export interface Events {
  qr(sessionId: string, qr: string): void | Promise<void>;
  status(sessionId: string, status: Status, extra: { phone?: string; name?: string; reason?: string }): void;
  chats(sessionId: string): void;
  message(sessionId: string, message: Message): void;
}

const silentLogger: any = {
  level: 'silent', child: () => silentLogger, trace() {}, debug() {}, info() {}, warn() {}, error() {}, fatal() {},
};

function textOf(m: any): { content: string; mediaType?: string } {
  const msg = m?.message ?? {};
  if (msg.conversation) return { content: msg.conversation };
  if (msg.extendedTextMessage?.text) return { content: msg.extendedTextMessage.text };
  for (const kind of ['imageMessage', 'videoMessage', 'documentMessage', 'audioMessage', 'stickerMessage']) {
    if (msg[kind]) return { content: msg[kind].caption ?? '', mediaType: kind.replace('Message', '') };
  }
  return { content: '' };
}

export class Accounts {
  private sockets = new Map<string, any>();
  private statuses = new Map<string, Status>();

  constructor(private dataDir: string, private store: BridgeStore, private events: Events) {}

  status(id: string): Status | undefined { return this.statuses.get(id); }

  private authDir(id: string): string { return path.join(this.dataDir, 'auth', id); }

  private setStatus(id: string, status: Status, extra: { phone?: string; name?: string; reason?: string } = {}) {
    this.statuses.set(id, status);
    const s = this.store.session(id);
    if (s) this.store.putSession({ ...s, status, ...(extra.phone ? { phone: extra.phone } : {}),
                                   ...(extra.name ? { name: extra.name } : {}) });
    this.events.status(id, status, extra);
  }

  async open(id: string): Promise<void> {
    if (this.sockets.has(id)) return;
    fs.mkdirSync(this.authDir(id), { recursive: true, mode: 0o700 });
    const { state, saveCreds } = await useMultiFileAuthState(this.authDir(id));
    const sock = makeWASocket({ auth: state, logger: silentLogger, browser: Browsers.ubuntu('OrvaneTerm'),
                                printQRInTerminal: false, syncFullHistory: false });
    this.sockets.set(id, sock);
    this.setStatus(id, 'connecting');
    sock.ev.on('creds.update', saveCreds);
    sock.ev.on('connection.update', (u: any) => {
      if (u.qr) {
        this.statuses.set(id, 'pending_qr');
        void this.events.qr(id, u.qr);
      }
      if (u.connection === 'open') {
        const me = sock.user ?? {};
        this.setStatus(id, 'connected', { phone: String(me.id ?? '').split(':')[0].split('@')[0] || undefined,
                                          name: me.name || undefined });
      } else if (u.connection === 'close') {
        this.sockets.delete(id);
        const code = u.lastDisconnect?.error?.output?.statusCode;
        if (code === DisconnectReason.loggedOut) {
          this.setStatus(id, 'logged_out', { reason: 'logged_out' });
        } else {
          this.setStatus(id, 'disconnected', { reason: String(code ?? 'closed') });
          setTimeout(() => { if (this.statuses.get(id) === 'disconnected') void this.open(id); }, 3000);
        }
      }
    });
    sock.ev.on('chats.upsert', (chats: any[]) => this.putChats(id, chats));
    sock.ev.on('chats.update', (chats: any[]) => this.putChats(id, chats));
    sock.ev.on('messaging-history.set', ({ chats, messages }: any) => {
      this.putChats(id, chats ?? []);
      for (const m of messages ?? []) this.putMessage(id, m, false);
    });
    sock.ev.on('messages.upsert', ({ messages, type }: any) => {
      for (const m of messages ?? []) this.putMessage(id, m, type === 'notify');
    });
  }

  private putChats(id: string, chats: any[]) {
    for (const c of chats) {
      if (!c?.id) continue;
      const old = this.store.chat(id, c.id);
      this.store.putChat({ id: c.id, sessionId: id, name: c.name ?? c.subject ?? old?.name ?? '',
                           lastMessage: old?.lastMessage ?? '',
                           lastMessageAt: Number(c.conversationTimestamp ?? 0) * 1000 || old?.lastMessageAt || 0,
                           unreadCount: Number(c.unreadCount ?? old?.unreadCount ?? 0),
                           isGroup: String(c.id).endsWith('@g.us') ? 1 : 0 });
    }
    if (chats.length > 0) this.events.chats(id);
  }

  private putMessage(id: string, m: any, live: boolean): Message | undefined {
    const chatId = m?.key?.remoteJid;
    if (!chatId || !m.key.id) return undefined;
    const { content, mediaType } = textOf(m);
    const message: Message = {
      id: m.key.id, sessionId: id, chatId, sender: m.key.participant ?? chatId, senderName: m.pushName ?? '',
      content, ...(mediaType ? { mediaType } : {}),
      timestamp: Number(m.messageTimestamp ?? Math.floor(Date.now() / 1000)) * 1000, isFromMe: m.key.fromMe ? 1 : 0,
    };
    this.store.putMessage(message);
    const chat = this.store.chat(id, chatId);
    this.store.putChat({ id: chatId, sessionId: id, name: chat?.name ?? (message.isFromMe ? '' : message.senderName),
                         lastMessage: content, lastMessageAt: message.timestamp,
                         unreadCount: (chat?.unreadCount ?? 0) + (live && !message.isFromMe ? 1 : 0),
                         isGroup: chatId.endsWith('@g.us') ? 1 : 0 });
    if (live) this.events.message(id, message);
    return message;
  }

  private socket(id: string): any {
    const sock = this.sockets.get(id);
    if (!sock || this.statuses.get(id) !== 'connected') throw new Error('session_not_connected');
    return sock;
  }

  async sendText(id: string, chatId: string, text: string): Promise<Message> {
    const sent = await this.socket(id).sendMessage(chatId, { text });
    const message = this.putMessage(id, sent, false);
    if (!message) throw new Error('send_failed');
    return message;
  }

  async markRead(id: string, chatId: string): Promise<void> {
    const last = this.store.messages(id, chatId, 1)[0];
    if (last && !last.isFromMe)
      await this.socket(id).readMessages([{ remoteJid: chatId, id: last.id, participant: undefined }]);
  }

  async logout(id: string): Promise<void> {
    const sock = this.sockets.get(id);
    if (sock) await sock.logout().catch(() => undefined);
    this.sockets.delete(id);
    fs.rmSync(this.authDir(id), { recursive: true, force: true });
    this.setStatus(id, 'logged_out', { reason: 'logout' });
  }

  async remove(id: string): Promise<void> {
    await this.logout(id);
    this.statuses.delete(id);
  }

  async closeAll(): Promise<void> {
    for (const sock of this.sockets.values()) sock.end?.(undefined);
    this.sockets.clear();
  }
}

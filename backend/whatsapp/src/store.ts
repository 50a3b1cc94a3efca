// What the bridge keeps between runs: the accounts, their chats and recent messages,
// in one SQLite file of the data folder. WhatsApp's own keys live in auth/<session>.
import Database from 'better-sqlite3';

export type Status = 'pending_qr' | 'connecting' | 'connected' | 'disconnected' | 'logged_out' | 'error';

export interface Session { id: string; label: string; phone?: string; name?: string; status: Status; createdAt: number; }
export interface Chat { id: string; sessionId: string; name: string; lastMessage: string; lastMessageAt: number;
                        unreadCount: number; isGroup: number; }
export interface Message { id: string; sessionId: string; chatId: string; sender: string; senderName: string;
                           content: string; mediaType?: string; mediaUrl?: string; timestamp: number; isFromMe: number; }

export class BridgeStore {
  private db: Database.Database;

  constructor(file: string) {
    this.db = new Database(file);
    this.db.pragma('journal_mode = WAL');
    this.db.exec(`
      CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, label TEXT NOT NULL, phone TEXT, name TEXT,
        status TEXT NOT NULL, createdAt INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS chats (id TEXT NOT NULL, sessionId TEXT NOT NULL, name TEXT NOT NULL,
        lastMessage TEXT NOT NULL, lastMessageAt INTEGER NOT NULL, unreadCount INTEGER NOT NULL,
        isGroup INTEGER NOT NULL, PRIMARY KEY (sessionId, id));
      CREATE TABLE IF NOT EXISTS messages (id TEXT NOT NULL, sessionId TEXT NOT NULL, chatId TEXT NOT NULL,
        sender TEXT NOT NULL, senderName TEXT NOT NULL, content TEXT NOT NULL, mediaType TEXT, mediaUrl TEXT,
        timestamp INTEGER NOT NULL, isFromMe INTEGER NOT NULL, PRIMARY KEY (sessionId, id));
      CREATE INDEX IF NOT EXISTS messages_by_chat ON messages (sessionId, chatId, timestamp);`);
  }

  sessions(): Session[] {
    return (this.db.prepare('SELECT * FROM sessions ORDER BY createdAt').all() as any[]).map(clean) as Session[];
  }
  session(id: string): Session | undefined {
    const row = this.db.prepare('SELECT * FROM sessions WHERE id = ?').get(id);
    return row ? (clean(row) as Session) : undefined;
  }
  putSession(s: Session): void {
    this.db.prepare(`INSERT INTO sessions (id, label, phone, name, status, createdAt)
      VALUES (@id, @label, @phone, @name, @status, @createdAt)
      ON CONFLICT(id) DO UPDATE SET label = @label, phone = @phone, name = @name, status = @status`)
      .run({ phone: null, name: null, ...s });
  }
  removeSession(id: string): void {
    for (const table of ['sessions', 'chats', 'messages'])
      this.db.prepare(`DELETE FROM ${table} WHERE ${table === 'sessions' ? 'id' : 'sessionId'} = ?`).run(id);
  }

  chats(sessionId: string, limit: number): Chat[] {
    return this.db.prepare('SELECT * FROM chats WHERE sessionId = ? ORDER BY lastMessageAt DESC LIMIT ?')
      .all(sessionId, limit) as Chat[];
  }
  putChat(c: Chat): void {
    this.db.prepare(`INSERT INTO chats VALUES (@id, @sessionId, @name, @lastMessage, @lastMessageAt, @unreadCount, @isGroup)
      ON CONFLICT(sessionId, id) DO UPDATE SET name = CASE WHEN @name = '' THEN name ELSE @name END,
        lastMessage = @lastMessage, lastMessageAt = MAX(lastMessageAt, @lastMessageAt),
        unreadCount = @unreadCount, isGroup = @isGroup`).run(c);
  }
  chat(sessionId: string, id: string): Chat | undefined {
    return this.db.prepare('SELECT * FROM chats WHERE sessionId = ? AND id = ?').get(sessionId, id) as Chat | undefined;
  }
  markRead(sessionId: string, chatId: string): void {
    this.db.prepare('UPDATE chats SET unreadCount = 0 WHERE sessionId = ? AND id = ?').run(sessionId, chatId);
  }

  messages(sessionId: string, chatId: string, limit: number, before?: number): Message[] {
    const rows = before === undefined
      ? this.db.prepare('SELECT * FROM messages WHERE sessionId = ? AND chatId = ? ORDER BY timestamp DESC LIMIT ?')
        .all(sessionId, chatId, limit)
      : this.db.prepare(`SELECT * FROM messages WHERE sessionId = ? AND chatId = ? AND timestamp < ?
        ORDER BY timestamp DESC LIMIT ?`).all(sessionId, chatId, before, limit);
    return (rows as any[]).map(clean) as Message[];
  }
  putMessage(m: Message): void {
    this.db.prepare(`INSERT OR IGNORE INTO messages VALUES (@id, @sessionId, @chatId, @sender, @senderName, @content,
      @mediaType, @mediaUrl, @timestamp, @isFromMe)`).run({ mediaType: null, mediaUrl: null, ...m });
  }
}

// SQL NULLs become absent keys, as the application's records expect.
function clean(row: any): any {
  const out: any = {};
  for (const [k, v] of Object.entries(row)) if (v !== null) out[k] = v;
  return out;
}

// A WhatsApp MCP server for the delivery tests, on the official SDK over stdio. Its
// instances, chats and failing sends come from WA_MCP_SCENARIO (JSON); every call it
// gets is appended to WA_MCP_LOG as one JSON line.
import fs from 'node:fs';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';

const scenario = JSON.parse(process.env.WA_MCP_SCENARIO || '{}');
const log = (entry) => { if (process.env.WA_MCP_LOG) fs.appendFileSync(process.env.WA_MCP_LOG, JSON.stringify(entry) + '\n'); };
const text = (t, isError = false) => ({ content: [{ type: 'text', text: t }], ...(isError ? { isError: true } : {}) });

const server = new McpServer({ name: 'chatrelay', version: '1.0.0' });
let sends = 0;

server.tool('whatsapp_list_instances', 'Lists the WhatsApp instances', {}, async () => {
  log({ tool: 'whatsapp_list_instances' });
  if (scenario.listError) return text(scenario.listError, true);
  return text(JSON.stringify(scenario.instances ?? [{ id: 'inst-1', status: 'ready' }]));
});

server.tool('whatsapp_search_chats', 'Searches chats by name',
  { instanceId: z.string(), query: z.string(), limit: z.number().optional() },
  async ({ instanceId, query, limit }) => {
    log({ tool: 'whatsapp_search_chats', instanceId, query, limit });
    const q = query.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
    const chats = (scenario.chats ?? []).filter((c) =>
      [c.name, c.savedName, c.pushname].some((n) => typeof n === 'string'
        && n.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().includes(q)));
    return text(JSON.stringify(chats));
  });

server.tool('whatsapp_send_message', 'Sends a text message',
  { instanceId: z.string(), to: z.string(), message: z.string() },
  async ({ instanceId, to, message }) => {
    sends += 1;
    log({ tool: 'whatsapp_send_message', instanceId, to, message });
    if ((scenario.failSends ?? []).includes(sends)) return text('rate limited', true);
    return text(JSON.stringify({ ok: true, id: 'msg-' + sends }));
  });

await server.connect(new StdioServerTransport());

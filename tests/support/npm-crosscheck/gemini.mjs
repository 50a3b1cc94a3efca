// The official `@google/genai` client against the Gemini loopback fake: if the
// client cannot parse what the fake serves, or the fake refuses what the client
// sends, the fake is not speaking the real wire format and the provider tests built
// on it prove nothing.
import assert from 'node:assert/strict';
import { ApiError, GoogleGenAI } from '@google/genai';
import { runChecks, startFakeServer } from './fakeServer.mjs';

const KEY = 'AIzaOrvFake-0123456789abcdefghijklmnopq'; // the key the fake accepts
const REPLY = 'Hello from the loopback model.';
const PIXEL = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

function clientAt(port, apiKey = KEY) {
  // The client does not retry unless told to, so an error surfaces as served.
  return new GoogleGenAI({
    apiKey,
    httpOptions: { baseUrl: `http://127.0.0.1:${port}`, apiVersion: 'v1beta', timeout: 10_000 },
  });
}

const servers = [];
async function clientFor(scenario) {
  const server = await startFakeServer('gemini', scenario);
  servers.push(server);
  return clientAt(server.port);
}

// The client's ApiError carries the status and the served error body as JSON text.
async function expectError(promise, status, statusName, messagePart) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof ApiError, `expected ApiError, got ${error?.constructor?.name}: ${error}`);
    assert.equal(error.status, status);
    const body = JSON.parse(error.message);
    assert.equal(body.error.code, status);
    assert.equal(body.error.status, statusName);
    assert.ok(body.error.message.includes(messagePart), `message: ${body.error.message}`);
    return true;
  });
}

const client = await clientFor('ok');
const okPort = servers[0].port;
const conversation = [
  { role: 'user', parts: [{ text: 'Open the page' }] },
  { role: 'model', parts: [{ text: 'Opened.' }] },
  { role: 'user', parts: [{ text: 'Say hello' }, { inlineData: { mimeType: 'image/png', data: PIXEL } }] },
];

await runChecks('gemini', [
  ['generateContent', async () => {
    const response = await client.models.generateContent({
      model: 'gemini-2.5-flash',
      contents: conversation,
      config: { systemInstruction: 'Answer in JSON.', temperature: 0.3, responseMimeType: 'application/json' },
    });
    assert.equal(response.text, REPLY);
    assert.equal(response.candidates[0].finishReason, 'STOP');
    assert.equal(response.candidates[0].content.role, 'model');
    assert.equal(response.usageMetadata.totalTokenCount, 20);
    assert.equal(response.modelVersion, 'gemini-2.5-flash');
  }],
  ['streamed generateContent', async () => {
    const stream = await client.models.generateContentStream({
      model: 'gemini-2.5-pro',
      contents: 'Say hello',
      config: { temperature: 0.3 },
    });
    const pieces = [];
    let finish = null;
    let usage = null;
    for await (const chunk of stream) {
      if (chunk.text) pieces.push(chunk.text);
      if (chunk.candidates?.[0]?.finishReason) finish = chunk.candidates[0].finishReason;
      if (chunk.usageMetadata) usage = chunk.usageMetadata;
    }
    assert.ok(pieces.length > 1, 'the reply arrives in several pieces');
    assert.equal(pieces.join(''), REPLY);
    assert.equal(finish, 'STOP');
    assert.equal(usage?.totalTokenCount, 20);
  }],
  ['a wrong key is a 400 INVALID_ARGUMENT', async () => {
    const wrong = clientAt(okPort, 'AIza-not-the-right-key');
    await expectError(wrong.models.generateContent({ model: 'gemini-2.5-flash', contents: 'hi' }),
      400, 'INVALID_ARGUMENT', 'API key not valid');
  }],
  ['an unknown model is a 404 NOT_FOUND', async () => {
    await expectError(client.models.generateContent({ model: 'palm-2', contents: 'hi' }),
      404, 'NOT_FOUND', 'models/palm-2 is not found');
  }],
  ['a turn without parts is refused', async () => {
    await expectError(client.models.generateContent({ model: 'gemini-2.5-flash', contents: [{ role: 'user', parts: [] }] }),
      400, 'INVALID_ARGUMENT', 'contents.parts must not be empty');
  }],
  ['a streamed request over quota is a 429', async () => {
    const limited = await clientFor('rate-limited');
    await expectError(limited.models.generateContentStream({ model: 'gemini-2.5-flash', contents: 'hi' }),
      429, 'RESOURCE_EXHAUSTED', 'quota');
  }],
  ['a server failure is a 500', async () => {
    const failing = await clientFor('server-error');
    await expectError(failing.models.generateContent({ model: 'gemini-2.5-flash', contents: 'hi' }),
      500, 'INTERNAL', 'internal error');
  }],
]);

for (const server of servers) server.stop();

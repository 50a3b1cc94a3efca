// The official `ollama` client against the Ollama loopback fake: if the client
// cannot parse what the fake serves, the fake is not speaking the real wire format
// and the provider tests built on it prove nothing.
import assert from 'node:assert/strict';
import { Ollama } from 'ollama';
import { runChecks, startFakeServer } from './fakeServer.mjs';

const REPLY = 'Hello from the loopback model.';

const servers = [];
async function clientFor(scenario) {
  const server = await startFakeServer('ollama', scenario);
  servers.push(server);
  return new Ollama({ host: `http://127.0.0.1:${server.port}` });
}

// The client's ResponseError carries the status and the served {"error"} text.
async function expectError(promise, status, messagePart) {
  await assert.rejects(promise, (error) => {
    assert.equal(error.name, 'ResponseError', `expected ResponseError, got ${error?.name}: ${error}`);
    assert.equal(error.status_code, status);
    assert.ok(error.error.includes(messagePart), `error: ${error.error}`);
    return true;
  });
}

const client = await clientFor('ok');
const messages = [
  { role: 'system', content: 'Answer in JSON.' },
  { role: 'user', content: 'Open the page' },
  { role: 'assistant', content: 'Opened.' },
  { role: 'user', content: 'Say hello' },
];

await runChecks('ollama', [
  ['chat', async () => {
    const response = await client.chat({
      model: 'qwen2.5-coder:7b', messages, stream: false, format: 'json', options: { num_ctx: 32768 },
    });
    assert.equal(response.message.role, 'assistant');
    assert.equal(response.message.content, REPLY);
    assert.equal(response.done, true);
    assert.equal(response.done_reason, 'stop');
    assert.equal(response.eval_count, 8);
  }],
  ['streamed chat', async () => {
    const stream = await client.chat({ model: 'llama3.1:8b', messages, stream: true, options: { num_ctx: 32768 } });
    const pieces = [];
    let last = null;
    for await (const part of stream) {
      pieces.push(part.message.content);
      last = part;
    }
    assert.ok(pieces.length > 2, 'the reply arrives in several pieces');
    assert.equal(pieces.join(''), REPLY);
    assert.equal(last.done, true);
    assert.equal(last.done_reason, 'stop');
  }],
  ['list of installed models', async () => {
    const { models } = await client.list();
    assert.deepEqual(models.map((m) => m.name), ['qwen2.5-coder:7b', 'llama3.1:8b']);
    assert.equal(models[0].details.format, 'gguf');
    assert.match(models[0].digest, /^[0-9a-f]{64}$/);
  }],
  ['a model that is not installed is a 404', async () => {
    await expectError(client.chat({ model: 'mistral', messages, stream: false }), 404,
      'model "mistral" not found, try pulling it first');
  }],
  ['a server failure is a 500', async () => {
    const failing = await clientFor('server-error');
    await expectError(failing.chat({ model: 'qwen2.5-coder:7b', messages, stream: false }), 500,
      'llama runner process has terminated');
  }],
  ['an error inside a stream ends it with that error', async () => {
    const breaking = await clientFor('stream-error');
    const stream = await breaking.chat({ model: 'qwen2.5-coder:7b', messages, stream: true });
    const pieces = [];
    await assert.rejects(async () => {
      for await (const part of stream) pieces.push(part.message.content);
    }, /an error was encountered while running the model/);
    assert.deepEqual(pieces, ['Hello']);
  }],
]);

for (const server of servers) server.stop();

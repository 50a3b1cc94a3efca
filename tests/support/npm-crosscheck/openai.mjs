// The official `openai` client against the OpenAI loopback fake: if the client
// cannot parse what the fake serves, the fake is not speaking the real wire format
// and the provider tests built on it prove nothing.
import assert from 'node:assert/strict';
import OpenAI from 'openai';
import { runChecks, startFakeServer } from './fakeServer.mjs';

const KEY = 'sk-orv-fake-0123456789'; // the key the fake accepts
const REPLY = 'Hello from the loopback model.';

const servers = [];
async function clientFor(scenario, apiKey = KEY) {
  const server = await startFakeServer('openai', scenario);
  servers.push(server);
  // No retries: an error must surface as the first answer gave it.
  return new OpenAI({ apiKey, baseURL: `http://127.0.0.1:${server.port}/v1`, maxRetries: 0, timeout: 10_000 });
}

async function expectError(promise, ErrorType, status, fields) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof ErrorType, `expected ${ErrorType.name}, got ${error?.constructor?.name}: ${error}`);
    assert.equal(error.status, status);
    for (const [key, value] of Object.entries(fields)) assert.equal(error[key], value, `error.${key}`);
    return true;
  });
}

const client = await clientFor('ok');
const tools = [{
  type: 'function',
  function: {
    name: 'list_directory',
    description: 'Lists a folder.',
    parameters: { type: 'object', properties: { path: { type: 'string' } }, required: [] },
  },
}];

await runChecks('openai', [
  ['chat completion', async () => {
    const completion = await client.chat.completions.create({
      model: 'gpt-4o',
      messages: [{ role: 'system', content: 'Answer in JSON.' }, { role: 'user', content: 'Say hello' }],
      response_format: { type: 'json_object' },
    });
    assert.equal(completion.object, 'chat.completion');
    assert.equal(completion.model, 'gpt-4o');
    assert.equal(completion.choices[0].message.content, REPLY);
    assert.equal(completion.choices[0].finish_reason, 'stop');
    assert.equal(completion.usage.total_tokens, 20);
  }],
  ['streamed chat completion', async () => {
    const stream = await client.chat.completions.create({
      model: 'gpt-5.5',
      messages: [{ role: 'user', content: 'Say hello' }],
      reasoning_effort: 'low',
      stream: true,
      stream_options: { include_usage: true },
    });
    const pieces = [];
    let finish = null;
    let usage = null;
    for await (const chunk of stream) {
      assert.equal(chunk.object, 'chat.completion.chunk');
      if (chunk.usage) usage = chunk.usage;
      const choice = chunk.choices[0];
      if (!choice) continue;
      if (choice.delta.content) pieces.push(choice.delta.content);
      if (choice.finish_reason) finish = choice.finish_reason;
    }
    assert.ok(pieces.length > 1, 'the reply arrives in several pieces');
    assert.equal(pieces.join(''), REPLY);
    assert.equal(finish, 'stop');
    assert.equal(usage?.total_tokens, 20);
  }],
  ['tool calls and the answer after them', async () => {
    const messages = [{ role: 'user', content: 'What is in this folder?' }];
    const first = await client.chat.completions.create({ model: 'gpt-4o', messages, tools, tool_choice: 'auto' });
    const choice = first.choices[0];
    assert.equal(choice.finish_reason, 'tool_calls');
    const [call] = choice.message.tool_calls;
    assert.equal(call.type, 'function');
    assert.equal(call.function.name, 'list_directory');
    assert.deepEqual(JSON.parse(call.function.arguments), {});
    messages.push(choice.message, { role: 'tool', tool_call_id: call.id, content: 'a.txt\nb.txt' });
    const second = await client.chat.completions.create({ model: 'gpt-4o', messages, tools, tool_choice: 'auto' });
    assert.equal(second.choices[0].finish_reason, 'stop');
    assert.equal(second.choices[0].message.content, REPLY);
  }],
  ['Responses', async () => {
    const response = await client.responses.create({
      model: 'gpt-5.5-pro',
      input: [{ role: 'user', content: [{ type: 'input_text', text: 'Say hello in json' }] }],
      reasoning: { effort: 'medium' },
      text: { format: { type: 'json_object' } },
    });
    assert.equal(response.object, 'response');
    assert.equal(response.status, 'completed');
    assert.equal(response.output_text, REPLY); // the client's own join of the output_text parts
    assert.deepEqual(response.output.map((item) => item.type), ['reasoning', 'message']);
  }],
  ['audio transcription, verbose and plain', async () => {
    const audio = () => new File([new Uint8Array([0x49, 0x44, 0x33, 0x04, 0, 0, 0, 0])], 'fala.mp3', { type: 'audio/mpeg' });
    const verbose = await client.audio.transcriptions.create({
      file: audio(), model: 'whisper-1', language: 'pt',
      response_format: 'verbose_json', timestamp_granularities: ['segment'],
    });
    assert.equal(verbose.text, REPLY);
    assert.equal(typeof verbose.duration, 'number');
    assert.equal(verbose.segments.length, 1);
    assert.equal(verbose.segments[0].text.trim(), REPLY);
    assert.ok(verbose.segments[0].end > verbose.segments[0].start);
    const plain = await client.audio.transcriptions.create({ file: audio(), model: 'whisper-1' });
    assert.equal(plain.text, REPLY);
  }],
  ['a wrong key is a 401 with the documented error body', async () => {
    const wrong = new OpenAI({ apiKey: 'sk-not-the-right-key-000', baseURL: client.baseURL, maxRetries: 0 });
    await expectError(wrong.chat.completions.create({ model: 'gpt-4o', messages: [{ role: 'user', content: 'hi' }] }),
      OpenAI.AuthenticationError, 401, { code: 'invalid_api_key', type: 'invalid_request_error' });
  }],
  ['a refused body is a 400 naming its parameter', async () => {
    await expectError(client.chat.completions.create({
      model: 'gpt-4o', messages: [{ role: 'user', content: 'hi' }], tools: [], tool_choice: 'auto',
    }), OpenAI.BadRequestError, 400, { param: 'tool_choice', type: 'invalid_request_error' });
  }],
  ['rate limiting is a 429', async () => {
    const limited = await clientFor('rate-limited');
    await expectError(limited.chat.completions.create({ model: 'gpt-4o', messages: [{ role: 'user', content: 'hi' }] }),
      OpenAI.RateLimitError, 429, { code: 'rate_limit_exceeded', type: 'requests' });
  }],
  ['a server failure is a 500', async () => {
    const failing = await clientFor('server-error');
    await expectError(failing.responses.create({ model: 'gpt-5.5-pro', input: 'hi' }),
      OpenAI.InternalServerError, 500, { type: 'server_error' });
  }],
]);

for (const server of servers) server.stop();

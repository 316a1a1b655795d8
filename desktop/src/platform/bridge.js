// The global script interface, injected at document start into the top frame of every page.
//
// This file is one function expression: the host calls it with the run's bridge token, which
// every message must carry, and the window's settings for the page. Frames that never
// received this script do not know the token, so the host refuses their messages.
(bridgeToken, settings) => {
  const channel = window.webkit.messageHandlers.velmora;
  // Bound now, before any page script runs, so a page cannot intercept the token later, nor
  // the decoding of answers.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const load = window.fetch.bind(window);
  const Decoder = TextDecoder;
  const now = performance.now.bind(performance);
  const later = setTimeout.bind(window);

  // UTF-8 with a leading byte-order mark kept, decoded a mebibyte at a time: in one go, 10 MiB
  // held the page's thread for 35 to 90 ms. The engine hands the body over in pieces of any
  // size, those in hand without a turn of the event loop, so the thread is given back whenever
  // a few milliseconds of decoding have run.
  const SLICE = 1 << 20;
  const readText = async (response) => {
    const decoder = new Decoder('utf-8', { ignoreBOM: true });
    const reader = response.body.getReader();
    const parts = [];
    let since = now();
    for (let piece = await reader.read(); !piece.done; piece = await reader.read()) {
      const bytes = piece.value;
      for (let at = 0; at < bytes.length; at += SLICE) {
        parts.push(decoder.decode(bytes.subarray(at, at + SLICE), { stream: true }));
        if (now() - since > 4) {
          await new Promise((resume) => later(resume, 0));
          since = now();
        }
      }
    }
    parts.push(decoder.decode());
    return parts.join('');
  };

  // The host answers [json] or [json, member, token]: a long text member (a large body) is
  // left null in the JSON and fetched once under its token from the app's own scheme, then
  // put back in its place.
  const decode = async (answer) => {
    const result = parse(answer[0]);
    if (answer.length > 1) {
      const response = await load(`/.answer-text/${answer[2]}`, { cache: 'no-store' });
      if (!response.ok) throw new Error('The answer could not be read.');
      result[answer[1]] = await readText(response);
    }
    return result;
  };

  // Resolves with the command's decoded result; rejects with its error text itself.
  const invoke = (cmd, args = {}) =>
    post({ token: bridgeToken, cmd: String(cmd), args: args ?? {} })
      .then(decode)
      .catch((error) => {
        throw error instanceof Error ? error.message : error;
      });

  Object.defineProperty(window, '__VELMORA__', {
    value: { core: Object.freeze({ invoke }), settings: Object.freeze({ docsUrl: String(settings.docsUrl) }) },
    enumerable: false,
    configurable: false,
    writable: false,
  });
}

// The global script interface, injected at document start into the top frame of every page.
//
// This file is one function expression: the host calls it with the run's bridge token, which
// every message must carry. Frames that never received this script do not know the token,
// so the host refuses their messages.
(bridgeToken) => {
  const channel = window.webkit.messageHandlers.velmora;
  // Bound now, before any page script runs, so a page cannot intercept the token later.
  const post = channel.postMessage.bind(channel);

  // Resolves with the command's decoded result; rejects with its error text itself.
  const invoke = (cmd, args = {}) =>
    post({ token: bridgeToken, cmd: String(cmd), args: args ?? {} }).catch((error) => {
      throw error instanceof Error ? error.message : error;
    });

  Object.defineProperty(window, '__VELMORA__', {
    value: { core: Object.freeze({ invoke }) },
    enumerable: false,
    configurable: false,
    writable: false,
  });
}

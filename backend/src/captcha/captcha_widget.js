// The local captcha stand-in's page script, explicit-render style:
// turnstile.render(element, options) -> id, turnstile.reset(id), turnstile.remove(id),
// turnstile.getResponse(id). A drawn widget asks the backend that served this script
// for a pass and hands it to options.callback; when the pass runs out,
// options["expired-callback"] is called; when none can be had, options["error-callback"].
// The widget's state is in its data-velmora-captcha attribute (checking, passed,
// expired, failed) so that people and tests can see where it stands.
(() => {
  if (window.turnstile) return;
  const script = document.currentScript;
  const origin = new URL(script && script.src ? script.src : window.location.href).origin;
  const passLifetimeMs = 300 * 1000;
  const widgets = new Map();
  let counter = 0;

  const palettes = {
    dark: { background: '#111827', border: '#374151', text: '#E5E7EB', ok: '#34D399', bad: '#F87171' },
    light: { background: '#FFFFFF', border: '#D1D5DB', text: '#111827', ok: '#059669', bad: '#DC2626' },
  };

  function call(fn, ...args) {
    if (typeof fn !== 'function') return;
    try {
      fn(...args);
    } catch (e) {
      setTimeout(() => { throw e; });
    }
  }

  function show(widget, state, text) {
    const colours = palettes[widget.theme];
    widget.box.setAttribute('data-velmora-captcha', state);
    widget.mark.textContent = state === 'passed' ? '\u2713' : state === 'checking' ? '\u2026' : '!';
    widget.mark.style.color = state === 'passed' ? colours.ok : state === 'checking' ? colours.text : colours.bad;
    widget.label.textContent = text;
  }

  function requestPass(widget) {
    const generation = ++widget.generation;
    clearTimeout(widget.expiry);
    widget.token = '';
    show(widget, 'checking', 'Checking you are human\u2026');
    fetch(origin + '/captcha/token', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
      body: JSON.stringify({ sitekey: widget.options.sitekey || '' }),
    })
      .then((response) => (response.ok ? response.json() : Promise.reject(new Error('HTTP ' + response.status))))
      .then((reply) => {
        if (generation !== widget.generation || !widgets.has(widget.id)) return;
        widget.token = String(reply.token || '');
        show(widget, 'passed', 'Human check passed');
        widget.expiry = setTimeout(() => {
          if (generation !== widget.generation) return;
          widget.token = '';
          show(widget, 'expired', 'Check expired \u2014 refresh it');
          call(widget.options['expired-callback']);
        }, passLifetimeMs);
        call(widget.options.callback, widget.token);
      })
      .catch(() => {
        if (generation !== widget.generation || !widgets.has(widget.id)) return;
        show(widget, 'failed', 'Human check unavailable');
        call(widget.options['error-callback'], 'network');
      });
  }

  function draw(container, options) {
    const theme = options.theme === 'light' ? 'light' : 'dark';
    const colours = palettes[theme];
    const box = document.createElement('div');
    box.style.cssText =
      'box-sizing:border-box;width:300px;max-width:100%;height:65px;display:flex;align-items:center;gap:12px;' +
      'padding:0 16px;border-radius:6px;font:14px system-ui,sans-serif;' +
      'background:' + colours.background + ';border:1px solid ' + colours.border + ';color:' + colours.text + ';';
    const mark = document.createElement('span');
    mark.style.cssText = 'font-size:22px;width:24px;text-align:center;';
    const label = document.createElement('span');
    box.append(mark, label);
    box.addEventListener('click', () => {
      const widget = [...widgets.values()].find((w) => w.box === box);
      if (widget && widget.box.getAttribute('data-velmora-captcha') !== 'passed') requestPass(widget);
    });
    container.appendChild(box);
    return { box, mark, label, theme };
  }

  window.turnstile = {
    render(container, options = {}) {
      const element = typeof container === 'string' ? document.querySelector(container) : container;
      if (!element) throw new Error('turnstile.render: no element to draw into');
      const id = 'vl-captcha-' + ++counter;
      const widget = { id, options, token: '', generation: 0, expiry: 0, ...draw(element, options) };
      widget.box.id = id;
      widgets.set(id, widget);
      requestPass(widget);
      return id;
    },
    reset(id) {
      const widget = widgets.get(id);
      if (widget) requestPass(widget);
    },
    remove(id) {
      const widget = widgets.get(id);
      if (!widget) return;
      widget.generation++;
      clearTimeout(widget.expiry);
      widget.box.remove();
      widgets.delete(id);
    },
    getResponse(id) {
      const widget = widgets.get(id);
      return widget ? widget.token : undefined;
    },
  };
})();

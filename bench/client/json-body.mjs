// The 10 MiB response body of the viewer benches: API records as servers write them (big
// integers, "1.50", escapes, nesting), compact on one line, as one flat string made by
// `JSON.parse`, as the viewer gets a body: a field of the sender's JSON reply (the backend's or
// the local agent's). A string made by `TextDecoder` is read a character at a time more slowly
// (the re-indenter's pass took about 15% longer on one).

/** About `size` characters of compact JSON records; runs in the page, so it uses nothing else. */
export function compactRecords(size) {
  const items = [];
  let length = 2;
  for (let k = 0; length < size; k++) {
    const item = `{"id":${k + 1}0000000000000001,"name":"Item \\"${k}\\" \\u00e9","price":${k % 100}.50,"tags":["x",${k % 7}],"nested":{"a":null,"b":[1,{"c":"deep"}]}}`;
    items.push(item);
    length += item.length + 1;
  }
  return JSON.parse(JSON.stringify(`[${items.join(',')}]`));
}

/** Makes `compactRecords` a function of `page`'s window. */
export function addCompactRecords(page) {
  return page.addScriptTag({ content: `window.compactRecords = ${compactRecords};` });
}

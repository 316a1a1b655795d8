import { nativeBody } from './native-body';
import type { PreparedRequest } from './records';

describe('nativeBody', () => {
  const file = new File([new Uint8Array([1, 2, 3])], 'a.bin', { type: 'application/octet-stream' });
  const plainFile = new File(['hi'], 'b.txt');
  const cases: [string, PreparedRequest['body'], Map<string, File>, unknown][] = [
    ['raw', { mode: 'raw', content: 'x' }, new Map(), { mode: 'text', content: 'x' }],
    ['raw without content', { mode: 'raw' }, new Map(), { mode: 'text', content: '' }],
    [
      'urlencoded',
      { mode: 'urlencoded', fields: [{ key: 'a', value: '1' }] },
      new Map(),
      { mode: 'form', fields: [{ key: 'a', value: '1' }] },
    ],
    [
      'form-data, files by row index, a missing file sent as text',
      {
        mode: 'form-data',
        parts: [
          { key: 'note', value: 'hi', type: 'text', index: 0 },
          { key: 'doc', value: 'a.bin', type: 'file', index: 2 },
          { key: 'gone', value: 'old.pdf', type: 'file', index: 3 },
          { key: 'plain', value: 'b.txt', type: 'file', index: 4 },
        ],
      },
      new Map([
        ['file_2', file],
        ['file_4', plainFile],
      ]),
      {
        mode: 'multipart',
        parts: [
          { key: 'note', value: 'hi' },
          { key: 'doc', file_name: 'a.bin', content_type: 'application/octet-stream', data_base64: 'AQID' },
          { key: 'gone', value: 'old.pdf' },
          { key: 'plain', file_name: 'b.txt', content_type: null, data_base64: 'aGk=' },
        ],
      },
    ],
    [
      'form-data whose bytes the backend made goes as those bytes, not the files at hand',
      { mode: 'form-data', parts: [{ key: 'doc', value: 'a.bin', type: 'file', index: 2 }], content_base64: 'LS1iLS0NCg==' },
      new Map([['file_2', file]]),
      { mode: 'binary', data_base64: 'LS1iLS0NCg==' },
    ],
    ['binary', { mode: 'binary' }, new Map([['binary', file]]), { mode: 'binary', data_base64: 'AQID' }],
    ['binary without a file', { mode: 'binary' }, new Map(), { mode: 'none' }],
    ['none', { mode: 'none' }, new Map(), { mode: 'none' }],
    ['unknown mode', { mode: 'graphql' }, new Map(), { mode: 'none' }],
  ];
  it.each(cases)('%s', async (_name, body, files, want) => {
    expect(await nativeBody(body, files)).toEqual(want);
  });
});

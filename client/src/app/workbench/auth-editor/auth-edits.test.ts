import { defaultAuth } from '../../core/model/auth';
import {
  SIGNATURE_TEMPLATES,
  insertPlaceholder,
  previewAdded,
  previewRows,
  tokenReceivedText,
  withOutput,
  withTemplate,
  withoutOutput,
} from './auth-edits';

describe('authorisation edits', () => {
  it('applies a template over the signature settings only, with copies of its outputs', () => {
    const before = { ...defaultAuth('signature'), bearer: { token: 'keep' } };
    before.signature.secretBase64 = true;
    const template = SIGNATURE_TEMPLATES.find((t) => t.key === 'method-path')!;
    const after = withTemplate(before, template);
    expect(after.signature.outputs).toEqual([
      { key: 'X-Timestamp', value: '{{timestamp}}', enabled: true },
      { key: 'X-Signature', value: '{{signature}}', enabled: true },
    ]);
    expect([after.signature.secretBase64, after.signature.secret, after.signature.stringToSign, after.bearer]).toEqual([
      false,
      '{{apiSecret}}',
      '{{timestamp}}{{method}}{{path}}{{body}}',
      { token: 'keep' },
    ]);
    after.signature.outputs[0].key = 'changed';
    expect(template.outputs[0].key).toBe('X-Timestamp');
    expect(before.signature.outputs[0].key).toBe('X-Signature');
  });

  it('changes an output, appends one from the blank row, and removes one', () => {
    const auth = defaultAuth('signature');
    expect(withOutput(auth, 0, { value: 'v' }).signature.outputs[0]).toEqual({ key: 'X-Signature', value: 'v', enabled: true });
    expect(withOutput(auth, 2, { key: 'X-Nonce' }).signature.outputs[2]).toEqual({ key: 'X-Nonce', value: '', enabled: true });
    expect(withoutOutput(auth, 0).signature.outputs.map((o) => o.key)).toEqual(['X-Timestamp']);
    expect(auth.signature.outputs.length).toBe(2);
  });

  it('puts a placeholder in place of the selection, at the caret, or at the end', () => {
    expect(insertPlaceholder('a-b-c', 'nonce', 2, 3)).toEqual({ text: 'a-{{nonce}}-c', caret: 11 });
    expect(insertPlaceholder('ab', 'body', 1, 1)).toEqual({ text: 'a{{body}}b', caret: 9 });
    expect(insertPlaceholder('ab', 'body', 2, 2)).toEqual({ text: 'ab{{body}}', caret: 10 });
  });

  const expiries: [number | undefined, string][] = [
    [3600, 'Access token received. It expires in 60 min.'],
    [90, 'Access token received. It expires in 2 min.'],
    [29, 'Access token received. It expires in 0 min.'],
    [0, 'Access token received.'],
    [undefined, 'Access token received.'],
  ];
  it.each(expiries)('a token expiring in %s s reads "%s"', (seconds, text) => expect(tokenReceivedText(seconds)).toBe(text));

  it('lists the signing steps by key and what the signing added, outputs named whether on or not', () => {
    expect(previewRows({ string_to_sign: 'GET\n/', canonical_request: { a: 1 } })).toEqual([
      { label: 'canonical request', value: '{\n  "a": 1\n}' },
      { label: 'string to sign', value: 'GET\n/' },
    ]);
    const prepared = {
      method: 'GET',
      url: 'https://api.test/x',
      headers: [
        { key: 'Accept', value: '*/*' },
        { key: 'X-Amz-Date', value: '20261215T000000Z' },
        { key: 'Authorization', value: 'AWS4-HMAC-SHA256 …' },
        { key: 'x-signature', value: 'abc' },
      ],
    };
    expect(previewAdded(prepared, [{ key: 'X-Signature', value: '{{signature}}', enabled: false }])).toBe(
      'GET https://api.test/x\nX-Amz-Date: 20261215T000000Z\nAuthorization: AWS4-HMAC-SHA256 …\nx-signature: abc',
    );
  });
});

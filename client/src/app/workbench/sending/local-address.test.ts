import { isPrivateAddress } from './local-address';

describe('isPrivateAddress', () => {
  const cases: [string, boolean][] = [
    ['http://localhost:8080/x', true],
    ['http://api.localhost/', true],
    ['http://printer.local/', true],
    ['http://db.internal:5432/', true],
    ['http://intranet/wiki', true],
    ['http://10.1.2.3/', true],
    ['http://172.16.0.1/', true],
    ['http://172.31.0.1/', true],
    ['http://192.168.0.10/', true],
    ['http://169.254.1.1/', true],
    ['http://100.64.0.1/', true],
    ['http://100.127.255.1/', true],
    ['http://127.0.0.1:9/', true],
    ['http://[::1]:3000/', true],
    ['http://[fd00::1]/', true],
    ['http://[fe80::1]/', true],
    ['http://172.32.0.1/', false],
    ['http://172.15.0.1/', false],
    ['http://100.128.0.1/', false],
    ['http://192.169.0.1/', false],
    ['https://example.com/', false],
    ['https://fdexample.com/', false],
    ['https://fcbank.com/', false],
    ['http://[2001:4860::1]/', false],
    ['not a url', false],
    ['', false],
  ];
  it.each(cases)('%s → %s', (url, want) => expect(isPrivateAddress(url)).toBe(want));
});

import { downloadJson, downloadName, environmentFileName } from './download';

describe('download names', () => {
  const cases: { name: string; download: string; environment: string }[] = [
    { name: 'a/b: c?', download: 'a_b_ c_', environment: 'a_b_c_.postman_environment.json' },
    { name: 'Staging EU (v2)', download: 'Staging EU (v2)', environment: 'Staging_EU_v2_.postman_environment.json' },
    { name: 'ünï ☃ köd', download: '_n_ _ k_d', environment: '_n_k_d.postman_environment.json' },
    { name: 'v1.2_final-copy', download: 'v1.2_final-copy', environment: 'v1.2_final-copy.postman_environment.json' },
    { name: '../../etc/passwd', download: '.._.._etc_passwd', environment: '.._.._etc_passwd.postman_environment.json' },
  ];
  for (const c of cases) {
    it(`cleans ${JSON.stringify(c.name)}`, () => {
      expect(downloadName(c.name)).toBe(c.download);
      expect(environmentFileName(c.name)).toBe(c.environment);
    });
  }
});

describe('downloadJson', () => {
  afterEach(() => vi.restoreAllMocks());

  it('saves the value indented by two spaces under the cleaned name and revokes the URL at once', async () => {
    const made: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      made.push(blob as Blob);
      return 'blob:test/1';
    });
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const clicked: { href: string; download: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download });
      // Other files' downloads may release their own addresses meanwhile; only this one counts.
      expect(revoke).not.toHaveBeenCalledWith('blob:test/1');
    });

    downloadJson({ a: [1, 'x'] }, 'Shop: v2?.postman_collection.json');

    expect(clicked).toEqual([{ href: 'blob:test/1', download: 'Shop_ v2_.postman_collection.json' }]);
    expect(revoke).toHaveBeenCalledWith('blob:test/1');
    expect(made[0].type).toBe('application/json');
    expect(await made[0].text()).toBe('{\n  "a": [\n    1,\n    "x"\n  ]\n}');
  });
});

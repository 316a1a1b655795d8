import type { ApiFailure } from './api-types';
import { overwriteQuestion, versionConflict } from './version-conflict';

describe('versionConflict', () => {
  const theirs = { id: 4, version: 7 };
  const cases: { name: string; failure: ApiFailure; want: { theirs: unknown; message: string } | null }[] = [
    {
      name: 'a 409 "version_conflict" with their record',
      failure: { status: 409, error: { code: 'version_conflict', message: 'Grace saved this since you opened it.', data: theirs } },
      want: { theirs, message: 'Grace saved this since you opened it.' },
    },
    {
      name: 'one without a sentence',
      failure: { status: 409, error: { code: 'version_conflict', data: theirs } },
      want: { theirs, message: '' },
    },
    { name: 'a 409 without their record', failure: { status: 409, error: { code: 'version_conflict', message: 'Changed.' } }, want: null },
    { name: 'a 409 of another code', failure: { status: 409, error: { code: 'name_taken', data: theirs } }, want: null },
    { name: 'the code on another status', failure: { status: 422, error: { code: 'version_conflict', data: theirs } }, want: null },
    { name: 'a 409 with a text body', failure: { status: 409, error: 'Conflict' }, want: null },
    { name: 'no reply', failure: { status: 0, error: null }, want: null },
  ];
  for (const c of cases) {
    it(c.name, () => expect(versionConflict(c.failure)).toEqual(c.want));
  }
});

describe('overwriteQuestion', () => {
  it('names the record and puts the backend sentence first', () => {
    expect(overwriteQuestion('environment', 'Grace saved this environment.')).toEqual({
      title: 'Someone else saved this environment',
      message: 'Grace saved this environment. Keep your version and overwrite theirs, or cancel to load their version.',
      confirmText: 'Overwrite with mine',
      danger: true,
    });
    expect(overwriteQuestion('collection', '').message).toBe('Keep your version and overwrite theirs, or cancel to load their version.');
  });
});

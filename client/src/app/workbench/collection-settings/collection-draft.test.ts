import { defaultAuth } from '../../core/model/auth';
import type { CollectionRecord } from '../../core/model/collection-list';
import { collectionDraftText, collectionSave, draftFromCollection } from './collection-draft';

const stored = (change: Partial<CollectionRecord> = {}): CollectionRecord => ({
  id: 4,
  name: 'Shop',
  description: null,
  auth: null,
  scripts: null,
  version: 7,
  forked_from_id: null,
  updated_by_name: 'Ann',
  ...change,
});

describe('collection draft', () => {
  it('reads missing parts as empty and a stored inherit as none', () => {
    const cases: CollectionRecord[] = [stored(), stored({ auth: { ...defaultAuth('inherit') } }), stored({ scripts: {} })];
    for (const record of cases) {
      const draft = draftFromCollection(record);
      expect(draft.auth).toEqual(defaultAuth('none'));
      expect(draft.scripts).toEqual({ pre: '', test: '' });
      expect(draft.description).toBe('');
      expect(collectionDraftText(draftFromCollection(record))).toBe(collectionDraftText(draft));
    }
  });

  it('keeps a stored authorisation with every default filled in', () => {
    const draft = draftFromCollection(stored({ auth: { type: 'bearer', bearer: { token: '{{t}}' } } as CollectionRecord['auth'] }));
    expect(draft.auth).toEqual({ ...defaultAuth('bearer'), bearer: { token: '{{t}}' } });
  });

  it('saves with the loaded version, and a blank name keeps the stored one', () => {
    const loaded = stored();
    const draft = { ...draftFromCollection(loaded), name: '   ', description: 'Docs' };
    expect(collectionSave(loaded, draft, false)).toEqual({
      id: 4,
      name: 'Shop',
      description: 'Docs',
      auth: defaultAuth('none'),
      scripts: { pre: '', test: '' },
      version: 7,
      force: false,
    });
    expect(collectionSave(loaded, { ...draft, name: '  Shop 2 ' }, true)).toMatchObject({ name: 'Shop 2', force: true });
  });
});

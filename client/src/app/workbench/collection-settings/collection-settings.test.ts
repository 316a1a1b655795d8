import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { TestBed } from '@angular/core/testing';
import { ApiService } from '../../core/api/api.service';
import { DialogService } from '../../core/dialog/dialog.service';
import { ToastService } from '../../core/toast/toast.service';
import type { CollectionRecord } from '../../core/model/collection-list';
import { FakeApi } from '../../../testing/fake-api';
import { CollectionSettingsComponent, type CollectionSettingsData } from './collection-settings';

const record = (change: Partial<CollectionRecord> = {}): CollectionRecord => ({
  id: 4,
  name: 'Shop',
  description: null,
  auth: { type: 'inherit' } as CollectionRecord['auth'],
  scripts: null,
  version: 2,
  forked_from_id: null,
  updated_by_name: 'Ann',
  ...change,
});

function setUp(answers: boolean[] = []) {
  const api = new FakeApi();
  const ref = { close: vi.fn() };
  const dialogs = { ask: vi.fn(async () => answers.shift() ?? false) };
  const data: CollectionSettingsData = { id: 4, workspaceId: 5, environmentId: null, canEdit: true, saved: vi.fn() };
  TestBed.configureTestingModule({
    providers: [
      { provide: ApiService, useValue: api },
      { provide: DIALOG_DATA, useValue: data },
      { provide: DialogRef, useValue: ref },
      { provide: DialogService, useValue: dialogs },
    ],
  });
  const fixture = TestBed.createComponent(CollectionSettingsComponent);
  fixture.detectChanges();
  const el = fixture.nativeElement as HTMLElement;
  const q = <T extends Element>(s: string) => el.querySelector(s) as T;
  const button = (label: string) => [...el.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement;
  const type = (selector: string, text: string) => {
    const input = q<HTMLInputElement>(selector);
    input.value = text;
    input.dispatchEvent(new Event('input'));
    fixture.detectChanges();
  };
  const texts = () =>
    TestBed.inject(ToastService)
      .toasts()
      .map((t) => `${t.kind}: ${t.text}`);
  const settle = async () => {
    await fixture.whenStable();
    fixture.detectChanges();
  };
  return { api, ref, dialogs, data, fixture, el, q, button, type, texts, settle };
}

describe('collection settings', () => {
  it('opens clean from a stored inherit without scripts, saves once changed, and is clean after', async () => {
    const t = setUp();
    expect(t.el.textContent).toContain('Loading…');
    t.api.answer('collection_data', record());
    t.fixture.detectChanges();
    expect(t.q<HTMLInputElement>('[aria-label="Collection name"]').value).toBe('Shop');
    expect(t.button('Save').disabled).toBe(true);
    expect(t.el.textContent).toContain('v2 by Ann');

    t.type('[aria-label="Collection name"]', '  ');
    t.type('[aria-label="Collection description"]', 'How to get a key');
    expect(t.button('Save').disabled).toBe(false);
    t.button('Save').click();
    t.fixture.detectChanges();
    expect(t.button('Saving…').disabled).toBe(true);
    const body = t.api.answer('collection_store', record({ version: 3, description: 'How to get a key', auth: null }));
    expect(body).toMatchObject({ id: 4, name: 'Shop', description: 'How to get a key', version: 2, force: false });
    expect((body['auth'] as { type: string }).type).toBe('none');
    t.fixture.detectChanges();

    expect(t.data.saved).toHaveBeenCalledWith(expect.objectContaining({ version: 3 }));
    expect(t.texts()).toEqual(['ok: Collection saved.']);
    expect(t.button('Save').disabled).toBe(true);
    expect(t.el.textContent).toContain('v3 by Ann');
    t.button('Cancel').click();
    await t.settle();
    expect(t.dialogs.ask).not.toHaveBeenCalled();
    expect(t.ref.close).toHaveBeenCalled();
  });

  it("takes the teammate's version when the conflict question is cancelled", async () => {
    const t = setUp([false]);
    t.api.answer('collection_data', record());
    t.fixture.detectChanges();
    t.type('[aria-label="Collection name"]', 'Mine');
    t.button('Save').click();
    t.api.fail('collection_store', 409, {
      code: 'version_conflict',
      message: 'Bo saved a newer version.',
      data: record({ name: 'Theirs', version: 5, updated_by_name: 'Bo' }),
    });
    await t.settle();
    expect(t.dialogs.ask).toHaveBeenCalledWith({
      title: 'Someone else saved this collection',
      message: 'Bo saved a newer version. Keep your version and overwrite theirs, or cancel to load their version.',
      confirmText: 'Overwrite with mine',
      danger: true,
    });
    expect(t.q<HTMLInputElement>('[aria-label="Collection name"]').value).toBe('Theirs');
    expect(t.el.textContent).toContain('v5 by Bo');
    expect(t.button('Save').disabled).toBe(true);
  });

  it('overwrites with a forced save when confirmed, and keeps the draft on another failure', async () => {
    const t = setUp([true]);
    t.api.answer('collection_data', record());
    t.fixture.detectChanges();
    t.type('[aria-label="Collection name"]', 'Mine');
    t.button('Save').click();
    t.api.fail('collection_store', 409, { code: 'version_conflict', message: 'Newer.', data: record({ version: 5 }) });
    await t.settle();
    expect(t.api.fail('collection_store', 422, { message: 'The name is too long.' })).toMatchObject({ name: 'Mine', force: true });
    t.fixture.detectChanges();
    expect(t.texts()).toEqual(['error: The name is too long.']);
    expect(t.q<HTMLInputElement>('[aria-label="Collection name"]').value).toBe('Mine');
    expect(t.button('Save').disabled).toBe(false);
  });

  it('asks before closing with unsaved edits', async () => {
    const t = setUp([false]);
    t.api.answer('collection_data', record());
    t.fixture.detectChanges();
    t.type('[aria-label="Collection name"]', 'Edited');
    t.button('Cancel').click();
    await t.settle();
    expect(t.dialogs.ask).toHaveBeenCalledWith(expect.objectContaining({ title: 'Discard changes?', confirmText: 'Discard changes' }));
    expect(t.ref.close).not.toHaveBeenCalled();
  });

  it('closes after the error when the collection cannot be loaded', () => {
    const u = setUp();
    u.api.fail('collection_data', 404, { message: 'This collection does not exist.' });
    expect(u.texts()).toContain('error: This collection does not exist.');
    expect(u.ref.close).toHaveBeenCalled();
  });
});

import type { SendResponse } from '../sending/records';
import { opened } from '../../../testing/states-under-test';

describe('TabExamples', () => {
  const response = (status: number, status_text: string) =>
    ({ status, status_text, content_type: 'application/json', headers: [], body: '{"a":1}' }) as unknown as SendResponse;
  const names: { status: number; text: string; want: string }[] = [
    { status: 201, text: 'Created', want: 'Success' },
    { status: 404, text: 'Not Found', want: '404 Not Found' },
    { status: 500, text: '', want: '500' },
  ];
  for (const c of names) {
    it(`offers the name "${c.want}" for a ${c.status}`, async () => {
      const { examples, dialogs, openItem } = opened();
      openItem(1);
      await examples.saveExample(1, response(c.status, c.text));
      expect(dialogs.prompt).toHaveBeenCalledWith({
        title: 'Save as example',
        label: 'Example name',
        value: c.want,
        confirmText: 'Save example',
      });
    });
  }

  it('keeps a saved example in the draft without making the tab dirty, and deletes one at once', async () => {
    const { tabs, examples, api, dialogs, texts, openItem, draftOf } = opened();
    openItem(1);
    dialogs.prompt.mockResolvedValueOnce('Happy');
    await examples.saveExample(1, response(200, 'OK'));
    const body = api.answer('example_store', {
      id: 70,
      name: 'Happy',
      status: 200,
      content_type: 'application/json',
      headers: [],
      body: '{"a":1}',
    });
    expect(body).toEqual({ item_id: 1, name: 'Happy', status: 200, content_type: 'application/json', headers: [], body: '{"a":1}' });
    expect([draftOf(1).examples.map((e) => e.id), tabs.isDirty(tabs.tabs()[0]), texts()]).toEqual([
      [70],
      false,
      ['ok: Example "Happy" saved. It shows in the request\'s Docs.'],
    ]);
    examples.deleteExample(1, 70);
    expect(api.answer('example_delete', null)).toEqual({ id: 70 });
    expect(draftOf(1).examples).toEqual([]);
  });
});

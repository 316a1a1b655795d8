import { newRequest } from '../../core/model/request';
import type { HistoryDetail } from './history-types';
import { opened } from '../../../testing/states-under-test';

describe('HistoryState', () => {
  afterEach(() => vi.useRealTimers());

  describe('history', () => {
    const entry = {
      id: 40,
      method: 'GET',
      url: 'https://api.test/a',
      item_name: null,
      status: 200,
      duration_ms: 12,
      created_at: '2026-03-01 10:00:00',
    };
    const stored = (fields: Partial<HistoryDetail>): HistoryDetail => ({
      id: 40,
      method: 'GET',
      url: 'https://api.test/users?page=2',
      item_name: null,
      request: { ...newRequest(), url: 'https://api.test/users?page=2' },
      response_meta: {
        status: 200,
        status_text: 'OK',
        headers: [{ key: 'a', value: 'b' }],
        content_type: 'application/json',
        is_text: true,
        size: 2,
        time_ms: 9,
      },
      response_body: '{}',
      error: null,
      ...fields,
    });

    it('loads the first page the first time the sidebar shows it, and after a workspace change only when shown', () => {
      const { workbench, history, api } = opened();
      workbench.showSidebar('history');
      expect(api.answer('history_list', { index: [entry] })).toEqual({ workspace_id: 5, page: 1, per_page: 50 });
      workbench.showSidebar('collections');
      workbench.showSidebar('history');
      expect(api.actions()).toEqual([]);
      workbench.init(6, true);
      expect(api.actions()).toContain('history_list');
      expect(history.historyLoaded()).toBe(false);
    });

    it('reopens an entry as a new scratch tab named by its address, with the stored response as a finished run', () => {
      const { runs, tabs, api } = opened();
      runs.openHistory(entry);
      api.answer('history_data', stored({}));
      runs.openHistory(entry);
      api.answer('history_data', stored({}));
      expect(tabs.tabs().map((t) => [t.id, t.draft?.name])).toEqual([
        [-1, 'api.test/users?page=2'],
        [-2, 'api.test/users?page=2'],
      ]);
      const run = runs.activeRun()!;
      expect([run.sending, run.fromHistory, run.outcome?.error, run.outcome?.history_id, run.outcome?.usage]).toEqual([
        false,
        true,
        null,
        40,
        { today: 3, limit: 100 },
      ]);
      expect(run.outcome?.response).toMatchObject({
        status: 200,
        body: '{}',
        body_base64: null,
        cookies: [],
        redirects: [],
        timings: { dns_ms: 0 },
      });
      expect(run.outcome?.sent).toEqual({ method: 'GET', url: 'https://api.test/users?page=2', headers: [], body: null });
    });

    describe('reopens a failed send with its reason', () => {
      const cases: { name: string; fields: Partial<HistoryDetail>; error: { code: string; message: string } }[] = [
        {
          name: 'a failure stored as {code, message}',
          fields: { response_meta: { error: { code: 'local_send_failed', message: 'Could not connect: Connection refused' } } },
          error: { code: 'local_send_failed', message: 'Could not connect: Connection refused' },
        },
        {
          name: 'a refused private address, whose code brings its own line',
          fields: {
            response_meta: { error: { code: 'blocked_network', message: 'This address is on a private network.' } },
          },
          error: { code: 'blocked_network', message: 'This address is on a private network.' },
        },
        {
          name: 'a row stored earlier with the sentence alone',
          fields: { response_meta: { error: 'The server did not answer in time.' } as unknown as HistoryDetail['response_meta'] },
          error: { code: 'send_failed', message: 'The server did not answer in time.' },
        },
        {
          name: 'a row with no stored response and the failure beside it',
          fields: { response_meta: null, response_body: null, error: 'Could not connect: No route to host' },
          error: { code: 'send_failed', message: 'Could not connect: No route to host' },
        },
      ];
      for (const c of cases) {
        it(c.name, () => {
          const { runs, api } = opened();
          runs.openHistory(entry);
          api.answer('history_data', stored({ response_body: null, ...c.fields }));
          const outcome = runs.activeRun()?.outcome;
          expect([outcome?.response, outcome?.error]).toEqual([null, c.error]);
        });
      }
    });

    it('clears after asking, and the list is empty at once', async () => {
      const { workbench, history, api, dialogs } = opened();
      workbench.showSidebar('history');
      api.answer('history_list', { index: [entry] });
      await history.clearHistory();
      expect(dialogs.ask).toHaveBeenCalledWith({
        title: 'Clear your history?',
        message: 'Every request you sent in this workspace is removed from your history. Teammates are not affected.',
        confirmText: 'Clear history',
        danger: true,
      });
      api.answer('history_clear', null);
      expect(history.history()).toEqual([]);
    });
  });
});

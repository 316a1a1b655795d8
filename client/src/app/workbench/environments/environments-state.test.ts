import { opened, setUp } from '../../../testing/states-under-test';

describe('EnvironmentsState', () => {
  afterEach(() => vi.useRealTimers());

  describe('environments', () => {
    const envList = {
      environments: [
        { id: 7, name: 'Globals', scope: 'global', variable_count: 1 },
        { id: 8, name: 'Dev', scope: 'environment', variable_count: 2 },
        { id: 9, name: 'Live', scope: 'environment', variable_count: 2 },
      ],
      globals_id: 7,
      active_environment_id: 8,
    };
    const dev = [{ key: 'baseUrl', value: 'https://dev', secret: false, source: 'environment' }];
    const live = [{ key: 'baseUrl', value: 'https://live', secret: false, source: 'environment' }];

    it('takes the list, the active choice and the resolved variables of the active environment', () => {
      const { workbench, environments, api } = setUp();
      workbench.init(5, true);
      api.answer('collection_list', { collections: [], items: [] });
      api.answer('environment_list', envList);
      expect(api.take('environment_resolved').body).toEqual({ workspace_id: 5, environment_id: 8 });
      expect([environments.activeEnv()?.name, environments.globalsId(), environments.envsLoaded()]).toEqual(['Dev', 7, true]);
    });

    it('drops a resolved list that arrives after another environment was chosen', () => {
      const { environments, api } = opened();
      environments.selectEnvironment(8);
      environments.selectEnvironment(9);
      const [forDev, forLive] = api.calls.filter((c) => c.action === 'environment_resolved');
      expect([forDev.body['environment_id'], forLive.body['environment_id']]).toEqual([8, 9]);
      forLive.reply.next({ data: { variables: live } });
      forDev.reply.next({ data: { variables: dev } });
      expect(environments.varMap().get('baseUrl')?.value).toBe('https://live');
      forDev.reply.error({ status: 0, error: null });
      expect(environments.resolved()).toEqual(live);
    });

    it('a refused choice puts the previous environment back and tells why', () => {
      const { environments, api, texts } = opened();
      environments.selectEnvironment(9);
      expect(environments.activeEnvId()).toBe(9);
      expect(api.take('environment_select').body).toBeDefined();
      environments.selectEnvironment(8);
      api.fail('environment_select', 403, { message: 'No access.' });
      expect([environments.activeEnvId(), texts()]).toEqual([9, ['error: No access.']]);
      expect(api.calls.filter((c) => c.action === 'environment_resolved').pop()?.body).toEqual({ workspace_id: 5, environment_id: 9 });
    });

    it('a failed resolve leaves only the dynamic variables, without a word', () => {
      const { environments, api, texts } = opened();
      environments.refreshResolved();
      api.answer('environment_resolved', { variables: dev });
      environments.refreshResolved();
      api.fail('environment_resolved', 500);
      expect([environments.resolved(), environments.varMap().has('baseUrl'), environments.varMap().has('$guid'), texts()]).toEqual([
        [],
        false,
        true,
        [],
      ]);
    });
  });

  describe('live changes', () => {
    it('an environment event loads the environments at once; events of other workspaces and kinds change nothing', () => {
      vi.useFakeTimers();
      const { api, event } = opened();
      event({ kind: 'environment' });
      expect(api.actions()).toEqual(['environment_list']);
      event({ kind: 'item', workspaceId: 6 });
      event({ kind: 'member', action: 'role' });
      vi.advanceTimersByTime(1000);
      expect(api.actions()).toEqual(['environment_list']);
    });
  });
});

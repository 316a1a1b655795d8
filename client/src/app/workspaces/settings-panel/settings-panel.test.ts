import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { OpenWorkspace } from '../workspace-page/open-workspace';
import type { WorkspaceDetail } from '../../core/workspace/workspace-types';
import { SettingsPanelComponent } from './settings-panel';

const detail = (name: string): WorkspaceDetail => ({
  workspace: { id: 5, name, description: null, type: 'team' },
  my_role: 'owner',
  members: [],
  invites: [],
});

function setUp() {
  const ws = {
    detail: signal(detail('Core')),
    refills: signal(1),
    refillFromChange: signal(false),
    busy: signal(false),
    canManage: signal(true),
    canWrite: signal(false),
    isOwner: signal(true),
    isTeam: signal(true),
    others: signal([]),
  };
  TestBed.configureTestingModule({ providers: [{ provide: OpenWorkspace, useValue: ws }] });
  const fixture = TestBed.createComponent(SettingsPanelComponent);
  fixture.detectChanges();
  const name = () => fixture.nativeElement.querySelector('input') as HTMLInputElement;
  const type = (text: string) => {
    name().value = text;
    name().dispatchEvent(new Event('input'));
  };
  const refill = (stored: string, fromChange: boolean) => {
    ws.detail.set(detail(stored));
    ws.refillFromChange.set(fromChange);
    ws.refills.update((n) => n + 1);
    fixture.detectChanges();
  };
  return { name, type, refill };
}

describe('settings form refills', () => {
  const cases: { name: string; typed: boolean; fromChange: boolean; want: string }[] = [
    { name: "a teammate's change keeps what is being typed", typed: true, fromChange: true, want: 'Half typed' },
    { name: "a teammate's change refills an untouched form", typed: false, fromChange: true, want: 'Renamed' },
    { name: "the page's own action refills a typed form", typed: true, fromChange: false, want: 'Renamed' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const { name, type, refill } = setUp();
      expect(name().value).toBe('Core');
      if (c.typed) type('Half typed');
      refill('Renamed', c.fromChange);
      expect(name().value).toBe(c.want);
    });
  }
});

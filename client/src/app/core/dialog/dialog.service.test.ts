import { TestBed } from '@angular/core/testing';
import { DialogService } from './dialog.service';

function pane(): HTMLElement {
  const el = document.querySelector<HTMLElement>('.cdk-overlay-pane');
  if (!el) throw new Error('no dialog is open');
  return el;
}

function button(text: string): HTMLButtonElement {
  const found = [...pane().querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`no button "${text}"`);
  return found;
}

async function settle(): Promise<void> {
  TestBed.tick();
  await new Promise((r) => setTimeout(r, 0));
  TestBed.tick();
}

describe('DialogService', () => {
  let dialogs: DialogService;

  beforeEach(() => {
    dialogs = TestBed.inject(DialogService);
  });

  afterEach(() => document.querySelector('.cdk-overlay-container')?.remove());

  it('ask resolves true from the confirming button, painted danger red when asked', async () => {
    const answer = dialogs.ask({ title: 'Delete?', message: 'It is gone for good.', confirmText: 'Delete', danger: true });
    await settle();
    expect(pane().querySelector('[role="alertdialog"], .cdk-dialog-container')?.getAttribute('role')).toBe('alertdialog');
    expect(button('Delete').classList).toContain('vl-dialog-danger');
    button('Delete').click();
    expect(await answer).toBe(true);
  });

  it('ask resolves false from Cancel, from Escape and from the backdrop', async () => {
    const cancelled = dialogs.ask({ title: 'T', message: 'M', confirmText: 'OK' });
    await settle();
    expect(button('OK').classList).not.toContain('vl-dialog-danger');
    button('Cancel').click();
    expect(await cancelled).toBe(false);

    const escaped = dialogs.ask({ title: 'T', message: 'M', confirmText: 'OK' });
    await settle();
    pane().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', keyCode: 27, bubbles: true }));
    expect(await escaped).toBe(false);

    const backdropped = dialogs.ask({ title: 'T', message: 'M', confirmText: 'OK' });
    await settle();
    document.querySelector<HTMLElement>('.vl-backdrop')!.click();
    expect(await backdropped).toBe(false);
  });

  it('prompt returns the trimmed text, and refuses text of spaces only', async () => {
    const answer = dialogs.prompt({ title: 'Rename', label: 'Name', value: 'Old', confirmText: 'Save' });
    await settle();
    const input = pane().querySelector('input')!;
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 3]);
    input.value = '   ';
    input.dispatchEvent(new Event('input'));
    await settle();
    expect(button('Save').disabled).toBe(true);
    pane().querySelector('form')!.dispatchEvent(new Event('submit'));
    await settle();
    expect(document.querySelector('.cdk-overlay-pane')).not.toBeNull();
    input.value = '  New name  ';
    input.dispatchEvent(new Event('input'));
    await settle();
    button('Save').click();
    expect(await answer).toBe('New name');
  });

  it('prompt keeps a starting value longer than 150 characters and resolves null on Escape', async () => {
    const long = 'x'.repeat(160);
    const kept = dialogs.prompt({ title: 'T', label: 'L', value: long, confirmText: 'OK' });
    await settle();
    expect(pane().querySelector('input')!.value).toBe(long);
    button('OK').click();
    expect(await kept).toBe(long);

    const escaped = dialogs.prompt({ title: 'T', label: 'L', value: 'v', confirmText: 'OK' });
    await settle();
    pane().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', keyCode: 27, bubbles: true }));
    expect(await escaped).toBeNull();
  });
});

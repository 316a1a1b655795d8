/**
 * Edits one authorisation record, in the request builder and in the collection settings:
 * the fields of each of the twelve types, the OAuth 2.0 token fetch, the signature builder
 * with its ready templates and, given the whole request, a signing preview. A controlled
 * editor: it works on the completed record and reports every edit as a whole new one through
 * `authChange`; it signs nothing itself (the token fetch and the preview are backend
 * actions). It keeps only view state: fetching, previewing, the last preview and the hint of
 * the last template applied.
 */
import { NgTemplateOutlet } from '@angular/common';
import { ChangeDetectionStrategy, Component, ElementRef, computed, inject, input, output, signal, viewChild } from '@angular/core';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { ToastService } from '../../core/toast/toast.service';
import { AUTH_TYPES, type RequestAuth, SIGNATURE_BUILTINS, type SignatureOutput, normalizeAuth } from '../../core/model/auth';
import type { ClientRequest } from '../../core/model/request';
import {
  type PreviewRow,
  SIGNATURE_TEMPLATES,
  insertPlaceholder,
  previewAdded,
  previewRows,
  tokenReceivedText,
  withOutput,
  withSettings,
  withTemplate,
  withoutOutput,
} from './auth-edits';
import { AUTH_FORMS, type AuthField, OAUTH1_ADVANCED, OAUTH1_MAIN, OAUTH2_FETCH, OAUTH2_TOKEN, SIGNATURE_SETTINGS } from './auth-fields';
import { SigningService } from './signing.service';

type Settings = Exclude<keyof RequestAuth, 'type'>;

interface Preview {
  error: string | null;
  unresolved: string[];
  rows: PreviewRow[];
  added: string;
}

const PREVIEW_TYPES = new Set(['oauth1', 'awsv4', 'signature', 'jwt']);

@Component({
  selector: 'app-auth-editor',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [NgTemplateOutlet],
  templateUrl: './auth-editor.html',
})
export class AuthEditorComponent {
  /** The record; a partial one is completed with the defaults. */
  readonly auth = input<unknown>(null);
  readonly readonly = input(false);
  /** False in the collection settings, which have nothing to inherit from. */
  readonly allowInherit = input(true);
  readonly workspaceId = input(0);
  readonly environmentId = input<number | null>(null);
  readonly itemId = input<number | null>(null);
  /** The whole request, for the signing preview; only the request builder gives it. */
  readonly request = input<ClientRequest | null>(null);

  readonly authChange = output<RequestAuth>();

  private readonly signing = inject(SigningService);
  private readonly toasts = inject(ToastService);
  private readonly signBox = viewChild<ElementRef<HTMLTextAreaElement>>('signBox');
  private readonly outputsBox = viewChild<ElementRef<HTMLElement>>('outputs');

  protected readonly record = computed(() => normalizeAuth(this.auth()));
  protected readonly groups = computed(() =>
    (['Basic', 'Tokens', 'Signatures'] as const).map((group) => ({
      group,
      types: AUTH_TYPES.filter((t) => t.group === group && (this.allowInherit() || t.type !== 'inherit')),
    })),
  );
  protected readonly canPreview = computed(() => this.request() !== null && PREVIEW_TYPES.has(this.record().type));
  protected readonly outputRows = computed(() => this.record().signature.outputs ?? []);

  protected readonly fetching = signal(false);
  protected readonly previewing = signal(false);
  protected readonly preview = signal<Preview | null>(null);
  protected readonly hint = signal('');

  protected readonly templates = SIGNATURE_TEMPLATES;
  protected readonly builtins = SIGNATURE_BUILTINS;
  protected readonly forms = AUTH_FORMS;
  protected readonly oauth2Token = OAUTH2_TOKEN;
  protected readonly oauth2Fetch = OAUTH2_FETCH;
  protected readonly oauth1Main = OAUTH1_MAIN;
  protected readonly oauth1Advanced = OAUTH1_ADVANCED;
  protected readonly signatureSettings = SIGNATURE_SETTINGS;

  protected setType(type: string): void {
    this.preview.set(null);
    this.authChange.emit({ ...this.record(), type });
  }

  protected set<K extends Settings>(name: K, field: keyof RequestAuth[K], value: string | boolean): void {
    this.authChange.emit(withSettings(this.record(), name, { [field]: value } as Partial<RequestAuth[K]>));
  }

  /** The setting `key` of the record's own type, as a field shows it. */
  protected value(key: string): unknown {
    const record = this.record();
    return (record[record.type as Settings] as Record<string, unknown> | undefined)?.[key];
  }

  protected setField(key: string, value: string | boolean): void {
    const record = this.record();
    this.authChange.emit(withSettings(record, record.type as Settings, { [key]: value }));
  }

  protected shown(field: AuthField): boolean {
    return field.when?.(this.record()) ?? true;
  }

  protected setOutput(index: number, field: keyof SignatureOutput, value: string | boolean): void {
    this.authChange.emit(withOutput(this.record(), index, { [field]: value }));
  }

  /** Typing in the blank row makes a new output; the typing goes on in that output's field. */
  protected addOutput(field: 'key' | 'value', event: Event): void {
    const blank = event.target as HTMLInputElement;
    const typed = blank.value;
    blank.value = '';
    const index = this.outputRows().length;
    this.setOutput(index, field, typed);
    requestAnimationFrame(() => {
      const row = this.outputsBox()?.nativeElement.querySelectorAll('.ae-output:not(.ae-blank)')[index];
      const input = row?.querySelector<HTMLInputElement>(`input[aria-label="${field === 'key' ? 'Name' : 'Value'}"]`);
      input?.focus();
      input?.setSelectionRange(typed.length, typed.length);
    });
  }

  protected removeOutput(index: number): void {
    this.authChange.emit(withoutOutput(this.record(), index));
  }

  protected applyTemplate(select: HTMLSelectElement): void {
    const template = SIGNATURE_TEMPLATES.find((t) => t.key === select.value);
    select.selectedIndex = 0;
    if (!template) return;
    this.preview.set(null);
    this.authChange.emit(withTemplate(this.record(), template));
    this.hint.set(template.hint);
    this.toasts.ok(`${template.label} template applied.`);
  }

  /** Puts `{{name}}` in place of the text-to-sign box's selection, then gives the box the focus after it. */
  protected insert(name: string): void {
    const box = this.signBox()?.nativeElement;
    const text = this.record().signature.stringToSign;
    const start = box ? box.selectionStart : text.length;
    const end = box ? box.selectionEnd : text.length;
    const next = insertPlaceholder(text, name, start, end);
    this.set('signature', 'stringToSign', next.text);
    requestAnimationFrame(() => {
      const shown = this.signBox()?.nativeElement;
      if (!shown) return;
      shown.focus();
      shown.setSelectionRange(next.caret, next.caret);
    });
  }

  protected fetchToken(): void {
    const oauth2 = this.record().oauth2;
    if (oauth2.accessTokenUrl.trim() === '') {
      this.toasts.error('Enter the access token URL first.');
      return;
    }
    this.fetching.set(true);
    this.signing.token(this.workspaceId(), this.environmentId(), oauth2).subscribe({
      next: (answer) => {
        this.fetching.set(false);
        const token = answer.data?.access_token;
        if (answer.status === true && typeof token === 'string' && token !== '') {
          this.set('oauth2', 'accessToken', token);
          this.toasts.ok(tokenReceivedText(answer.data?.expires_in));
        } else {
          this.toasts.error(answer.message || 'No access token came back.');
        }
      },
      error: (failure: ApiFailure) => {
        this.fetching.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  protected runPreview(): void {
    const request = this.request();
    if (!request) return;
    const auth = this.record();
    this.previewing.set(true);
    this.signing.preview(this.workspaceId(), this.itemId(), this.environmentId(), { ...request, auth }).subscribe({
      next: ({ data }) => {
        this.previewing.set(false);
        this.preview.set({
          error: data.auth_error || null,
          unresolved: data.unresolved ?? [],
          rows: previewRows(data.auth_debug),
          added: previewAdded(data, auth.signature.outputs ?? []),
        });
      },
      error: (failure: ApiFailure) => {
        this.previewing.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  protected text(event: Event): string {
    return (event.target as HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement).value;
  }

  protected checked(event: Event): boolean {
    return (event.target as HTMLInputElement).checked;
  }
}

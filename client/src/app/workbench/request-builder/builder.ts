/**
 * The editor of one open request tab: name, method and URL, and the sections Params,
 * Authorization, Headers, Body, Scripts and Docs. It holds no request data: every edit is
 * written into the tab's draft through the workbench's tabs, Save is theirs, and Send and
 * Cancel are the tab runs'. The workbench makes a new builder whenever the active tab
 * changes, so its open section starts at Params for every tab.
 */
import { ChangeDetectionStrategy, Component, computed, inject, input, signal } from '@angular/core';
import { ToastService } from '../../core/toast/toast.service';
import { KeyValueComponent, KeyValueFileChange } from '../key-value/key-value';
import type { RequestAuth } from '../../core/model/auth';
import { ClientRequest, HTTP_METHODS, KeyValueRow, RequestBody, RequestScripts } from '../../core/model/request';
import { missingVariables } from '../variables/variables';
import { WorkspaceScope } from '../state/workspace-scope';
import { BodyFiles } from '../tabs/body-files';
import { TabExamples } from '../tabs/tab-examples';
import { TabsState, WorkbenchTab } from '../tabs/tabs-state';
import { TabRuns } from '../tabs/tab-runs';
import { EnvironmentsState } from '../environments/environments-state';
import { EnvironmentDialogs } from '../environments/open-environments';
import { BuilderDialogs } from './builder-dialogs';
import { UrlInputComponent } from '../url-input/url-input';
import { AuthEditorComponent, BuilderBodyComponent, BuilderDocsComponent, ScriptEditorComponent } from './builder-sections';
import {
  BINARY_SLOT,
  BuilderSectionKey,
  beautified,
  builderSections,
  formFileNames,
  formFileSlot,
  isReadonly,
  patchRequest,
  removedRow,
  withBody,
  withParams,
  withUrl,
} from './builder-model';
import { MAX_COLLECTION_NAME } from '../../core/limits';

const EMPTY_SCRIPTS: RequestScripts = { pre: '', test: '' };

@Component({
  selector: 'app-builder',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [AuthEditorComponent, BuilderBodyComponent, BuilderDocsComponent, KeyValueComponent, ScriptEditorComponent, UrlInputComponent],
  templateUrl: './builder.html',
})
export class BuilderComponent {
  readonly tab = input.required<WorkbenchTab>();

  protected readonly scope = inject(WorkspaceScope);
  protected readonly tabs = inject(TabsState);
  private readonly files = inject(BodyFiles);
  protected readonly examples = inject(TabExamples);
  private readonly runs = inject(TabRuns);
  protected readonly environments = inject(EnvironmentsState);
  protected readonly builderDialogs = inject(BuilderDialogs);
  protected readonly environmentDialogs = inject(EnvironmentDialogs);
  private readonly toasts = inject(ToastService);

  readonly id = computed(() => this.tab().id);
  readonly draft = computed(() => this.tab().draft);
  readonly req = computed(() => this.draft()?.request ?? null);
  readonly readonly = computed(() => isReadonly(this.scope.canEdit(), this.id()));
  readonly scratch = computed(() => this.id() < 0);
  readonly dirty = computed(() => this.tabs.isDirty(this.tab()));
  readonly sending = computed(() => this.runs.runs().get(this.id())?.sending ?? false);
  readonly binaryName = computed(() => this.files.fileName(this.id(), BINARY_SLOT));
  readonly formFileNames = computed(() => formFileNames(this.files.files(), this.id()));
  readonly sections = computed(() => {
    const req = this.req();
    return req ? builderSections(req, this.draft()?.description) : [];
  });
  /** Null until the environments have loaded, so nothing is marked undefined meanwhile. */
  readonly vars = computed(() => (this.environments.envsLoaded() ? this.environments.varMap() : null));
  readonly missing = computed(() => {
    const req = this.req();
    return req ? missingVariables(req, this.vars()) : [];
  });
  readonly remote = computed(() => this.tabs.remote().get(this.id()) ?? null);
  readonly envName = computed(() => this.environments.activeEnv()?.name ?? null);
  readonly scripts = computed(() => this.req()?.scripts ?? EMPTY_SCRIPTS);

  /** The open section. */
  readonly section = signal<BuilderSectionKey>('params');
  /** The Docs section's Write/Preview choice, kept here so that leaving the section keeps it. */
  readonly docPreview = signal(false);

  protected readonly methods = HTTP_METHODS;
  protected readonly maxName = MAX_COLLECTION_NAME;

  setName(name: string): void {
    this.tabs.updateDraft(this.id(), { name });
  }

  setDescription(description: string): void {
    this.tabs.updateDraft(this.id(), { description });
  }

  /** Replaces whole top-level fields of the request; nothing for a folder. */
  patchRequest(patch: Partial<ClientRequest>): void {
    const req = this.live();
    if (req) this.tabs.updateDraft(this.id(), { request: patchRequest(req, patch) });
  }

  setMethod(method: string): void {
    this.patchRequest({ method });
  }

  setUrl(url: string): void {
    const req = this.live();
    if (req && url !== req.url) this.tabs.updateDraft(this.id(), { request: withUrl(req, url) });
  }

  setParams(params: KeyValueRow[]): void {
    const req = this.live();
    if (req) this.tabs.updateDraft(this.id(), { request: withParams(req, params) });
  }

  setHeaders(headers: KeyValueRow[]): void {
    this.patchRequest({ headers });
  }

  patchAuth(auth: RequestAuth): void {
    this.patchRequest({ auth });
  }

  setScripts(scripts: RequestScripts): void {
    this.patchRequest({ scripts });
  }

  /**
   * Merges a partial body. When a form-data row was removed, the files held for the rows
   * after it move down one slot with their rows, so no file is sent for the wrong field.
   */
  setBody(patch: Partial<RequestBody>): void {
    const req = this.live();
    if (!req) return;
    if (patch.formData) {
      const removed = removedRow(req.body.formData, patch.formData);
      if (removed !== null) this.shiftFormFiles(removed, req.body.formData.length);
    }
    this.tabs.updateDraft(this.id(), { request: withBody(req, patch) });
  }

  /** Re-indents a JSON raw body without changing a value, or says it is not JSON. */
  beautify(): void {
    const req = this.live();
    if (!req) return;
    const raw = beautified(req);
    if (raw === null) this.toasts.error('The body is not valid JSON yet.');
    else this.setBody({ raw });
  }

  /** A saved request saves in place; an unsaved tab asks for a collection first. */
  save(): void {
    void this.builderDialogs.saveTab(this.id());
  }

  send(): void {
    this.runs.send(this.id());
  }

  cancel(): void {
    this.runs.cancel(this.id());
  }

  /** Keeps (or drops) the file chosen for a form-data row. */
  setFormFile(change: KeyValueFileChange): void {
    this.files.setFile(this.id(), formFileSlot(change.index), change.file);
  }

  /** Keeps the first chosen file as the binary body, or drops it when none is chosen. */
  pickBinary(event: Event): void {
    const file = (event.target as HTMLInputElement | null)?.files?.[0] ?? null;
    this.files.setFile(this.id(), BINARY_SLOT, file);
  }

  protected text(event: Event): string {
    return (event.target as HTMLInputElement | HTMLSelectElement).value;
  }

  /**
   * The request as the tabs hold it now. Edits start from it, not from `req`: the `tab` input
   * is as new as the page's last drawing, and keys can come between two drawings.
   */
  private live(): ClientRequest | null {
    return this.tabs.tab(this.id())?.draft?.request ?? null;
  }

  private shiftFormFiles(removed: number, count: number): void {
    const id = this.id();
    const files = this.files.files();
    for (let i = removed; i < count; i++) {
      this.files.setFile(id, formFileSlot(i), files.get(`${id}:${formFileSlot(i + 1)}`) ?? null);
    }
  }
}

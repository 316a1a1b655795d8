import { CdkDrag, CdkDragDrop, CdkDragPlaceholder, CdkDropList } from '@angular/cdk/drag-drop';
import { CdkContextMenuTrigger, CdkMenu, CdkMenuItem } from '@angular/cdk/menu';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  ElementRef,
  Injector,
  afterNextRender,
  computed,
  effect,
  inject,
  signal,
  viewChild,
} from '@angular/core';
import type { Observable } from 'rxjs';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure, ApiReply } from '../../core/api/api-types';
import { DialogService } from '../../core/dialog/dialog.service';
import { ToastService } from '../../core/toast/toast.service';
import type { ItemType } from '../../core/model/collection-list';
import { CollectionService } from './collection.service';
import { type TreeRow, type TreeRows, collectionKey } from './tree-rows';
import { WorkspaceScope } from '../state/workspace-scope';
import { TreeState } from './tree-state';
import { TabsState } from '../tabs/tabs-state';
import { TreeDialogs } from './tree-dialogs';
import { dropPlace, isInside } from './tree-drop';
import { SEPARATOR, type TreeAction, type TreeMenuEntry, offeredMenu, treeMenu } from './tree-menu';

// Rows are exactly this high, so the list can draw only the rows in view (and a margin
// around them) under spacers of the right height: a tree of thousands of items costs the
// page what a screenful costs.
const ROW_PX = 30;
const MARGIN_ROWS = 10;
// Up to this many rows every row is drawn while rows can be dragged, so a drag can reach any
// of them. Otherwise (filtering, or no right to edit) only the rows in view are: a keystroke
// of the filter that brings a few hundred rows would else make them all in one frame.
const DRAW_ALL = 400;
const COLLECTION_ICON = 'm12 3 9 5-9 5-9-5 9-5Z M3 13l9 5 9-5';
const FOLDER_ICON = 'M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2Z';

interface Drawn {
  rows: TreeRows;
  start: number;
  end: number;
}

/**
 * The Collections pane: the workspace's collections, folders and requests as one indented
 * list with a filter, row menus (also on right-click), drag and drop to reorder and re-parent
 * items, and the create, rename, duplicate and delete questions. Keeps no state of its own:
 * it reads the workbench's tree and tabs, changes things through the collections service and
 * has the tree reload after every change, whether it worked or not.
 */
@Component({
  selector: 'app-tree',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [CdkDropList, CdkDrag, CdkDragPlaceholder, CdkMenu, CdkMenuItem, CdkContextMenuTrigger],
  templateUrl: './tree.html',
})
export class TreeComponent {
  protected readonly scope = inject(WorkspaceScope);
  protected readonly tree = inject(TreeState);
  protected readonly tabs = inject(TabsState);
  protected readonly treeDialogs = inject(TreeDialogs);
  private readonly api = inject(CollectionService);
  private readonly dialogs = inject(DialogService);
  private readonly toasts = inject(ToastService);

  // The menu actions this workbench offers; the others come with their tools.
  private readonly handlers: Partial<Record<TreeAction, (row: TreeRow) => void>> = {
    'add-request': (row) => void this.add(row, 'request'),
    'add-folder': (row) => void this.add(row, 'folder'),
    rename: (row) => void this.rename(row),
    duplicate: (row) => this.duplicate(row),
    delete: (row) => void this.remove(row),
    settings: (row) => void this.treeDialogs.openCollectionSettings(row.id, 'general'),
    auth: (row) => void this.treeDialogs.openCollectionSettings(row.id, 'auth'),
    scripts: (row) => void this.treeDialogs.openCollectionSettings(row.id, 'scripts'),
    mock: (row) => void this.treeDialogs.openMock(row.id, row.name),
    pull: (row) => void this.treeDialogs.openPull(row.id, row.name),
    export: (row) => this.tree.exportCollection(row.id, row.name),
    fork: (row) => void this.treeDialogs.openFork(row.id, row.name),
    run: (row) => void this.treeDialogs.openRunner(row.collectionId, row.kind === 'folder' ? row.id : null, row.name),
  };
  private readonly offered = new Set(Object.keys(this.handlers) as TreeAction[]);
  // The offered menus by row kind, made again only when the right to edit changes.
  private readonly menus = computed(() => {
    const canEdit = this.scope.canEdit();
    const menu = (kind: TreeRow['kind'], fork = false) => offeredMenu(treeMenu(kind, canEdit, fork), this.offered);
    return { collection: menu('collection'), fork: menu('collection', true), folder: menu('folder'), request: menu('request') };
  });
  protected readonly separator = SEPARATOR;

  // One menu for the whole list, opened for one row at a time (by right-click or by the row's
  // "⋯"): a trigger on every row would cost more than the row itself.
  private readonly menuTrigger = viewChild(CdkContextMenuTrigger);
  /** The row whose menu is open or opening; none once it has closed. */
  protected readonly menuRow = signal<TreeRow | null>(null);

  // A drop's place is counted among the rows drawn, which must then be the whole list's.
  protected readonly canDrag = computed(() => this.scope.canEdit() && this.tree.filter() === '' && !this.tree.indexing());
  private readonly scroller = viewChild<ElementRef<HTMLElement>>('scroller');
  /** The first row in view. */
  private readonly firstRow = signal(0);
  // Until the list is first measured, after its first frame, the rows drawn are those the
  // window's height can show, with no margin: nothing has scrolled yet.
  private readonly viewHeight = signal(window.innerHeight);
  private readonly margin = signal(0);
  // While a row is dragged, the drawn rows stay as they were when the drag started.
  private readonly frozen = signal<Drawn | null>(null);
  private readonly drawn = computed<Drawn>(() => {
    const frozen = this.frozen();
    if (frozen) return frozen;
    const rows = this.tree.rows();
    if (rows.length <= DRAW_ALL && this.canDrag()) return { rows, start: 0, end: rows.length };
    const first = this.firstRow();
    const margin = this.margin();
    const start = Math.max(0, first - margin);
    const end = Math.min(rows.length, first + Math.ceil(this.viewHeight() / ROW_PX) + margin);
    return { rows, start, end };
  });
  protected readonly shown = computed(() => {
    const { rows, start, end } = this.drawn();
    return rows.slice(start, end);
  });
  protected readonly padTop = computed(() => this.drawn().start * ROW_PX);
  protected readonly padBottom = computed(() => (this.drawn().rows.length - this.drawn().end) * ROW_PX);

  constructor() {
    const host = inject<ElementRef<HTMLElement>>(ElementRef).nativeElement;
    const destroyRef = inject(DestroyRef);
    const injector = inject(Injector);
    // The whole list's rows are other elements than the head's: the focus moves to the row in
    // the place of the head row that had it. A view's effects run before its template is
    // refreshed, so the head's rows are still drawn here.
    effect(() => {
      if (this.tree.onHead()) return;
      const at = this.rowElements().indexOf(document.activeElement as HTMLElement);
      if (at >= 0) afterNextRender(() => this.rowElements()[at]?.focus(), { injector });
    });
    afterNextRender(() => {
      const observer = new ResizeObserver(() => this.measure());
      observer.observe(host);
      // Not a template listener: scrolling refreshes the view only when other rows come into view.
      const scrolled = () => this.measure();
      host.addEventListener('scroll', scrolled, { capture: true, passive: true });
      // The head's rows are made without listeners: the tree takes their clicks and Enter.
      const clicked = (event: MouseEvent) => this.openHeadRow(event.target);
      const keyed = (event: KeyboardEvent) => {
        if (event.key === 'Enter' && !(event.ctrlKey || event.metaKey || event.altKey || event.shiftKey)) this.openHeadRow(event.target);
      };
      host.addEventListener('click', clicked);
      host.addEventListener('keydown', keyed);
      destroyRef.onDestroy(() => {
        observer.disconnect();
        host.removeEventListener('scroll', scrolled, { capture: true });
        host.removeEventListener('click', clicked);
        host.removeEventListener('keydown', keyed);
      });
    });
  }

  protected startDrag(): void {
    this.frozen.set(this.drawn());
  }

  protected hasMenu(row: TreeRow): boolean {
    return this.menuFor(row).length > 0;
  }

  protected menuFor(row: TreeRow): TreeMenuEntry[] {
    const menus = this.menus();
    if (row.kind !== 'collection') return menus[row.kind];
    return this.tree.isFork(row.id) ? menus.fork : menus.collection;
  }

  /** A right-click on a row with a menu opens it at the pointer; other rows keep the browser's menu. */
  protected contextMenu(row: TreeRow, event: MouseEvent): void {
    if (this.hasMenu(row)) this.menuRow.set(row);
    else event.stopPropagation();
  }

  /** The row's "⋯" opens its menu under the button. */
  protected moreMenu(row: TreeRow, event: MouseEvent): void {
    event.stopPropagation();
    const button = (event.currentTarget as HTMLElement).getBoundingClientRect();
    this.menuRow.set(row);
    this.menuTrigger()?.open({ x: button.left, y: button.bottom });
  }

  /** A request's method, "DEL" for DELETE; nothing for collections and folders. */
  protected methodText(row: TreeRow): string {
    return row.method === 'DELETE' ? 'DEL' : (row.method ?? '');
  }

  /** The outline of a container's icon; a request row hides it. */
  protected kindIcon(row: TreeRow): string {
    return row.kind === 'collection' ? COLLECTION_ICON : FOLDER_ICON;
  }

  /** The lead of a row: a request's method in its colour, or the chevron and icon of a container. */
  protected leadClass(row: TreeRow): string {
    if (row.kind === 'request') return `tr-method m-${row.method}`;
    return `tr-lead tr-lead-${row.kind}${row.expanded ? ' tr-open' : ''}`;
  }

  protected act(action: TreeAction, row: TreeRow): void {
    this.handlers[action]?.(row);
  }

  /** Opens or folds the head row that `target` lies in, if any. */
  private openHeadRow(target: EventTarget | null): void {
    if (!this.tree.onHead() || !(target instanceof Element)) return;
    const row = target.closest<HTMLElement>('[role=treeitem]');
    const at = row ? this.rowElements().indexOf(row) : -1;
    if (at >= 0) this.click(this.shown()[at]);
  }

  private rowElements(): HTMLElement[] {
    return Array.from(this.scroller()?.nativeElement.querySelectorAll<HTMLElement>('[role=treeitem]') ?? []);
  }

  /** A request opens (or shows its tab); a collection or folder opens or folds. */
  protected click(row: TreeRow): void {
    if (row.kind === 'request') this.tabs.open(row.id);
    else this.tree.toggle(row.key);
  }

  protected async newCollection(): Promise<void> {
    const name = await this.dialogs.prompt({ title: 'New collection', label: 'Name', value: 'New Collection', confirmText: 'Create' });
    if (!name) return;
    this.run(this.api.createCollection(this.scope.workspaceId(), name), ({ data }) => this.tree.toggle(collectionKey(data.id), true));
  }

  protected async add(row: TreeRow, type: ItemType): Promise<void> {
    const folder = type === 'folder';
    const name = await this.dialogs.prompt({
      title: folder ? 'New folder' : 'New request',
      label: 'Name',
      value: folder ? 'New Folder' : 'New Request',
      confirmText: 'Create',
    });
    if (!name) return;
    this.tree.toggle(row.key, true);
    const parentId = row.kind === 'collection' ? null : row.id;
    this.run(this.api.createItem(row.collectionId, parentId, type, name), ({ data }) => {
      if (!folder) this.tabs.open(data.id);
    });
  }

  protected async rename(row: TreeRow): Promise<void> {
    const name = await this.dialogs.prompt({ title: `Rename ${row.kind}`, label: 'Name', value: row.name, confirmText: 'Save' });
    if (!name || name === row.name) return;
    if (row.kind === 'collection') this.run(this.api.renameCollection(row.id, name));
    else this.run(this.api.renameItem(row.id, name), () => this.tabs.updateDraftName(row.id, name));
  }

  protected duplicate(row: TreeRow): void {
    const call = row.kind === 'collection' ? this.api.duplicateCollection(row.id) : this.api.duplicateItem(row.id);
    this.run(call, () => this.toasts.ok('Duplicated.'));
  }

  protected async remove(row: TreeRow): Promise<void> {
    const inside = row.kind === 'request' ? '' : ' Everything inside it is deleted too.';
    const yes = await this.dialogs.ask({
      title: `Delete "${row.name}"?`,
      message: `This ${row.kind} will be removed for everyone in the workspace.${inside}`,
      confirmText: 'Delete',
      danger: true,
    });
    if (!yes) return;
    const call = row.kind === 'collection' ? this.api.deleteCollection(row.id) : this.api.deleteItem(row.id);
    this.run(call, () => this.toasts.ok('Deleted.'));
  }

  /** Moves the dropped row; the visible order changes only with the reload that follows. */
  protected drop(event: CdkDragDrop<unknown>): void {
    const { rows, start } = this.drawn();
    this.frozen.set(null);
    if (!this.scope.canEdit()) return;
    const place = dropPlace(rows.slice(), event.previousIndex + start, event.currentIndex + start);
    if (!place) return;
    if (place.folder && isInside(this.tree.items(), place.parentId, place.id)) {
      this.toasts.error('A folder cannot be moved inside itself.');
      return;
    }
    this.run(this.api.moveItem(place.id, place.collectionId, place.parentId, place.position));
  }

  /** Runs one change: its follow-up on success, the error text on failure, and a reload either way. */
  protected run<T>(call: Observable<ApiReply<T>>, then?: (reply: ApiReply<T>) => void): void {
    call.subscribe({
      next: (reply) => {
        then?.(reply);
        this.tree.reload();
      },
      error: (failure: ApiFailure) => {
        this.toasts.error(apiErrorMessage(failure));
        this.tree.reload();
      },
    });
  }

  private measure(): void {
    const el = this.scroller()?.nativeElement;
    if (!el) return;
    this.firstRow.set(Math.floor(el.scrollTop / ROW_PX));
    this.viewHeight.set(el.clientHeight || window.innerHeight);
    this.margin.set(MARGIN_ROWS);
  }
}

/**
 * The one-line URL field. A transparent input lies over a mirror of the same geometry that
 * colours each `{{name}}` by whether the variable map knows it; hovering a variable explains
 * it in a tooltip. Values are never substituted here. The mirror and the tooltip are plain
 * text nodes, never markup made from the URL (URLs come from teammates), and a secret's value
 * never reaches the page: a mask stands in its place.
 */
import { ChangeDetectionStrategy, Component, ElementRef, computed, input, output, signal, viewChild } from '@angular/core';
import { findReferences } from '../../core/model/references';
import { SECRET_MASK, VarMap, VariableInfo } from '../variables/variables';

/** One piece of the URL: a variable occurrence (`name` set) or the plain text between them. */
export interface UrlSegment {
  text: string;
  /** The variable's name without the white space around it; null for plain text. */
  name: string | null;
  /** False only for a variable the loaded map does not know. */
  known: boolean;
  start: number;
  /** Exclusive. */
  end: number;
}

/** The tooltip over a variable: its occurrence text, what is known of it, where it stands. */
export interface UrlTip {
  name: string;
  info: VariableInfo | null;
  left: number;
  top: number;
}

// Left padding of both layers; the hover arithmetic needs it as a number.
const PADDING_PX = 12;
/** The URL cut into variable occurrences and the plain pieces between them (none empty). */
export function urlSegments(url: string, vars: VarMap | null): UrlSegment[] {
  const parts: UrlSegment[] = [];
  let at = 0;
  const plain = (end: number) => {
    if (end > at) parts.push({ text: url.slice(at, end), name: null, known: true, start: at, end });
  };
  for (const ref of findReferences(url)) {
    plain(ref.start);
    parts.push({
      text: url.slice(ref.start, ref.end),
      name: ref.name,
      known: vars === null || vars.has(ref.name),
      start: ref.start,
      end: ref.end,
    });
    at = ref.end;
  }
  plain(url.length);
  return parts;
}

/** The value line of a known variable's tooltip. */
export function shownValue(info: VariableInfo): string {
  if (info.value === '') return '(empty)';
  return info.secret ? SECRET_MASK : info.value;
}

/** The muted source line of a known variable's tooltip. */
export function sourceText(info: VariableInfo, envName: string | null): string {
  const from =
    info.source === 'dynamic'
      ? 'Dynamic · new value on every send'
      : info.source === 'global'
        ? 'From Globals'
        : envName
          ? `From ${envName}`
          : 'From the environment';
  return info.secret ? `${from} · secret` : from;
}

@Component({
  selector: 'app-url-input',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './url-input.html',
})
export class UrlInputComponent {
  /** The URL as typed. */
  readonly value = input('');
  readonly readonly = input(false);
  /** The workspace's variable map; null until it has loaded, and then nothing is undefined. */
  readonly vars = input<VarMap | null>(null);
  /** The active environment's name. */
  readonly envName = input<string | null>(null);
  /** The field's whole text after every edit. */
  readonly valueChange = output<string>();

  readonly example = '{{baseUrl}}';
  readonly parts = computed(() => urlSegments(this.value(), this.vars()));
  private readonly _tip = signal<UrlTip | null>(null);
  readonly tip = this._tip.asReadonly();
  /** Measured on the first hover, then kept. */
  charWidth = 0;

  protected readonly shownValue = shownValue;
  protected readonly sourceText = sourceText;
  private readonly field = viewChild.required<ElementRef<HTMLInputElement>>('field');
  private readonly mirror = viewChild.required<ElementRef<HTMLElement>>('mirror');

  /** Keeps the coloured text under the typed text once the field has scrolled. */
  sync(): void {
    requestAnimationFrame(() => {
      this.mirror().nativeElement.scrollLeft = this.field().nativeElement.scrollLeft;
    });
  }

  /** Shows the tooltip of the variable under the pointer, or hides it over plain text. */
  hover(event: MouseEvent): void {
    const field = this.field().nativeElement;
    if (this.charWidth === 0) {
      const context = document.createElement('canvas').getContext('2d');
      if (!context) return;
      context.font = getComputedStyle(field).font;
      this.charWidth = context.measureText('0000000000').width / 10;
      if (!(this.charWidth > 0)) {
        this.charWidth = 0;
        return;
      }
    }
    const rect = field.getBoundingClientRect();
    const column = Math.floor((event.clientX - rect.left - PADDING_PX + field.scrollLeft) / this.charWidth);
    const segment = this.parts().find((p) => p.name !== null && p.start <= column && column < p.end);
    if (!segment || segment.name === null) {
      this.hide();
      return;
    }
    const left = Math.max(8, Math.min(rect.left + segment.start * this.charWidth + PADDING_PX - field.scrollLeft, window.innerWidth - 300));
    const current = this._tip();
    if (current && current.name === segment.text && current.left === left) return;
    this._tip.set({ name: segment.text, info: this.vars()?.get(segment.name) ?? null, left, top: rect.bottom + 8 });
  }

  protected hide(): void {
    this._tip.set(null);
  }

  protected edited(event: Event): void {
    this.valueChange.emit((event.target as HTMLInputElement).value);
  }
}

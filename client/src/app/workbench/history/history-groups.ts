/**
 * How the history sidebar lays its entries out: runs of neighbouring entries under one day
 * label ("Today", "Yesterday" or the date in the user's locale), and each entry's time as
 * "3:07 PM". Pure; the current time is passed in.
 */
import type { HistoryEntry } from './history-types';

export interface HistoryGroup {
  label: string;
  entries: HistoryEntry[];
}

/** A space between date and time reads like "T"; a time without a zone is local time. */
export function historyDate(createdAt: string): Date {
  return new Date(createdAt.replace(' ', 'T'));
}

const sameDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/**
 * "Today", "Yesterday" (the calendar day before today, which is not always the day of the
 * moment 24 hours ago: a day may have 23 or 25 hours), else the date.
 */
export function dayLabel(date: Date, now: Date, locale?: string): string {
  if (sameDay(date, now)) return 'Today';
  if (sameDay(date, new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1))) return 'Yesterday';
  return new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', year: 'numeric' }).format(date);
}

/** Entries in the backend's order (newest first), each run of one day under its label. */
export function groupHistory(entries: readonly HistoryEntry[], now: Date, locale?: string): HistoryGroup[] {
  const groups: HistoryGroup[] = [];
  for (const entry of entries) {
    const label = dayLabel(historyDate(entry.created_at), now, locale);
    const last = groups[groups.length - 1];
    if (last?.label === label) last.entries.push(entry);
    else groups.push({ label, entries: [entry] });
  }
  return groups;
}

// Made on first use: a date formatter brings the engine's calendar and time zone data along,
// which the workbench needs only once the history is shown.
let time: Intl.DateTimeFormat | undefined;

/** The hour without a leading zero, the minutes and AM or PM: "3:07 PM". */
export function historyTime(createdAt: string): string {
  const date = historyDate(createdAt);
  if (Number.isNaN(date.getTime())) return '';
  time ??= new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit', hour12: true });
  return time.format(date);
}

/** The pill's tone, by the response viewer's rule: none and 500 up are errors. */
export function historyTone(status: number | null): 'ok' | 'redirect' | 'warn' | 'error' {
  if (!status || status >= 500) return 'error';
  if (status < 300) return 'ok';
  if (status < 400) return 'redirect';
  return 'warn';
}
